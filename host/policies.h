// What a firm's IT department sets for every user of its machines: read once at start from the
// platform's policy place, machine first, and never changed by the user.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Policies {
  // Origins, as SignInOriginOf gives them, whose pages load in the window for sign-in.
  std::vector<std::wstring> sign_in_origins;
  bool password_manager_enabled = true;
  // An existing folder for downloads; empty for the runtime's own.
  std::wstring download_directory;
};

namespace policy {

// The names as the registry, the policy file and the administrative templates spell them.
inline constexpr std::wstring_view kSignInOrigins = L"SignInOrigins";
inline constexpr std::wstring_view kPasswordManagerEnabled = L"PasswordManagerEnabled";
inline constexpr std::wstring_view kDownloadDirectory = L"DownloadDirectory";

// Under HKEY_LOCAL_MACHINE, then under HKEY_CURRENT_USER.
inline constexpr wchar_t kKeyName[] = L"Software\\Policies\\Quenlore\\Tesse";
// In the policy folder.
inline constexpr char kFileName[] = "policies.json";

// A policy as one place gives it. A value of the wrong type still names the policy, so that a place
// after this one cannot fill it in.
template <typename T>
struct Named {
  bool named = false;
  std::optional<T> value;

  void Set(T given) {
    named = true;
    value = std::move(given);
  }
};

// What one place holds, each value already of its policy's type.
struct Place {
  std::wstring name;  // as the messages say it
  Named<std::vector<std::wstring>> sign_in_origins;
  Named<bool> password_manager_enabled;
  // Expanded as the platform expands the user's folders.
  Named<std::wstring> download_directory;
};

// What the reading says on the standard error, one line each.
using Lines = std::vector<std::string>;
// The line for a value left out at `place`, and why.
void Ignore(Lines& lines, std::wstring_view place, std::wstring_view policy, std::string_view why);

// The policies in force from `places`, the one that wins first: a policy is taken from the first place
// that names it, and from no other. What does not hold is said and left out, then what is in force.
Policies Combine(const std::vector<Place>& places, Lines& lines);

// Reads the places, writes the lines on the standard error, and gives the policies in force.
Policies InForce(const std::function<std::vector<Place>(Lines&)>& read);

// Windows: the machine's key, then the user's.
std::vector<Place> ReadKeys(Lines& lines);
// Linux: the file in `folder`, which only the system's administrator may write.
std::vector<Place> ReadFolder(const std::string& folder, Lines& lines);

}  // namespace policy

// The policies in force on this machine, from the place the build's platform keeps them.
Policies ReadPolicies();
