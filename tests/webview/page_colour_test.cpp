// The page colour probe's result comes from the page: only the one spelling of a colour is read.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "page_colour.h"

namespace {

TEST(PageColourTest, OnlyThreeDecimalComponentsInQuotesAreAColour) {
  const struct {
    const wchar_t* json;
    std::optional<COLORREF> colour;
  } cases[] = {
      {L"\"27,25,23\"", 0x0017191B},
      {L"\"0,0,0\"", 0x00000000},
      {L"\"255,255,255\"", 0x00FFFFFF},
      {L"\"247,245,242\"", 0x00F2F5F7},
      {L"\"\"", std::nullopt},
      {L"", std::nullopt},
      {L"\"", std::nullopt},
      {L"null", std::nullopt},
      {L"\"300,-1,99999999999\"", std::nullopt},
      {L"\"256,0,0\"", std::nullopt},
      {L"\"1,2,3,4\"", std::nullopt},
      {L"\"1,2\"", std::nullopt},
      {L"\"1,2,3", std::nullopt},
      {L"1,2,3\"", std::nullopt},
      {L"1,2,3", std::nullopt},
      {L"\"+1,2,3\"", std::nullopt},
      {L"\"-0,2,3\"", std::nullopt},
      {L"\" 1,2,3\"", std::nullopt},
      {L"\"1, 2,3\"", std::nullopt},
      {L"\"1,2,3 \"", std::nullopt},
      {L"\"1,2,3\" and more", std::nullopt},
      {L"\"1,2,3\"\"", std::nullopt},
      {L"\"007,2,3\"", std::nullopt},
      {L"\"1,,3\"", std::nullopt},
      {L"\"1,2,\"", std::nullopt},
      {L"\",1,2,3\"", std::nullopt},
      {L"\"1.5,2,3\"", std::nullopt},
      {L"\"0x1,2,3\"", std::nullopt},
      {L"\"\\u0031,2,3\"", std::nullopt},
      {L"\"\x0661,2,3\"", std::nullopt},  // an Arabic-Indic digit one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParsePageColour(c.json), c.colour) << testing::PrintToString(std::wstring(c.json));
  }
  EXPECT_EQ(ParsePageColour(std::wstring(L"\"1,2,3\"") + L'\0'), std::nullopt) << "a hidden terminator";
}

}  // namespace
