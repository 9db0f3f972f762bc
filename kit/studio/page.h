// The studio's page: its HTML, its script and its style, each served as a
// file of its own, so that the page runs no script but the server's.
#pragma once

#include <string>
#include <string_view>

namespace kit {

// The Content-Security-Policy of everything the studio serves: scripts,
// styles, images and connections from the server alone, nothing inline,
// no frames, no forms.
inline constexpr std::string_view StudioPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

extern const std::string_view StudioPage;
extern const std::string_view StudioScript;
// The preview pages' style and the studio's own.
std::string StudioStyle();

}  // namespace kit
