/*
 * Computes the starting window in 96-DPI pixels from a work area in physical pixels: both sides
 * are scaled down first, then sized, capped and centred.
 */
#include "start_geometry.h"

#include <algorithm>

#include "engine/engine.h"

namespace {

constexpr LONG kMaxWidth = 1440;
constexpr LONG kMaxHeight = 900;

LONG ToLogical(LONG physical, double scale) { return static_cast<LONG>(physical / scale); }

}  // namespace

StartGeometry ComputeStartGeometry(const RECT& work_area, UINT dpi) {
  const double scale = dpi / 96.0;
  const LONG width = ToLogical(work_area.right - work_area.left, scale);
  const LONG height = ToLogical(work_area.bottom - work_area.top, scale);
  StartGeometry geometry{};
  // A work area of 2880 x 1620 at 144 DPI is 1920 x 1080 here; nine tenths, 1728 x 972, is capped
  // to 1440 x 900, with its origin at 240, 90.
  geometry.size = {std::min<LONG>(9 * width / 10, kMaxWidth), std::min<LONG>(9 * height / 10, kMaxHeight)};
  // A work area left or above the primary monitor's origin could put the window off screen.
  geometry.origin = {std::max<LONG>((width - geometry.size.cx) / 2 + ToLogical(work_area.left, scale), 0),
                     std::max<LONG>((height - geometry.size.cy) / 2 + ToLogical(work_area.top, scale), 0)};
  return geometry;
}

StartGeometry PrimaryStartGeometry() {
  RECT work_area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work_area, 0);
  HMONITOR monitor = MonitorFromPoint(POINT{work_area.left + 1, work_area.top + 1}, MONITOR_DEFAULTTOPRIMARY);
  return ComputeStartGeometry(work_area, engine::GetDpiForMonitor(monitor));
}
