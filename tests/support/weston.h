// A private Wayland compositor for tests: weston's headless backend with its CPU renderer, on a socket
// of its own in a private runtime folder, plain background and no panel, so that a picture of the
// output shows the test's windows on one colour. Pictures come through weston's screenshooter.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace test_support {

// What the output showed, as 0xRRGGBB pixels row after row.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The smallest rectangle holding every pixel of one colour.
struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Box&) const = default;
};
std::optional<Box> BoundsOf(const Shot& shot, std::uint32_t colour);

class Weston {
 public:
  static constexpr std::uint32_t kBackground = 0x203040;

  static bool Installed();
  // Waits up to `limit` for the compositor's socket. `width` and `height` are the output's logical size;
  // its pixels are `scale` times as many each way.
  Weston(int width, int height, std::chrono::milliseconds limit, int scale = 1);
  ~Weston();
  Weston(const Weston&) = delete;
  Weston& operator=(const Weston&) = delete;

  bool running() const { return running_; }
  // WAYLAND_DISPLAY for its clients: the socket's full path, whatever their runtime folder.
  std::string Socket() const;
  // Points this process and the programs it starts at this compositor alone, as a Wayland-only session
  // would: no X display, GDK's Wayland backend, this socket, and a runtime folder where there is none
  // (GDK wants one).
  void UseAlone() const;
  // What the output shows now, or nothing when the screenshooter failed.
  std::optional<Shot> Screenshot();

 private:
  TempFolder runtime_;
  std::unique_ptr<ChildProcess> weston_;
  bool running_ = false;
};

}  // namespace test_support
