// Which addresses are the hosted site's and may load in the web view, and handing the others to the
// system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef QT_SERVICE_DOMAIN
// Compilers run outside CMake (the Windows compile check) take the default of cmake/service.cmake.
#define QT_SERVICE_DOMAIN "quenlore.example"
#endif

// The service's domain; its sub-domains, at any depth, are the site too.
inline constexpr std::wstring_view kServiceDomain = L"" QT_SERVICE_DOMAIN;

// A copy with every character passed through towlower.
std::wstring LowerCase(std::wstring_view text);
bool StartsWith(std::wstring_view text, std::wstring_view prefix);

// An http or https address whose host is the service's domain or one of its sub-domains.
bool IsServiceAddress(std::wstring_view address);

// The origin of an http or https address as "scheme://host:port/": scheme and host in lower case, the
// port as a number, the scheme's own when the address names none. Nothing for any other address, nor
// for one that is not ASCII or that an RFC 3986 parser refuses.
std::optional<std::wstring> OriginOf(std::wstring_view address);

// For a start address on a loopback development server (http on localhost or 127.0.0.1, any port or
// none), its origin; nothing for any other address.
std::optional<std::wstring> LoopbackPrefix(std::wstring_view start_address);

// A service address, or one of the loopback prefix's origin (when there is one).
bool IsInSite(std::wstring_view address, std::wstring_view loopback_prefix);

// A sign-in origin as an administrator names it ("https://login.example.com"): the origin of an https
// address, or of an http one on the loopback host, with nothing after the host and port but one "/".
// Nothing for any other text.
std::optional<std::wstring> SignInOriginOf(std::wstring_view text);

// What an address is to the window.
enum class SiteKind {
  kOutside,
  // The service's own pages: the address to load again, what a second start may open, zoom kept.
  kService,
  // The pages of the identity provider the firm signs in with: they load in the window and pass.
  kSignIn,
};

// The one rule of which addresses load in the window, and as what.
class SiteRule {
 public:
  SiteRule() = default;
  explicit SiteRule(std::vector<std::wstring> sign_in_origins) : sign_in_origins_(std::move(sign_in_origins)) {}

  // A start address on a loopback development server makes that origin the service's.
  void SetStartAddress(std::wstring_view start_address);
  SiteKind KindOf(std::wstring_view address) const;
  bool IsService(std::wstring_view address) const { return KindOf(address) == SiteKind::kService; }
  bool LoadsInWindow(std::wstring_view address) const { return KindOf(address) != SiteKind::kOutside; }

 private:
  std::wstring loopback_prefix_;
  // As SignInOriginOf gives them.
  std::vector<std::wstring> sign_in_origins_;
};

// Whether OpenOutside hands the address on: web, mail and telephone addresses only.
bool OpensOutside(std::wstring_view address);

// Opens the address with the system's "open" verb (the default browser, mail program or dialler);
// any other address is dropped. Nothing is reported.
void OpenOutside(std::wstring_view address);
