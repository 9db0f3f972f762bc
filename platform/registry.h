// The environment values that Windows keeps in the registry (the user's in
// HKCU\Environment, every user's under HKLM): what the installer reads and
// writes to put its folder on PATH. Windows only (registry_windows.cpp).
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform {

enum class EnvironmentScope { User, Machine };

struct EnvironmentValue {
  std::string Text;  // UTF-8
  // REG_EXPAND_SZ (its %NAME%s are expanded where it is used) or REG_SZ.
  bool Expandable = true;
};

// The value `name` of the scope's environment, unexpanded, of any length;
// none when there is no such value. A value that is not text is an error.
Result<std::optional<EnvironmentValue>> ReadEnvironmentValue(EnvironmentScope scope,
                                                             const std::string& name);
// Writes the value `name` with the text and type given.
Status WriteEnvironmentValue(EnvironmentScope scope, const std::string& name,
                             const EnvironmentValue& value);
// Removes the value `name`; succeeds when there is none.
Status DeleteEnvironmentValue(EnvironmentScope scope, const std::string& name);

}  // namespace platform
