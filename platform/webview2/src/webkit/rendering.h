// How web pages are drawn on this machine: decided once, when the first environment is made.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace webkit_runtime {

// Whether a GPU can draw pages: a DRM render node the user may open, and no request for software GL.
// Without one, GL is a CPU rasteriser (llvmpipe, softpipe), and compositing through it costs more CPU and
// memory than drawing the page directly.
bool HasHardwareRendering(std::string_view render_node_folder = "/dev/dri");

// Applies the machine's choice to the process (classic scrollbars; says the choice on stderr the first
// time) and to the settings of a new view.
void ChooseRendering();
void ApplyRendering(WebKitSettings* settings);

}  // namespace webkit_runtime
