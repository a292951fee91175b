// The start address and its override from the command line.
#include "marque.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui {
namespace {

const std::string kService = QT_SERVICE_ADDRESS;

TEST(MarqueTest, StartsAtTheServicesAddress) { EXPECT_EQ(adresseDepart, kService); }

TEST(MarqueTest, LastAcceptedLocalOverrideWins) {
  struct Cas {
    std::vector<std::string> arguments;
    std::string attendu;
  };
  const Cas cas[] = {
      {{}, kService},
      {{"--adresse=http://localhost:3000/"}, "http://localhost:3000/"},
      {{"--adresse=http://127.0.0.1:8080/app"}, "http://127.0.0.1:8080/app"},
      {{"--adresse=http://localhost"}, "http://localhost"},
      {{"--adresse=http://user@localhost:3000/a?b=c#d"}, "http://user@localhost:3000/a?b=c#d"},
      // Scheme and host are compared and stored in lower case.
      {{"--adresse=HTTP://LocalHost:3000/"}, "http://localhost:3000/"},
      // The rest is kept as written on every platform: the port's digits, an empty port or user
      // information, no path added.
      {{"--adresse=http://LOCALHOST:08080/"}, "http://localhost:08080/"},
      {{"--adresse=http://localhost:99999/"}, "http://localhost:99999/"},
      {{"--adresse=http://localhost:/"}, "http://localhost:/"},
      {{"--adresse=http://@localhost:3000"}, "http://@localhost:3000"},
      {{"--adresse=http://localhost:3000?x#y"}, "http://localhost:3000?x#y"},
      // Rejected: another scheme, another host, the IPv6 loopback, a host that only starts like one.
      {{"--adresse=https://localhost/"}, kService},
      {{"--adresse=ftp://localhost/"}, kService},
      // Addresses without a host: the parser gives an empty host a place of its own, outside the text.
      {{"--adresse=file:///etc/passwd"}, kService},
      {{"--adresse=http://"}, kService},
      {{"--adresse=http://example.com/"}, kService},
      {{"--adresse=http://[::1]:3000/"}, kService},
      {{"--adresse=http://localhost.example.com/"}, kService},
      {{"--adresse=http://127.0.0.2/"}, kService},
      // Not an override, or not an address.
      {{"--adresse="}, kService},
      {{"--adresse"}, kService},
      {{"--adresse", "http://localhost/"}, kService},
      {{"--ADRESSE=http://localhost/"}, kService},
      {{" --adresse=http://localhost/"}, kService},
      {{"--adresse=localhost:3000"}, kService},
      {{"--adresse=http://local host/"}, kService},
      {{"--adresse=http://localhost:3000/%zz"}, kService},
      {{"--adresse=http://localhost/a b"}, kService},
      {{"--adresse=http://localhost\\x"}, kService},
      {{"--adresse=http://localh\xC3\xB4st/"}, kService},
      {{"--adresse=http://localhost/\xC3\xA9"}, kService},
      {{"--adresse=http://local%68ost/"}, kService},
      {{"--adresse=http://u%61er@localhost/"}, kService},
      {{"--adresse=http://localhost:3000@evil.example/"}, kService},
      {{"--adresse=http://localhost:30a/"}, kService},
      // Every argument is read: the last accepted one wins, a rejected one undoes nothing.
      {{"--adresse=http://localhost:1/", "--adresse=http://127.0.0.1:2/"}, "http://127.0.0.1:2/"},
      {{"--adresse=http://localhost:1/", "--adresse=https://localhost:2/"}, "http://localhost:1/"},
      {{"--adresse=http://localhost:1/", "--adresse=:::"}, "http://localhost:1/"},
      {{"--verbeux", "--adresse=http://localhost/x", "fichier.txt"}, "http://localhost/x"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    adresseDepart = kService;
    reglerAdresse(c.arguments);
    EXPECT_EQ(adresseDepart, c.attendu);
  }
  adresseDepart = kService;
}

}  // namespace
}  // namespace ui
