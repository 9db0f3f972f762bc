#include "kit/studio/access.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kit {
namespace {

const StudioAccess Access{5173, "00112233445566778899aabbccddeeff"};

struct AccessCase {
  const char* Name;
  RequestFields Request;
  std::optional<Refusal> Expected;
};

TEST(StudioAccess, ServesOnlyItsOwnPageWithTheToken) {
  const std::string cookie = TokenCookieName(Access) + "=" + Access.Token;
  const std::string other = "other=1; " + cookie + "; more=2";
  const std::string wrongCookie = TokenCookieName(Access) + "=00112233445566778899aabbccddeefe";
  const std::string firstUrl = "/?token=" + Access.Token;
  const std::string shortToken = Access.Token.substr(1);
  const std::string otherPortCookie = "liverykit-studio-5174=" + Access.Token;
  const AccessCase cases[] = {
      {"the first address", {"GET", firstUrl, "127.0.0.1:5173", "", "", ""}, std::nullopt},
      {"the cookie among others", {"GET", "/state", "127.0.0.1:5173", "", other, ""}, std::nullopt},
      {"the header", {"GET", "/state", "localhost:5173", "", "", Access.Token}, std::nullopt},
      {"localhost in capitals", {"GET", "/state", "LocalHost:5173", "", cookie, ""}, std::nullopt},
      {"no token", {"GET", "/state", "127.0.0.1:5173", "", "", ""}, Refusal::NoToken},
      {"a wrong cookie",
       {"GET", "/state", "127.0.0.1:5173", "", wrongCookie, ""},
       Refusal::NoToken},
      {"a token one byte short",
       {"GET", "/state", "127.0.0.1:5173", "", "", shortToken},
       Refusal::NoToken},
      {"another port's cookie",
       {"GET", "/state", "127.0.0.1:5173", "", otherPortCookie, ""},
       Refusal::NoToken},
      {"a name that resolves here",
       {"GET", "/state", "evil.example:5173", "", cookie, ""},
       Refusal::WrongHost},
      {"another port", {"GET", "/state", "127.0.0.1:5174", "", cookie, ""}, Refusal::WrongHost},
      {"no port", {"GET", "/state", "127.0.0.1", "", cookie, ""}, Refusal::WrongHost},
      {"no Host", {"GET", "/state", "", "", cookie, ""}, Refusal::WrongHost},
      {"a Host that ends like ours",
       {"GET", "/", "x127.0.0.1:5173", "", cookie, ""},
       Refusal::WrongHost},
      {"wrong Host before no token",
       {"GET", "/", "evil.example:5173", "", "", ""},
       Refusal::WrongHost},
      {"a change from the page",
       {"PUT", "/image/Break", "127.0.0.1:5173", "http://127.0.0.1:5173", cookie, ""},
       std::nullopt},
      {"a change from the page named localhost",
       {"POST", "/begin/example", "localhost:5173", "http://localhost:5173", cookie, ""},
       std::nullopt},
      {"a change from another local page",
       {"POST", "/begin/example", "127.0.0.1:5173", "http://127.0.0.1:8000", cookie, ""},
       Refusal::CrossOrigin},
      {"a change from another site",
       {"PUT", "/description", "127.0.0.1:5173", "https://evil.example", cookie, ""},
       Refusal::CrossOrigin},
      {"a change without Origin",
       {"PUT", "/description", "127.0.0.1:5173", "", cookie, ""},
       Refusal::CrossOrigin},
      {"a change from an opaque origin",
       {"PUT", "/description", "127.0.0.1:5173", "null", cookie, ""},
       Refusal::CrossOrigin},
      {"a change whose Origin names the other loopback name",
       {"PUT", "/description", "127.0.0.1:5173", "http://localhost:5173", cookie, ""},
       Refusal::CrossOrigin},
      {"a change without token from the page",
       {"PUT", "/description", "127.0.0.1:5173", "http://127.0.0.1:5173", "", ""},
       Refusal::NoToken},
  };
  for (const AccessCase& test : cases) {
    EXPECT_EQ(RefusalOf(test.Request, Access), test.Expected) << test.Name;
  }
}

TEST(StudioAccess, AStudioWithoutTokenServesNobody) {
  const StudioAccess none{5173, ""};
  EXPECT_EQ(RefusalOf({"GET", "/?token=", "127.0.0.1:5173", "", "", ""}, none), Refusal::NoToken);
}

TEST(StudioAccess, TheCookieStaysWithThisServer) {
  const std::string cookie = TokenCookie(Access);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_EQ(cookie.rfind(TokenCookieName(Access) + "=" + Access.Token + ";", 0), 0u);
}

TEST(StudioAccess, TargetsSplitIntoPathAndToken) {
  EXPECT_EQ(PathOf("/image/Break?v=3"), "/image/Break");
  EXPECT_EQ(PathOf("/"), "/");
  EXPECT_EQ(TokenInTarget("/?token=abc"), "abc");
  EXPECT_EQ(TokenInTarget("/?x=1&token=abc&y=2"), "abc");
  EXPECT_EQ(TokenInTarget("/?xtoken=abc"), "");
  EXPECT_EQ(TokenInTarget("/token=abc"), "");
}

TEST(StudioAccess, TokensAre128BitsAndDiffer) {
  std::set<std::string> tokens;
  for (int i = 0; i < 16; ++i) {
    const std::string token = NewToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 16u);
}

TEST(StudioAccess, SecretsCompareWhole) {
  EXPECT_TRUE(SameSecret("abc", "abc"));
  EXPECT_FALSE(SameSecret("abc", "abd"));
  EXPECT_FALSE(SameSecret("abc", "ab"));
  EXPECT_FALSE(SameSecret("", "a"));
}

}  // namespace
}  // namespace kit
