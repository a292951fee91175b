// The start address from the command line as the UI layer takes it and as the host then judges it: an
// address the UI layer accepts is the site for the host, and so is every other address of its origin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marque.h"
#include "navigation_policy.h"

namespace {

const std::string kService = QT_SERVICE_ADDRESS;

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// What the UI layer makes of one --adresse= argument; the service's address when it refuses it.
std::string StartAddress(const std::string& address) {
  ui::adresseDepart = kService;
  ui::reglerAdresse({"--adresse=" + address});
  const std::string start = ui::adresseDepart;
  ui::adresseDepart = kService;
  return start;
}

bool InSiteFor(const std::string& start, const std::string& address) {
  return IsInSite(Wide(address), LoopbackPrefix(Wide(start)).value_or(L""));
}

TEST(StartAddressTest, AnAcceptedStartAddressIsTheSiteAndARefusedOneIsNot) {
  const struct {
    const char* argument;
    bool accepted;
  } cases[] = {
      {"http://localhost/", true},          {"http://localhost", true},
      {"http://localhost:80/", true},       {"http://localhost:/", true},
      {"http://localhost:3000/", true},     {"http://127.0.0.1:5173/x", true},
      {"http://127.0.0.1/a/b?c=d#e", true}, {"HTTP://LocalHost:3000/", true},
      {"http://LOCALHOST:08080/", true},    {"http://user@localhost:3000/a", true},
      {"http://localhost:99999/", true},    {"https://localhost/", false},
      {"http://[::1]:3000/", false},        {"http://localhost.example.com/", false},
      {"http://127.0.0.2/", false},         {"http://localhost:3000@evil.example/", false},
      {"http://local host/", false},        {"localhost:3000", false},
      {"http://localh\xC3\xB4st/", false},  {"http://local%68ost/", false},
      {"http://localhost:65536/", true},    {"http://localhost:00000000000000003000/", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    const std::string start = StartAddress(c.argument);
    const bool accepted = start != kService;
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(accepted, LoopbackPrefix(Wide(start)).has_value());
    // The program starts at the address the UI layer kept: the host must let it load.
    EXPECT_TRUE(InSiteFor(start, start)) << "the start address " << start;
    // A refused address is no more the site than any other outside one.
    if (!accepted) {
      EXPECT_FALSE(InSiteFor(start, c.argument));
    }
  }
}

TEST(StartAddressTest, TheSiteIsTheStartAddresssOriginWithItsEffectivePort) {
  const struct {
    const char* argument;
    const char* address;
    bool in_site;
  } cases[] = {
      // The web engine drops a default port and adds the root path.
      {"http://localhost:80/", "http://localhost/projets", true},
      {"http://localhost/", "http://localhost:80/projets", true},
      {"http://localhost", "http://localhost/", true},
      {"http://localhost:/", "http://localhost/", true},
      {"http://localhost:0080/", "http://localhost/", true},
      {"http://localhost:3000/app", "http://LOCALHOST:3000/autre?x#y", true},
      {"HTTP://LocalHost:3000/", "http://localhost:3000", true},
      {"http://127.0.0.1:5173/x", "http://127.0.0.1:5173/", true},
      {"http://user@localhost:3000/", "http://localhost:3000/", true},
      {"http://localhost:08080/", "http://localhost:8080/x", true},
      {"http://localhost:99999/", "http://localhost:099999/", true},
      {"http://localhost:99999/", "http://localhost:9999/", false},
      // Another port, one that merely begins with the same digits, another host, scheme or user's host.
      {"http://localhost:5173/", "http://localhost:51730/", false},
      {"http://localhost:5173/", "http://localhost:517/", false},
      {"http://localhost/", "http://localhost:8080/", false},
      {"http://localhost/", "http://localhost:443/", false},
      {"http://localhost/", "https://localhost/", false},
      {"http://localhost:3000/", "http://127.0.0.1:3000/", false},
      {"http://localhost:3000/", "http://localhost.evil.example:3000/", false},
      {"http://localhost:3000/", "http://localhost:3000@evil.example/", false},
      {"http://localhost:3000/", "http://localhost:3000:@evil.example/", false},
      {"http://localhost:3000/", "http://localhost:3000x/", false},
      {"http://localhost:3000/", "ftp://localhost:3000/", false},
      {"http://localhost:3000/", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.argument) + " then " + c.address);
    const std::string start = StartAddress(c.argument);
    ASSERT_NE(start, kService);
    EXPECT_EQ(InSiteFor(start, c.address), c.in_site);
  }
}

}  // namespace
