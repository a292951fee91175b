// Which GL this machine has, and keeping a CPU-only GL out of the program's own process.
#pragma once

#include <string_view>

namespace software_gl {

// Whether a GPU can draw: a DRM render node the user may open, and no request for software GL. Without
// one, GL is a CPU rasteriser (llvmpipe, softpipe), and compositing through it costs more CPU and
// memory than drawing directly.
bool HasHardwareRendering(std::string_view render_node_folder = "/dev/dri");

// Without a GPU, nothing in this process draws with GL, yet GDK's probe of the display and the web
// engine's probes of the GL display would each load Mesa's rasteriser with LLVM (about 20 MiB). Keeps
// EGL and GDK in this process without GL drivers; the web engine's own processes keep theirs. Call
// once, before GTK starts and while the process has a single thread; while the guard lives, GDK
// starting in this process leaves GL alone.
class KeptOut {
 public:
  KeptOut();
  ~KeptOut();
  KeptOut(const KeptOut&) = delete;
  KeptOut& operator=(const KeptOut&) = delete;

  // Whether GL was kept out (no GPU here).
  bool active() const { return active_; }

 private:
  bool active_ = false;
  bool gdk_gl_set_ = false;
};

}  // namespace software_gl
