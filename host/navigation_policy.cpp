#include "navigation_policy.h"

#include <algorithm>
#include <cwctype>
#include <utility>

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

std::optional<std::wstring> OriginOf(std::wstring_view address) {
  const std::wstring lower = LowerCase(address);
  std::wstring_view scheme;
  std::wstring_view port = L"";
  for (const auto& [name, default_port] : {std::pair{L"http", L"80"}, std::pair{L"https", L"443"}}) {
    if (StartsWith(lower, std::wstring(name) + L"://")) {
      scheme = name;
      port = default_port;
    }
  }
  if (scheme.empty()) return std::nullopt;
  const std::wstring_view rest = std::wstring_view(lower).substr(scheme.size() + 3);
  // Browsers end the authority at a backslash too, and take the host after the last "@".
  std::wstring_view authority = rest.substr(0, rest.find_first_of(L"/?#\\"));
  if (const std::size_t at = authority.rfind(L'@'); at != std::wstring_view::npos) authority.remove_prefix(at + 1);
  std::wstring_view host = authority;
  if (const std::size_t colon = authority.rfind(L':'); colon != std::wstring_view::npos && !authority.ends_with(L']')) {
    host = authority.substr(0, colon);
    std::wstring_view digits = authority.substr(colon + 1);
    if (digits.find_first_not_of(L"0123456789") != std::wstring_view::npos) return std::nullopt;
    // An empty port is the scheme's; leading zeros name the same port.
    if (!digits.empty()) {
      digits.remove_prefix(std::min(digits.find_first_not_of(L'0'), digits.size() - 1));
      port = digits;
    }
  }
  if (host.empty()) return std::nullopt;
  return std::wstring(scheme) + L"://" + std::wstring(host) + L":" + std::wstring(port) + L"/";
}

std::optional<std::wstring> LoopbackPrefix(std::wstring_view start_address) {
  std::optional<std::wstring> origin = OriginOf(start_address);
  if (!origin || (!StartsWith(*origin, L"http://localhost:") && !StartsWith(*origin, L"http://127.0.0.1:"))) {
    return std::nullopt;
  }
  return origin;
}

bool IsInSite(std::wstring_view address, std::wstring_view loopback_prefix) {
  if (IsServiceAddress(address)) return true;
  return !loopback_prefix.empty() && OriginOf(address) == loopback_prefix;
}

bool OpensOutside(std::wstring_view address) {
  const std::wstring lower = LowerCase(address);
  for (const std::wstring_view scheme : {L"https://", L"http://", L"mailto:", L"tel:"}) {
    if (StartsWith(lower, scheme)) return true;
  }
  return false;
}

void OpenOutside(std::wstring_view address) {
  if (!OpensOutside(address)) return;
  const std::wstring target(address);
  ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
