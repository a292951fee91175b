// The administrative templates: well-formed, each language giving every text and presentation the
// definitions name, and naming the values the program reads.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "policies.h"
#include "win32/utf8.h"

namespace {

namespace fs = std::filesystem;

// Built from the source folder given at compile time, so the tests can run from any working
// directory.
const fs::path kTemplates = fs::path(QT_SOURCE_DIR) / "tools/packaging/windows/policies";

// One shape for both kinds of file: the definitions fill it with what they refer to, a language's
// resources with what they supply, and the two can then be compared set by set. Repeated names
// collapse, so a text used twice needs to be given only once.
struct Names {
  std::set<std::string> strings;        // $(string.X) named, or <string id="X"> given
  std::set<std::string> presentations;  // $(presentation.X), or <presentation id="X">
  std::set<std::string> elements;       // the ids of a policy's elements, or the refIds shown for them
  std::set<std::string> values;         // the registry names a policy writes
};

// Takes what stands between the prefix and the next ')'. In "$(string.Title)" the prefix is 9
// characters long and the parenthesis is at 14, which leaves the 5 of "Title". One attribute may
// hold several references, so the search goes on after each match.
void Collect(const std::string& text, const std::string& prefix, std::set<std::string>& into) {
  for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
    const std::size_t start = at + prefix.size();
    into.insert(text.substr(start, text.find(')', start) - start));
  }
}

// Called by GLib for each opening tag. The names and values are parallel arrays that end at a null
// name, so both pointers must advance together.
void OnStart(GMarkupParseContext*, const gchar* element, const gchar** names, const gchar** values, gpointer data,
             GError**) {
  Names& found = *static_cast<Names*>(data);
  const std::string tag = element;
  for (; *names != nullptr; ++names, ++values) {
    const std::string name = *names;
    const std::string value = *values;
    Collect(value, "$(string.", found.strings);
    Collect(value, "$(presentation.", found.presentations);
    if (name == "id" && tag == "string") found.strings.insert(value);
    if (name == "id" && tag == "presentation") found.presentations.insert(value);
    // The definitions declare an element by its id and the resources show it by refId; both go
    // into the same set so that they can be matched.
    if ((name == "id" && (tag == "list" || tag == "text")) || name == "refId") found.elements.insert(value);
    if (name == "valueName") found.values.insert(value);
    // A list has a key of its own, whose last part is the name compared. Without a backslash,
    // rfind gives npos, and adding 1 wraps to 0: the whole key is taken.
    if (name == "key" && tag == "list") found.values.insert(value.substr(value.rfind('\\') + 1));
  }
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A file that cannot
// be read gives an empty text, which is reported here before the parse.
Names Read(const fs::path& file) {
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(text.empty()) << file;
  Names found;
  const GMarkupParser parser{OnStart, nullptr, nullptr, nullptr, nullptr};
  GMarkupParseContext* context = g_markup_parse_context_new(&parser, GMarkupParseFlags{}, &found, nullptr);
  GError* error = nullptr;
  // The second call catches a document that stops with elements still open. It runs only if the
  // first succeeded, so an error already set is not written over.
  const bool parsed = g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), &error) &&
                      g_markup_parse_context_end_parse(context, &error);
  EXPECT_TRUE(parsed) << file << ": " << (error != nullptr ? error->message : "");
  if (error != nullptr) g_error_free(error);
  g_markup_parse_context_free(context);
  return found;
}

// The sets must be equal, so a text that a language lacks fails the test, and so does one that the
// definitions no longer name.
TEST(PolicyTemplatesTest, EachLanguageGivesWhatTheDefinitionsNameAndTheyNameThePolicies) {
  const Names definitions = Read(kTemplates / "QuenloreTesse.admx");
  for (const char* language : {"en-US", "fr-FR"}) {
    SCOPED_TRACE(language);
    const Names resources = Read(kTemplates / language / "QuenloreTesse.adml");
    EXPECT_EQ(resources.strings, definitions.strings);
    EXPECT_EQ(resources.presentations, definitions.presentations);
    EXPECT_EQ(resources.elements, definitions.elements);
  }
  // The program's names are wide strings, while the parsed ones are UTF-8, so they are converted
  // before the comparison.
  const std::set<std::string> read{win32::WideToUtf8(policy::kSignInOrigins),
                                   win32::WideToUtf8(policy::kPasswordManagerEnabled),
                                   win32::WideToUtf8(policy::kDownloadDirectory)};
  EXPECT_EQ(definitions.values, read);
  // OnStart keeps only the keys of lists, so the policy key itself is looked for in the raw text.
  // The closing quote in the search keeps a longer key from matching.
  std::ifstream in(kTemplates / "QuenloreTesse.admx");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(std::string("key=\"") + win32::WideToUtf8(policy::kKeyName) + "\""), std::string::npos);
}

}  // namespace
