/*
 * Sorts addresses into the service's own, sign-in pages and the rest, and passes web, mail and
 * telephone addresses to the system. The service's domain is matched on the address text itself,
 * while loopback and sign-in origins go through the protocol parser, which works on narrow
 * strings, so text is narrowed before and widened after. SiteRule keeps both kinds of origin in
 * one normal form, so that comparing strings settles a match.
 */
#include "navigation_policy.h"

#include <algorithm>
#include <cwctype>
#include <string>

#include "protocol/address.h"
#include "win32/win32.h"

std::wstring LowerCase(std::wstring_view text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c)));
  return lower;
}

bool StartsWith(std::wstring_view text, std::wstring_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsServiceAddress(std::wstring_view address) {
  const std::wstring lower = LowerCase(address);
  std::size_t host_start = 0;
  if (StartsWith(lower, L"https://")) {
    host_start = 8;
  } else if (StartsWith(lower, L"http://")) {
    host_start = 7;
  } else {
    return false;
  }
  const std::wstring_view rest = std::wstring_view(lower).substr(host_start);
  const std::wstring_view authority = rest.substr(0, rest.find_first_of(L"/?#\\"));
  // User information anywhere before the host, password included, means the host is not what precedes it.
  if (authority.find(L'@') != std::wstring_view::npos) return false;
  const std::wstring_view host = authority.substr(0, authority.find(L':'));
  if (host == kServiceDomain) return true;
  return host.size() > kServiceDomain.size() + 1 && host.ends_with(kServiceDomain) &&
         host[host.size() - kServiceDomain.size() - 1] == L'.';
}

namespace {

// Addresses are ASCII: a wider unit makes the address none the loopback rule or an origin knows.
std::optional<std::string> Narrow(std::wstring_view text) {
  std::string narrow;
  for (const wchar_t c : text) {
    if (c > 0x7F) return std::nullopt;
    narrow.push_back(static_cast<char>(c));
  }
  return narrow;
}

std::optional<std::wstring> Widen(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::wstring(text->begin(), text->end());
}

}  // namespace

std::optional<std::wstring> OriginOf(std::wstring_view address) {
  const std::optional<std::string> narrow = Narrow(address);
  return narrow ? Widen(protocol::OriginOf(*narrow)) : std::nullopt;
}

std::optional<std::wstring> LoopbackPrefix(std::wstring_view start_address) {
  const std::optional<std::string> narrow = Narrow(start_address);
  return narrow ? Widen(protocol::LoopbackOrigin(*narrow)) : std::nullopt;
}

bool IsInSite(std::wstring_view address, std::wstring_view loopback_prefix) {
  if (IsServiceAddress(address)) return true;
  return !loopback_prefix.empty() && OriginOf(address) == loopback_prefix;
}

std::optional<std::wstring> SignInOriginOf(std::wstring_view text) {
  const std::optional<std::string> narrow = Narrow(text);
  if (!narrow) return std::nullopt;
  const std::optional<protocol::Address> address = protocol::ReadAddress(*narrow);
  if (!address) return std::nullopt;
  const bool secure = address->scheme == "https";
  if (!secure && !protocol::LoopbackOrigin(*narrow)) return std::nullopt;
  // Anything between the scheme and the host (user information) or after the port is not an origin.
  std::string bare = address->scheme + "://" + address->host;
  if (address->port) bare += ":" + *address->port;
  if (address->text != bare && address->text != bare + "/") return std::nullopt;
  return Widen(protocol::OriginOf(*narrow));
}

void SiteRule::SetStartAddress(std::wstring_view start_address) {
  // Any other address leaves an earlier prefix in place.
  if (std::optional<std::wstring> prefix = LoopbackPrefix(start_address)) loopback_prefix_ = std::move(*prefix);
}

SiteKind SiteRule::KindOf(std::wstring_view address) const {
  // Tested first, so an origin that is also listed for sign-in still counts as the service's.
  if (IsInSite(address, loopback_prefix_)) return SiteKind::kService;
  if (sign_in_origins_.empty()) return SiteKind::kOutside;
  const std::optional<std::wstring> origin = OriginOf(address);
  if (origin && std::ranges::find(sign_in_origins_, *origin) != sign_in_origins_.end()) return SiteKind::kSignIn;
  return SiteKind::kOutside;
}

bool OpensOutside(std::wstring_view address) {
  const std::wstring lower = LowerCase(address);
  for (const std::wstring_view scheme : {L"https://", L"http://", L"mailto:", L"tel:"}) {
    if (StartsWith(lower, scheme)) return true;
  }
  return false;
}

void OpenOutside(std::wstring_view address) {
  // ShellExecuteW would open a file or start a program just as readily, so the scheme is checked
  // here whatever the caller did.
  if (!OpensOutside(address)) return;
  const std::wstring target(address);
  ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
