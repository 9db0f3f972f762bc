// Who may use the studio's server: the checks that every request passes
// before it is served, as pure functions of its header fields, so that the
// rules are tested without a server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// What the studio tells its own page by: its port and the secret token in
// the address it printed.
struct StudioAccess {
  std::uint16_t Port = 0;
  std::string Token;
};

// The header that carries the token for a program that is no browser.
inline constexpr std::string_view TokenHeader = "X-Studio-Token";

// The cookie that carries the token for the page, one per port: two
// studios on one computer keep theirs apart.
std::string TokenCookieName(const StudioAccess& access);
// The Set-Cookie value that gives the page its token: sent only to this
// server (HttpOnly, SameSite=Strict, Path=/).
std::string TokenCookie(const StudioAccess& access);

// The fields of a request that decide whether it is served; empty when absent.
struct RequestFields {
  std::string_view Method;
  std::string_view Target;  // "/path?query"
  std::string_view Host;
  std::string_view Origin;
  std::string_view Cookie;
  std::string_view Token;  // TokenHeader
};

enum class Refusal {
  WrongHost,    // not 127.0.0.1:PORT or localhost:PORT: another name that resolves here
  NoToken,      // neither the cookie, the header nor the address carries the token
  CrossOrigin,  // a request that changes something, from another page than the studio's
};

// Why the request is refused, if it is. The Host comes first (a page of
// another name that resolves to the loopback address is turned away
// whatever it carries), then the token, then, for any method but GET and
// HEAD, an Origin that must be the studio's own, "http://" and the Host.
std::optional<Refusal> RefusalOf(const RequestFields& request, const StudioAccess& access);

// The words of a refusal, for the answer's body.
std::string_view RefusalText(Refusal refusal);

// The token that the target's query gives ("?token=..."), or empty.
std::string_view TokenInTarget(std::string_view target);

// The path of the target, without its query.
std::string_view PathOf(std::string_view target);

// Whether `a` and `b` are equal, taking as long whatever bytes differ.
bool SameSecret(std::string_view a, std::string_view b);

// A new token: 128 bits from the system's source of randomness, in hex.
std::string NewToken();

}  // namespace kit
