/*
 * Turns a line-based text into a Script and later says how each attempt to load one of its pages
 * ends. A page line picks the PageScript being filled, and ParseScript hands the lines below it to
 * ReadPageLine until the next page line. Both read from the same Words cursor, so the order of
 * their calls is the grammar of a line. The first error ends the parse, and the caller gets that
 * message instead of the half-filled Script.
 */
#include "script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "win32/utf8.h"

namespace webview2::standin {
namespace {

constexpr scripted::Micros kMicrosPerMilli = 1000;

// The SDK's names of the error statuses, without their common prefix.
constexpr std::array<std::pair<std::string_view, COREWEBVIEW2_WEB_ERROR_STATUS>, 19> kErrorStatuses{{
    {"UNKNOWN", COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN},
    {"CERTIFICATE_COMMON_NAME_IS_INCORRECT", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT},
    {"CERTIFICATE_EXPIRED", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED},
    {"CLIENT_CERTIFICATE_CONTAINS_ERRORS", COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS},
    {"CERTIFICATE_REVOKED", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED},
    {"CERTIFICATE_IS_INVALID", COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID},
    {"SERVER_UNREACHABLE", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE},
    {"TIMEOUT", COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT},
    {"ERROR_HTTP_INVALID_SERVER_RESPONSE", COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE},
    {"CONNECTION_ABORTED", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED},
    {"CONNECTION_RESET", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET},
    {"DISCONNECTED", COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED},
    {"CANNOT_CONNECT", COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT},
    {"HOST_NAME_NOT_RESOLVED", COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED},
    {"OPERATION_CANCELED", COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED},
    {"REDIRECT_FAILED", COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED},
    {"UNEXPECTED_ERROR", COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR},
    {"VALID_AUTHENTICATION_CREDENTIALS_REQUIRED",
     COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED},
    {"VALID_PROXY_AUTHENTICATION_REQUIRED", COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED},
}};

using Kind = PageAction::Kind;
// Actions that take no word after them.
constexpr std::array<std::pair<std::string_view, Kind>, 6> kBareActions{{
    {"history", Kind::kHistory},
    {"fullscreen", Kind::kFullScreen},
    {"leave-fullscreen", Kind::kLeaveFullScreen},
    {"render-exit", Kind::kRenderExit},
    {"render-hang", Kind::kRenderHang},
    {"browser-exit", Kind::kBrowserExit},
}};

// The line's words, taken one at a time; the rest of the line is one word for titles.
class Words {
 public:
  // Keeps a view, not a copy: the line must outlive this object and the words it hands out.
  explicit Words(std::string_view line) : rest_(line) {}

  // Gives an empty word once the line is used up, which is how callers notice a missing argument.
  std::string_view Next() {
    Skip();
    const std::size_t end = rest_.find_first_of(" \t");
    const std::string_view word = rest_.substr(0, end);
    rest_.remove_prefix(word.size());
    return word;
  }
  // Keeps the blanks inside and after the text and leaves nothing behind, so a later Done is true.
  std::string_view Rest() {
    Skip();
    const std::string_view rest = rest_;
    rest_ = {};
    return rest;
  }
  bool Done() {
    Skip();
    return rest_.empty();
  }

 private:
  void Skip() {
    const std::size_t start = rest_.find_first_not_of(" \t");
    // remove_prefix must not be given npos, so a line with only blanks left is cut by its full
    // size.
    rest_.remove_prefix(start == std::string_view::npos ? rest_.size() : start);
  }
  std::string_view rest_;
};

// Accepts a word only when all of it is the number: `12x` stops at the x and is refused, as are an
// empty word, a leading plus and a value too large for the type. A minus passes for signed types,
// so callers check the range.
template <typename Number>
std::optional<Number> ReadNumber(std::string_view word, int base = 10) {
  Number value{};
  const char* end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, value, base);
  if (word.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<scripted::Micros> ReadMillis(std::string_view word) {
  const std::optional<scripted::Micros> millis = ReadNumber<scripted::Micros>(word);
  // Checked before the multiplication, so the result is at most 2147483647 * 1000; 250 becomes
  // 250000.
  if (!millis || *millis < 0 || *millis > INT32_MAX) return std::nullopt;
  return *millis * kMicrosPerMilli;
}

// Names must match exactly, capitals included. A number is cast straight to the SDK's enum, whose
// values run from 0 without gaps; the table only supplies the upper bound, 18.
// `HOST_NAME_NOT_RESOLVED` and `13` give the same status.
std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> ReadErrorStatus(std::string_view word) {
  for (const auto& [name, status] : kErrorStatuses) {
    if (word == name) return status;
  }
  const std::optional<int> number = ReadNumber<int>(word);
  if (!number || *number < 0 || *number >= static_cast<int>(kErrorStatuses.size())) return std::nullopt;
  return static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(*number);
}

// A point needs digits on both sides: `.5` and `1.` are refused.
std::optional<double> ReadZoom(std::string_view word) {
  // from_chars for double is missing from older standard libraries.
  const std::optional<int> whole = ReadNumber<int>(word.substr(0, word.find('.')));
  if (!whole) return std::nullopt;
  double zoom = *whole;
  if (const std::size_t point = word.find('.'); point != std::string_view::npos) {
    const std::string_view fraction = word.substr(point + 1);
    const std::optional<int> digits = ReadNumber<int>(fraction);
    if (!digits || fraction.size() > 6) return std::nullopt;
    // Dividing by ten to the number of digits keeps leading zeros: `1.05` adds 5 / 100, `1.5` adds
    // 5 / 10.
    zoom += *digits / std::pow(10.0, static_cast<double>(fraction.size()));
  }
  if (!(zoom > 0)) return std::nullopt;
  return zoom;
}

// What is wrong with one line of a page's description, or nothing.
std::optional<std::string> ReadPageLine(std::string_view keyword, Words& words, PageScript& page) {
  scripted::Outcome& outcome = page.outcome;
  if (keyword == "title") {
    outcome.title = win32::Utf8ToWide(words.Rest());
    return std::nullopt;
  }
  if (keyword == "colour") {
    const std::string_view word = words.Next();
    const std::optional<std::uint32_t> colour = ReadNumber<std::uint32_t>(word, 16);
    // The length check turns away valid hex of another size, such as `FFF`.
    if (!colour || word.size() != 6) return "a colour is six hex digits, RRGGBB";
    page.colour = *colour;
  } else if (keyword == "duration") {
    const std::optional<scripted::Micros> duration = ReadMillis(words.Next());
    if (!duration) return "a duration is a number of milliseconds";
    outcome.duration = *duration;
  } else if (keyword == "fail") {
    const std::optional<COREWEBVIEW2_WEB_ERROR_STATUS> status = ReadErrorStatus(words.Next());
    if (!status) return "fail takes an error status, by its name (HOST_NAME_NOT_RESOLVED) or number";
    // The HTTP status goes to 0 unless a second word gives one. Line order matters: an http line
    // above this one is wiped, one below it wins.
    outcome.success = false;
    outcome.error_status = *status;
    outcome.http_status = 0;
    if (!words.Done()) {
      const std::optional<int> http = ReadNumber<int>(words.Next());
      if (!http || *http < 0 || *http > 999) return "an HTTP status is a number up to 999";
      outcome.http_status = *http;
    }
  } else if (keyword == "fail-times") {
    const std::optional<int> times = ReadNumber<int>(words.Next());
    if (!times || *times < 0) return "fail-times takes how many navigations fail first";
    // OutcomeAt looks at this only when the outcome is a failure.
    page.fail_times = *times;
  } else if (keyword == "http") {
    const std::optional<int> http = ReadNumber<int>(words.Next());
    if (!http || *http < 0 || *http > 999) return "an HTTP status is a number up to 999";
    outcome.http_status = *http;
  } else if (keyword == "redirect") {
    const std::string_view address = words.Next();
    if (address.empty()) return "redirect takes the final address";
    outcome.final_address = win32::Utf8ToWide(address);
  } else if (keyword == "at") {
    // Built aside and appended once the whole action is read: `at 500 title Hello world` gives at
    // = 500000 and the text `Hello world`. Repeated at lines add up rather than replace each
    // other, and the list keeps the order of the lines, not of their times.
    PageAction action;
    const std::optional<scripted::Micros> at = ReadMillis(words.Next());
    if (!at) return "at takes a number of milliseconds after the load, then an action";
    action.at = *at;
    const std::string_view name = words.Next();
    if (name == "link" || name == "open") {
      action.kind = name == "link" ? Kind::kLink : Kind::kOpen;
      const std::string_view address = words.Next();
      if (address.empty()) return std::string(name) + " takes an address";
      action.text = win32::Utf8ToWide(address);
    } else if (name == "title") {
      action.kind = Kind::kTitle;
      action.text = win32::Utf8ToWide(words.Rest());
    } else if (name == "zoom") {
      action.kind = Kind::kZoom;
      const std::optional<double> zoom = ReadZoom(words.Next());
      if (!zoom) return "zoom takes a factor such as 1.25";
      action.zoom = *zoom;
    } else {
      const auto* found =
          std::find_if(kBareActions.begin(), kBareActions.end(), [&](const auto& bare) { return bare.first == name; });
      if (found == kBareActions.end()) return "unknown action '" + std::string(name) + "'";
      action.kind = found->second;
    }
    page.actions.push_back(std::move(action));
  } else {
    return "unknown word '" + std::string(keyword) + "'";
  }
  // Shared by the branches that fall through to here: `duration 5 6` ends with this message.
  if (!words.Done()) return "more words than expected";
  return std::nullopt;
}

}  // namespace

scripted::Outcome PageScript::OutcomeAt(int attempt) const {
  // With fail_times at 2, attempts 0 and 1 fail and attempt 2 loads; at 0 the first one loads
  // already.
  if (outcome.success || !fail_times || attempt < *fail_times) return outcome;
  scripted::Outcome loaded = outcome;
  loaded.success = true;
  loaded.error_status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  // Back to the default, dropping the number set for the failure; title, duration and final
  // address stay as written.
  loaded.http_status = scripted::Outcome{}.http_status;
  return loaded;
}

std::variant<Script, std::string> ParseScript(std::string_view text) {
  Script script;
  // Points into `script`. std::map never moves its entries, so it stays valid while other pages
  // are added.
  PageScript* page = nullptr;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank and comment lines count too, so the number matches what an editor shows.
    ++number;
    // Words splits on spaces and tabs only, so the carriage return of a Windows line end would
    // stick to the last word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    Words words(line);
    const std::string_view keyword = words.Next();
    if (keyword.empty() || keyword.front() == '#') continue;
    std::optional<std::string> error;
    if (keyword == "page") {
      const std::string_view address = words.Next();
      if (address.empty() || !words.Done()) {
        error = "page takes one address, or * for every other one";
      } else {
        // An address named twice goes on filling the same entry. A new one starts from the
        // defaults, not from what * says.
        page = address == "*" ? &script.other : &script.pages[win32::Utf8ToWide(address)];
      }
    } else if (page == nullptr) {
      error = "a page line comes first";
    } else {
      error = ReadPageLine(keyword, words, *page);
    }
    if (error) return "line " + std::to_string(number) + ": " + *error + ": " + std::string(line);
  }
  return script;
}

}  // namespace webview2::standin
