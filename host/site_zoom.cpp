/*
 * Keeps one zoom per origin under the current user's registry key, as a whole percentage. Save
 * clamps and rounds the factor, and Load divides it back: 1.25 is stored as 125.
 */
#include "site_zoom.h"

#include <algorithm>
#include <cmath>

#include "win32/win32.h"
#include "window_placement.h"

namespace site_zoom {

std::wstring KeyName() { return placement::KeyName() + L"\\" + kSubKeyName; }

std::optional<double> Load(std::wstring_view origin) {
  const std::wstring name(origin);
  DWORD percent = 0;
  DWORD size = sizeof(percent);
  if (RegGetValueW(HKEY_CURRENT_USER, KeyName().c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &percent, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  const double factor = percent / 100.0;
  if (factor < kMinimum || factor > kMaximum) return std::nullopt;
  return factor;
}

void Save(std::wstring_view origin, double factor) {
  const std::wstring name(origin);
  // Rounded because 1.15 * 100 falls just below 115 in binary, and a plain cast would store 114.
  const auto percent = static_cast<DWORD>(std::lround(std::clamp(factor, kMinimum, kMaximum) * 100));
  RegSetKeyValueW(HKEY_CURRENT_USER, KeyName().c_str(), name.c_str(), REG_DWORD, &percent, sizeof(percent));
}

}  // namespace site_zoom
