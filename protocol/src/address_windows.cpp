// The system's own RFC 3986 parser (urlmon's IUri), asked for the pieces as written.
#include <urlmon.h>

#include <memory>
#include <string>
#include <string_view>

#include "address_parser.h"

namespace protocol::detail {
namespace {

struct Release {
  void operator()(IUri* uri) const { uri->Release(); }
  void operator()(wchar_t* text) const { SysFreeString(text); }
};
using UriPtr = std::unique_ptr<IUri, Release>;
using BstrPtr = std::unique_ptr<wchar_t, Release>;

// The text is ASCII: unit for unit.
std::wstring Wide(std::string_view text) { return {text.begin(), text.end()}; }
std::string Narrow(std::wstring_view text) {
  std::string narrow;
  for (const wchar_t c : text) narrow.push_back(static_cast<char>(c));
  return narrow;
}

UriPtr Parse(std::string_view text) {
  IUri* uri = nullptr;
  if (FAILED(CreateUri(Wide(text).c_str(), Uri_CREATE_NO_CANONICALIZE, 0, &uri))) return nullptr;
  return UriPtr(uri);
}

// An absent property reads as empty.
std::string Property(IUri& uri, Uri_PROPERTY property) {
  BSTR value = nullptr;
  if (FAILED(uri.GetPropertyBSTR(property, &value, 0)) || value == nullptr) return {};
  const BstrPtr owner(value);
  return Narrow({value, SysStringLen(value)});
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Where the digits of a port above 65535 would stand: RFC 3986 allows any number of digits, which the
// system refuses. The authority runs from "//" to the first "/", "?" or "#".
std::optional<std::size_t> LongPortAt(std::string_view text) {
  const std::size_t start = text.find("://");
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = text.find_first_of("/?#", start + 3);
  const std::string_view authority = text.substr(start + 3, end - (start + 3));
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view digits = authority.substr(colon + 1);
  if (digits.size() < 5 || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return start + 3 + colon + 1;
}

}  // namespace

std::optional<AddressParts> ParseAddress(std::string_view text) {
  std::string parsed_text(text);
  UriPtr uri = Parse(parsed_text);
  // A long port is parsed as port 0 and given back as written once the system has found it to be the port.
  std::optional<std::string> long_port;
  if (!uri) {
    const std::optional<std::size_t> at = LongPortAt(text);
    if (!at) return std::nullopt;
    long_port = std::string(text.substr(*at, text.find_first_of("/?#", *at) - *at));
    parsed_text.replace(*at, long_port->size(), "0");
    uri = Parse(parsed_text);
    if (!uri) return std::nullopt;
  }
  AddressParts parts;
  parts.scheme = Property(*uri, Uri_PROPERTY_SCHEME_NAME);
  if (parts.scheme.empty()) return std::nullopt;
  parts.rest =
      Property(*uri, Uri_PROPERTY_PATH) + Property(*uri, Uri_PROPERTY_QUERY) + Property(*uri, Uri_PROPERTY_FRAGMENT);
  DWORD host_type = Uri_HOST_UNKNOWN;
  parts.host = Property(*uri, Uri_PROPERTY_HOST);
  if (SUCCEEDED(uri->GetHostType(&host_type)) && host_type == Uri_HOST_IPV6) parts.host = "[" + parts.host + "]";
  // The authority as written: user information before an "@" (which nothing else in it may hold), the
  // host, then the port after a colon.
  const std::string authority = Property(*uri, Uri_PROPERTY_AUTHORITY);
  parts.has_authority = !authority.empty();
  if (!parts.has_authority) {
    if (long_port || !parts.host.empty()) return std::nullopt;
    return parts;
  }
  // The system decodes some escapes in the authority even so; the pieces must be the text's own.
  if (parsed_text.compare(parts.scheme.size() + 1, authority.size() + 2, "//" + authority) != 0) return std::nullopt;
  std::string_view host_and_port = authority;
  if (const std::size_t at = authority.find('@'); at != std::string::npos) {
    parts.user_info = authority.substr(0, at);
    host_and_port.remove_prefix(at + 1);
  }
  // The host as the system reads it must be the one written, whatever its case.
  if (!EqualIgnoringCase(host_and_port.substr(0, parts.host.size()), parts.host)) return std::nullopt;
  parts.host = host_and_port.substr(0, parts.host.size());
  const std::string_view after_host = host_and_port.substr(parts.host.size());
  if (!after_host.empty()) {
    if (after_host.front() != ':') return std::nullopt;
    parts.port = after_host.substr(1);
  }
  if (long_port) {
    if (parts.port != "0") return std::nullopt;
    parts.port = std::move(long_port);
  }
  return parts;
}

}  // namespace protocol::detail
