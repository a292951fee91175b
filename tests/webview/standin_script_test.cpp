// The Windows stand-in's pages, as a person writes them: what each line gives, and the first bad line
// named with its number and why.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "script.h"

namespace {

using webview2::standin::PageAction;
using webview2::standin::ParseScript;
using webview2::standin::Script;

TEST(StandinScriptTest, EachLineDescribesTheLastPageNamed) {
  const auto parsed = ParseScript(
      "# the site\r\n"
      "page https://quenlore.example/\r\n"
      "  title  Accueil du site \r\n"
      "  colour 2E7D5B\n"
      "  duration 250\n"
      "  redirect https://quenlore.example/accueil\n"
      "  at 1000 link https://example.org/\n"
      "  at 1500 zoom 1.25\n"
      "  at 2000 title Autre titre\n"
      "  at 3000 render-exit\n"
      "\n"
      "page https://quenlore.example/panne\n"
      "  fail HOST_NAME_NOT_RESOLVED\n"
      "  fail-times 2\n"
      "page https://quenlore.example/expire\n"
      "  fail 2 200\n"
      "page *\n"
      "  http 404\n");
  ASSERT_TRUE(std::holds_alternative<Script>(parsed)) << std::get<std::string>(parsed);
  const Script& script = std::get<Script>(parsed);

  const auto& site = script.For(L"https://quenlore.example/");
  EXPECT_EQ(site.outcome.title, L"Accueil du site ");
  EXPECT_EQ(site.colour, 0x2E7D5Bu);
  EXPECT_EQ(site.outcome.duration, 250'000);
  EXPECT_EQ(site.outcome.final_address, L"https://quenlore.example/accueil");
  EXPECT_TRUE(site.outcome.success);
  ASSERT_EQ(site.actions.size(), 4u);
  EXPECT_EQ(site.actions[0].at, 1'000'000);
  EXPECT_EQ(site.actions[0].kind, PageAction::Kind::kLink);
  EXPECT_EQ(site.actions[0].text, L"https://example.org/");
  EXPECT_EQ(site.actions[1].kind, PageAction::Kind::kZoom);
  EXPECT_DOUBLE_EQ(site.actions[1].zoom, 1.25);
  EXPECT_EQ(site.actions[2].text, L"Autre titre");
  EXPECT_EQ(site.actions[3].kind, PageAction::Kind::kRenderExit);

  const auto& down = script.For(L"https://quenlore.example/panne");
  EXPECT_FALSE(down.outcome.success);
  EXPECT_EQ(down.outcome.error_status, COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED);
  EXPECT_EQ(down.outcome.http_status, 0);
  // Its first two navigations fail, the later ones load; a page without fail-times always fails.
  for (const int attempt : {0, 1}) EXPECT_FALSE(down.OutcomeAt(attempt).success) << attempt;
  EXPECT_TRUE(down.OutcomeAt(2).success);
  EXPECT_EQ(down.OutcomeAt(2).error_status, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN);
  EXPECT_EQ(down.OutcomeAt(2).http_status, 200);
  const auto& expired = script.For(L"https://quenlore.example/expire");
  EXPECT_EQ(expired.outcome.error_status, COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED);
  EXPECT_EQ(expired.outcome.http_status, 200);
  EXPECT_FALSE(expired.OutcomeAt(5).success);

  const auto& other = script.For(L"https://quenlore.example/ailleurs");
  EXPECT_EQ(other.outcome.http_status, 404);
  EXPECT_EQ(other.colour, 0xFFFFFFu);
  EXPECT_TRUE(other.outcome.title.empty());
}

TEST(StandinScriptTest, TheFirstBadLineIsNamed) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"title Avant", "line 1: a page line comes first: title Avant"},
      {"page\n", "line 1: page takes one address"},
      {"page a b", "line 1: page takes one address"},
      {"page a\ncolor 000000", "line 2: unknown word 'color'"},
      {"page a\ncolour 12345", "line 2: a colour is six hex digits"},
      {"page a\ncolour 12345G", "line 2: a colour is six hex digits"},
      {"page a\nduration -5", "line 2: a duration is a number of milliseconds"},
      {"page a\nduration 10ms", "line 2: a duration is a number of milliseconds"},
      {"page a\nfail NO_SUCH_STATUS", "line 2: fail takes an error status"},
      {"page a\nfail 19", "line 2: fail takes an error status"},
      {"page a\nfail 13 abc", "line 2: an HTTP status is a number"},
      {"page a\nhttp 1000", "line 2: an HTTP status is a number"},
      {"page a\nfail-times -1", "line 2: fail-times takes how many navigations fail first"},
      {"page a\nfail-times once", "line 2: fail-times takes how many navigations fail first"},
      {"page a\nredirect", "line 2: redirect takes the final address"},
      {"page a\n\n# note\nat soon link b", "line 4: at takes a number of milliseconds"},
      {"page a\nat 5 jump b", "line 2: unknown action 'jump'"},
      {"page a\nat 5 link", "line 2: link takes an address"},
      {"page a\nat 5 zoom big", "line 2: zoom takes a factor"},
      {"page a\nat 5 zoom 0", "line 2: zoom takes a factor"},
      {"page a\nat 5 history now", "line 2: more words than expected"},
      {"page a\nhttp 200 ok", "line 2: more words than expected"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseScript(c.script);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.script;
    EXPECT_EQ(std::get<std::string>(parsed).rfind(c.error, 0), 0u)
        << c.script << "\n gave: " << std::get<std::string>(parsed);
  }
}

}  // namespace
