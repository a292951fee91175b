/*
 * Merges the policy values of several places into one Policies and reports on the standard error
 * what was left out and what is in force. InForce runs the given reader, passes its places to
 * Combine and prints the collected lines at the end. Each policy is settled separately, so one
 * place can win for the sign-in origins and another for the download folder.
 */
#include "policies.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "navigation_policy.h"
#include "win32/utf8.h"

namespace policy {
namespace {

constexpr std::string_view kPrefix = "Quenlore Tesse : stratégie ";

std::string Utf8(std::wstring_view text) { return win32::WideToUtf8(text); }

std::filesystem::path PathOf(std::wstring_view text) {
  const std::string utf8 = Utf8(text);
  // Through char8_t the path is read as UTF-8, not in the platform's own narrow encoding.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool IsUsableFolder(std::wstring_view folder) {
  std::error_code error;
  const std::filesystem::path path = PathOf(folder);
  // With the error code, a folder that cannot be examined counts as unusable instead of throwing.
  return path.is_absolute() && std::filesystem::is_directory(path, error);
}

// The first place that names the policy, if any.
template <typename T>
const Place* Naming(const std::vector<Place>& places, Named<T> Place::*policy) {
  // Stops at a place that names the policy even without a usable value; callers then test the
  // value and keep the default. The pointer is good only while the vector is unchanged.
  const auto found = std::ranges::find_if(places, [&](const Place& place) { return (place.*policy).named; });
  return found == places.end() ? nullptr : &*found;
}

void InForceLine(Lines& lines, std::wstring_view policy, const std::string& value, const Place& place) {
  lines.push_back(std::string(kPrefix) + Utf8(policy) + " en vigueur : " + value + " (" + Utf8(place.name) + ")");
}

}  // namespace

void Ignore(Lines& lines, std::wstring_view place, std::wstring_view policy, std::string_view why) {
  lines.push_back(std::string(kPrefix) + Utf8(policy) + " ignorée dans " + Utf8(place) + " : " + std::string(why));
}

Policies Combine(const std::vector<Place>& places, Lines& lines) {
  Policies policies;
  if (const Place* place = Naming(places, &Place::sign_in_origins); place && place->sign_in_origins.value) {
    std::string said;
    for (const std::wstring& entry : *place->sign_in_origins.value) {
      const std::optional<std::wstring> origin = SignInOriginOf(entry);
      if (!origin) {
        Ignore(lines, place->name, kSignInOrigins,
               "« " + Utf8(entry) + " » n'est pas une origine https (ni http sur localhost ou 127.0.0.1)");
      } else if (std::ranges::find(policies.sign_in_origins, *origin) == policies.sign_in_origins.end()) {
        policies.sign_in_origins.push_back(*origin);
        said += (said.empty() ? "" : " ") + Utf8(*origin);
      }
    }
    if (!said.empty()) InForceLine(lines, kSignInOrigins, said, *place);
  }
  if (const Place* place = Naming(places, &Place::password_manager_enabled);
      place && place->password_manager_enabled.value) {
    policies.password_manager_enabled = *place->password_manager_enabled.value;
    InForceLine(lines, kPasswordManagerEnabled, policies.password_manager_enabled ? "oui" : "non", *place);
  }
  if (const Place* place = Naming(places, &Place::download_directory); place && place->download_directory.value) {
    const std::wstring& folder = *place->download_directory.value;
    if (IsUsableFolder(folder)) {
      // Set only after the check; a refused folder leaves this empty, and no later place is asked.
      policies.download_directory = folder;
      InForceLine(lines, kDownloadDirectory, Utf8(folder), *place);
    } else {
      Ignore(lines, place->name, kDownloadDirectory,
             "« " + Utf8(folder) + " » n'est pas un dossier existant au chemin absolu ; le dossier par défaut sert");
    }
  }
  return policies;
}

Policies InForce(const std::function<std::vector<Place>(Lines&)>& read) {
  Lines lines;
  // The reader runs before Combine's body, so its lines come first.
  Policies policies = Combine(read(lines), lines);
  for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return policies;
}

}  // namespace policy
