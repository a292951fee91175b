// The address tests, the loopback origin, and what is handed to the system.
#include "navigation_policy.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "web_view_fixture.h"

namespace webview_test {
namespace {

static_assert(kServiceDomain == L"quenlore.example", "the tests assume the default domain");

TEST(NavigationPolicy, AddressTests) {
  const std::wstring prefix = L"http://localhost:5173/";
  const struct {
    const wchar_t* address;
    bool service;
    bool in_site;  // with the loopback prefix above
  } cases[] = {
      {L"https://quenlore.example", true, true},
      {L"https://quenlore.example/projets?id=4#top", true, true},
      {L"http://quenlore.example/", true, true},
      {L"https://app.quenlore.example/", true, true},
      {L"https://a.b.quenlore.example/x", true, true},
      {L"https://xquenlore.example/", false, false},
      {L"https://.quenlore.example/", false, false},
      {L"https://quenlore.example.evil.com/", false, false},
      {L"https://evil.com/quenlore.example", false, false},
      {L"https://evil.com/?next=https://quenlore.example/", false, false},
      // User information: the host is after it.
      {L"https://quenlore.example@evil.com/", false, false},
      {L"https://user@quenlore.example/", false, false},
      {L"https://quenlore.example:pass@evil.com/", false, false},
      // Ports and backslashes end the host.
      {L"https://quenlore.example:443/", true, true},
      {L"https://quenlore.example\\evil.com", true, true},
      {L"https://app.quenlore.example?x#y", true, true},
      // Case does not matter.
      {L"HTTPS://QUENLORE.EXAMPLE/", true, true},
      {L"https://App.Quenlore.Example/", true, true},
      // Other schemes never are the service.
      {L"ftp://quenlore.example/", false, false},
      {L"ws://quenlore.example/", false, false},
      {L"file://quenlore.example/", false, false},
      {L"file:///etc/passwd", false, false},
      {L"http://", false, false},
      {L"quenlore.example", false, false},
      {L"https:/quenlore.example/", false, false},
      {L"", false, false},
      // The loopback prefix's origin: scheme, host and port.
      {L"http://localhost:5173/", false, true},
      {L"http://LOCALHOST:5173/app/page", false, true},
      {L"http://localhost:5173", false, true},
      {L"http://localhost:5173?x", false, true},
      {L"http://user@localhost:5173/", false, true},
      {L"http://localhost:05173/", false, true},
      {L"http://localhost:51730/", false, false},
      {L"http://localhost:517/", false, false},
      {L"http://localhost:5173@evil.com/", false, false},
      {L"http://localhost:5173x/", false, false},
      {L"http://localhost/", false, false},
      {L"http://localhost:5174/", false, false},
      {L"https://localhost:5173/", false, false},
      {L"http://127.0.0.1:5173/", false, false},
      // What an RFC 3986 parser refuses is no loopback address: a backslash, a character beyond ASCII.
      {L"http://localhost:5173\\evil.com", false, false},
      {L"http://localhost:5173/\u00e9", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "address " << c.address);
    EXPECT_EQ(IsServiceAddress(c.address), c.service);
    EXPECT_EQ(IsInSite(c.address, prefix), c.in_site);
    EXPECT_EQ(IsInSite(c.address, L""), c.service);
  }
}

TEST(NavigationPolicy, SignInOriginsAreAKindOfTheOneSiteRule) {
  SiteRule rule({L"https://login.example.com:443/", L"http://localhost:8081/"});
  rule.SetStartAddress(L"http://localhost:5173/");
  const struct {
    const wchar_t* address;
    SiteKind kind;
  } cases[] = {
      {L"https://app.quenlore.example/projets", SiteKind::kService},
      {L"http://localhost:5173/connecte", SiteKind::kService},
      {L"https://login.example.com/authorize?x=1", SiteKind::kSignIn},
      {L"HTTPS://LOGIN.EXAMPLE.COM:443/", SiteKind::kSignIn},
      {L"http://localhost:8081/login", SiteKind::kSignIn},
      {L"http://login.example.com/", SiteKind::kOutside},
      {L"https://login.example.com:8443/", SiteKind::kOutside},
      {L"https://evil.login.example.com/", SiteKind::kOutside},
      {L"https://login.example.com.evil.example/", SiteKind::kOutside},
      {L"https://example.org/", SiteKind::kOutside},
      {L"mailto:it@login.example.com", SiteKind::kOutside},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "address " << c.address);
    EXPECT_EQ(rule.KindOf(c.address), c.kind);
  }
  EXPECT_EQ(SiteRule().KindOf(L"https://login.example.com/"), SiteKind::kOutside) << "none by default";
}

TEST(NavigationPolicy, LoopbackPrefixOfAStartAddress) {
  const struct {
    const wchar_t* start;
    std::optional<std::wstring> prefix;
  } cases[] = {
      {L"http://LocalHost:5173/app", L"http://localhost:5173/"},
      {L"http://127.0.0.1:8080", L"http://127.0.0.1:8080/"},
      {L"http://127.0.0.1:8080/a/b?c", L"http://127.0.0.1:8080/"},
      // Without a port, the scheme's.
      {L"http://localhost:", L"http://localhost:80/"},
      {L"http://localhost/", L"http://localhost:80/"},
      {L"http://localhost", L"http://localhost:80/"},
      {L"http://u:p@localhost:3000/", L"http://localhost:3000/"},
      {L"https://localhost:5173/", std::nullopt},
      {L"http://127.0.0.2:80/", std::nullopt},
      {L"http://localhost.evil.com/", std::nullopt},
      {L"http://localhost:3000@evil.com/", std::nullopt},
      {L"http://localhost:30a/", std::nullopt},
      {L"https://app.quenlore.example/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start);
    EXPECT_EQ(LoopbackPrefix(c.start), c.prefix);
  }
}

TEST(NavigationPolicy, OnlyWebMailAndTelephoneAddressesGoOutside) {
  for (const wchar_t* address : {L"https://example.org/", L"HTTP://example.org", L"mailto:a@b.fr", L"MailTo:a@b.fr",
                                 L"tel:+33102030405", L"TEL:1"}) {
    EXPECT_TRUE(OpensOutside(address)) << address;
  }
  for (const wchar_t* address : {L"", L"file:///etc/passwd", L"ftp://example.org/", L"javascript:alert(1)",
                                 L"ms-settings:", L"http:/x", L"tel", L"about:blank"}) {
    EXPECT_FALSE(OpensOutside(address)) << address;
  }
}

// The opener is given the address exactly as received, once per call, and only for the four schemes.
TEST(NavigationPolicy, OpenOutsideHandsTheAddressAsReceived) {
  OpenerLog log;
  OpenOutside(L"HTTPS://Example.org/Chemin?q=É");
  OpenOutside(L"file:///etc/passwd");
  OpenOutside(L"mailto:contact@quenlore.example");
  EXPECT_THAT(log.Take(), testing::UnorderedElementsAreArray(std::vector<std::string>{
                              "HTTPS://Example.org/Chemin?q=\xC3\x89", "mailto:contact@quenlore.example"}));
}

// What the policy calls in-site, a standard parser agrees is on the service's domain or of the loopback
// origin. Addresses the parser refuses (such as those with a backslash) are not judged here.
TEST(NavigationPolicy, InSiteAddressesHaveTheirHostOnTheDomainForAStandardParser) {
  const std::wstring prefix = L"http://localhost:5173/";
  const char* schemes[] = {"http://", "https://", "HTTPS://", "ftp://", "ws://", "file://", ""};
  const char* user_infos[] = {"", "user@", "quenlore.example@", "quenlore.example:pw@", "u:p@", ":@"};
  const char* hosts[] = {"quenlore.example",  "app.quenlore.example", "a.b.quenlore.example",
                         "xquenlore.example", ".quenlore.example",    "quenlore.example.evil.com",
                         "evil.com",          "QUENLORE.EXAMPLE",     "localhost",
                         "127.0.0.1",         "quenlore.example.",    "evil.com%2equenlore.example"};
  const char* ports[] = {"", ":443", ":5173", ":51730", ":"};
  const char* rests[] = {"", "/", "/path?q=1#f", "?x", "#y", "\\evil.com", "@evil.com", "/@evil.com", ":@evil.com/"};

  int judged = 0;
  for (const char* scheme : schemes)
    for (const char* user_info : user_infos)
      for (const char* host : hosts)
        for (const char* port : ports)
          for (const char* rest : rests) {
            const std::string address = std::string(scheme) + user_info + host + port + rest;
            const std::wstring wide(address.begin(), address.end());
            if (!IsInSite(wide, prefix)) continue;

            UriUriA uri;
            const char* error = nullptr;
            if (uriParseSingleUriA(&uri, address.c_str(), &error) != URI_SUCCESS) continue;
            std::string parsed_scheme(uri.scheme.first, uri.scheme.afterLast);
            std::string parsed_host(uri.hostText.first, uri.hostText.afterLast);
            std::string parsed_port(uri.portText.first, uri.portText.afterLast);
            const bool has_user_info = uri.userInfo.first != nullptr;
            uriFreeUriMembersA(&uri);
            for (std::string* text : {&parsed_scheme, &parsed_host}) {
              std::transform(text->begin(), text->end(), text->begin(),
                             [](unsigned char c) { return std::tolower(c); });
            }
            ++judged;
            SCOPED_TRACE(address);
            const bool on_domain = parsed_host == "quenlore.example" ||
                                   (parsed_host.size() > 17 && parsed_host.ends_with(".quenlore.example"));
            const bool loopback = parsed_scheme == "http" && parsed_host == "localhost" && parsed_port == "5173";
            // The service never comes with user information; the loopback origin may.
            EXPECT_TRUE((on_domain && !has_user_info && (parsed_scheme == "http" || parsed_scheme == "https")) ||
                        loopback);
          }
  EXPECT_GT(judged, 100);
}

}  // namespace
}  // namespace webview_test
