#include <uriparser/Uri.h>

#include <algorithm>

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
  // uriparser points an empty piece (the host of "file:///x", an empty port) at a constant of its own,
  // not into the text: where the authority ends is found in the text, where RFC 3986 ends it.
  std::size_t rest = parts.scheme.size() + 1;
  if (uri.hostText.first != nullptr) {
    parts.has_authority = true;
    if (uri.userInfo.first != nullptr) parts.user_info = Piece(uri.userInfo);
    const bool literal = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
    parts.host = literal ? "[" + Piece(uri.hostText) + "]" : Piece(uri.hostText);
    if (uri.portText.first != nullptr) parts.port = Piece(uri.portText);
    rest = std::min(text.find_first_of("/?#", rest + 2), text.size());
  }
  parts.rest = std::string(text.substr(std::min(rest, text.size())));
  return parts;
}

}  // namespace protocol::detail
