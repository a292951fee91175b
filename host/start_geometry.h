// Where the main window first appears: nine tenths of the primary work area, at most 1440 x 900, centred.
#pragma once

#include "win32/win32.h"

struct StartGeometry {
  POINT origin;  // 96-DPI pixels
  SIZE size;     // 96-DPI pixels, frame included
};

// `work_area` in physical pixels of a monitor of `dpi`.
StartGeometry ComputeStartGeometry(const RECT& work_area, UINT dpi);
// The geometry for the primary monitor's work area.
StartGeometry PrimaryStartGeometry();
