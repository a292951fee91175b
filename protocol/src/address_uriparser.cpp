#include <uriparser/Uri.h>

#include "address_parser.h"

namespace protocol::detail {
namespace {

std::string Piece(const UriTextRangeA& range) {
  return range.first ? std::string(range.first, range.afterLast) : std::string();
}

// Frees the members uriparser allocated, which point into the text it was given.
class ParsedUri {
 public:
  explicit ParsedUri(std::string_view text) {
    const char* error = nullptr;
    valid_ = uriParseSingleUriExA(&uri_, text.data(), text.data() + text.size(), &error) == URI_SUCCESS;
  }
  ~ParsedUri() {
    if (valid_) uriFreeUriMembersA(&uri_);
  }
  ParsedUri(const ParsedUri&) = delete;
  ParsedUri& operator=(const ParsedUri&) = delete;

  bool valid() const { return valid_; }
  const UriUriA& uri() const { return uri_; }

 private:
  UriUriA uri_{};
  bool valid_ = false;
};

}  // namespace

std::optional<AddressParts> ParseAddress(std::string_view text) {
  const ParsedUri parsed(text);
  if (!parsed.valid()) return std::nullopt;
  const UriUriA& uri = parsed.uri();
  AddressParts parts;
  parts.scheme = Piece(uri.scheme);
  // The authority ends after the port, or after the host (and an IP literal's closing bracket).
  const char* authority_end = uri.scheme.afterLast ? uri.scheme.afterLast + 1 : text.data();
  if (uri.hostText.first != nullptr) {
    parts.has_authority = true;
    if (uri.userInfo.first != nullptr) parts.user_info = Piece(uri.userInfo);
    const bool literal = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
    parts.host = literal ? "[" + Piece(uri.hostText) + "]" : Piece(uri.hostText);
    authority_end = uri.hostText.afterLast + (literal ? 1 : 0);
    if (uri.portText.first != nullptr) {
      parts.port = Piece(uri.portText);
      authority_end = uri.portText.afterLast;
    }
  }
  parts.rest = std::string(authority_end, text.data() + text.size());
  return parts;
}

}  // namespace protocol::detail
