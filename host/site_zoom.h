// The zoom the user chose for each site, kept with the program's other settings so that the next visit
// and the next start show the site as the user left it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace site_zoom {

// Under the product's key: one value per origin ("https://host:443/"), the zoom in percent.
inline constexpr wchar_t kSubKeyName[] = L"Zoom";
// The web view's own range; a stored value outside it was not written by us and counts as none.
inline constexpr double kMinimum = 0.25;
inline constexpr double kMaximum = 5.0;

std::wstring KeyName();
// The zoom saved for `origin`, if any.
std::optional<double> Load(std::wstring_view origin);
// Kept to the percent; outside the range it is brought into it.
void Save(std::wstring_view origin, double factor);

}  // namespace site_zoom
