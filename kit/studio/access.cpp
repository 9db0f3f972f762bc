#include "kit/studio/access.h"

#include <array>

#include "format/SkinFormat.h"
#include "format/StringPrintf.h"
#include "platform/platform.h"

namespace kit {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

bool IsOwnHost(std::string_view host, std::uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) {
    return false;
  }
  const std::string_view name = host.substr(0, host.size() - suffix.size());
  return name == "127.0.0.1" || skin::EqualsIgnoringAsciiCase(name, "localhost");
}

// The value of the cookie `name` in a Cookie header, if it is there.
std::optional<std::string_view> CookieValue(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = header.find(';');
    const std::string_view pair = Trimmed(header.substr(0, end));
    header = end == std::string_view::npos ? std::string_view() : header.substr(end + 1);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
      return pair.substr(equals + 1);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string TokenCookieName(const StudioAccess& access) {
  return "liverykit-studio-" + std::to_string(access.Port);
}

std::string TokenCookie(const StudioAccess& access) {
  return TokenCookieName(access) + "=" + access.Token + "; Path=/; HttpOnly; SameSite=Strict";
}

std::string_view PathOf(std::string_view target) {
  return target.substr(0, target.find('?'));
}

std::string_view TokenInTarget(std::string_view target) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) {
    return {};
  }
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
    if (pair.starts_with("token=")) {
      return pair.substr(6);
    }
  }
  return {};
}

bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  unsigned char differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return differ == 0;
}

std::optional<Refusal> RefusalOf(const RequestFields& request, const StudioAccess& access) {
  if (!IsOwnHost(request.Host, access.Port)) {
    return Refusal::WrongHost;
  }
  const std::optional<std::string_view> cookie =
      CookieValue(request.Cookie, TokenCookieName(access));
  const bool tokenGiven = (cookie && SameSecret(*cookie, access.Token)) ||
                          SameSecret(request.Token, access.Token) ||
                          SameSecret(TokenInTarget(request.Target), access.Token);
  if (access.Token.empty() || !tokenGiven) {
    return Refusal::NoToken;
  }
  if (request.Method != "GET" && request.Method != "HEAD" &&
      request.Origin != "http://" + std::string(request.Host)) {
    return Refusal::CrossOrigin;
  }
  return std::nullopt;
}

std::string_view RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::WrongHost:
      return "this studio answers only to the address it printed (127.0.0.1 or localhost, with "
             "its port)";
    case Refusal::NoToken:
      return "open the address with its token that the studio printed when it started";
    case Refusal::CrossOrigin:
      return "changes are taken only from the studio's own page";
  }
  return {};
}

std::string NewToken() {
  return skin::StringPrintf("%016llx%016llx",
                            static_cast<unsigned long long>(platform::UnpredictableNumber()),
                            static_cast<unsigned long long>(platform::UnpredictableNumber()));
}

}  // namespace kit
