#include "protocol/address.h"

#include <algorithm>
#include <array>
#include <utility>

#include "address_parser.h"

namespace protocol {
namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Only the characters RFC 3986 allows, a "%" always followed by two hexadecimal digits. Checked before
// any parser sees the text: the system's would take spaces and other characters in and encode them.
bool HasAddressCharactersOnly(std::string_view text) {
  constexpr std::string_view kOthers = "-._~:/?#[]@!$&'()*+,;=";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      if (i + 2 >= text.size() || !IsHexDigit(text[i + 1]) || !IsHexDigit(text[i + 2])) return false;
      i += 2;
    } else if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 kOthers.find(c) != std::string_view::npos)) {
      return false;
    }
  }
  return true;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), detail::AsciiLower);
  return text;
}

// The port as a number without its leading zeros; nothing when it holds anything but digits.
std::optional<std::string> PortNumber(std::string_view digits, std::string_view scheme_port) {
  if (digits.empty()) return std::string(scheme_port);
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
  return std::string(digits);
}

}  // namespace

std::optional<Address> ReadAddress(std::string_view text) {
  if (!HasAddressCharactersOnly(text)) return std::nullopt;
  std::optional<detail::AddressParts> parts = detail::ParseAddress(text);
  if (!parts || parts->scheme.empty()) return std::nullopt;
  // Escapes in the authority are refused: the system's parser decodes some of them, uriparser none, and
  // the web engine would decode them into another host than the one compared here.
  if (parts->host.find('%') != std::string::npos ||
      (parts->user_info && parts->user_info->find('%') != std::string::npos)) {
    return std::nullopt;
  }
  Address address{Lower(std::move(parts->scheme)), Lower(std::move(parts->host)), std::move(parts->port), {}};
  address.text = address.scheme + ":";
  if (parts->has_authority) {
    address.text += "//";
    if (parts->user_info) address.text += *parts->user_info + "@";
    address.text += address.host;
    if (address.port) address.text += ":" + *address.port;
  }
  address.text += parts->rest;
  return address;
}

std::optional<std::string> OriginOf(std::string_view text) {
  const std::optional<Address> address = ReadAddress(text);
  if (!address || address->host.empty()) return std::nullopt;
  constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kSchemePorts{
      {{"http", "80"}, {"https", "443"}}};
  for (const auto& [scheme, scheme_port] : kSchemePorts) {
    if (address->scheme != scheme) continue;
    const std::optional<std::string> port = PortNumber(address->port.value_or(""), scheme_port);
    if (!port) return std::nullopt;
    return address->scheme + "://" + address->host + ":" + *port + "/";
  }
  return std::nullopt;
}

std::optional<std::string> LoopbackOrigin(std::string_view address) {
  std::optional<std::string> origin = OriginOf(address);
  if (!origin || (!origin->starts_with("http://localhost:") && !origin->starts_with("http://127.0.0.1:"))) {
    return std::nullopt;
  }
  return origin;
}

}  // namespace protocol
