// How web pages are drawn on this machine: decided once, when the first environment is made.
#pragma once

#include <webkit2/webkit2.h>

namespace webkit_runtime {

// Without a GPU (software_gl::HasHardwareRendering), pages are drawn without accelerated compositing:
// compositing through a CPU rasteriser costs more CPU and memory than drawing the page directly.
// Applies the machine's choice to the process (classic scrollbars; says the choice on stderr the first
// time) and to the settings of a new view.
void ChooseRendering();
void ApplyRendering(WebKitSettings* settings);

}  // namespace webkit_runtime
