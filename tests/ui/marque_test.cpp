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
      // Rejected: another scheme, another host, the IPv6 loopback, a host that only starts like one.
      {{"--adresse=https://localhost/"}, kService},
      {{"--adresse=ftp://localhost/"}, kService},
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
