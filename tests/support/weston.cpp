/*
 * Starts a headless weston as a child process and reads its output back as pixels. The constructor
 * writes a configuration into the runtime folder, launches the compositor and waits until its
 * socket takes a connection; running_ holds the outcome. Screenshot runs a second program that
 * leaves a PNG in a temporary folder and decodes it with cairo into a Shot, which BoundsOf can
 * search for a colour.
 */
#include "support/weston.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace test_support {
namespace fs = std::filesystem;
namespace {

constexpr char kWeston[] = "/usr/bin/weston";
constexpr char kScreenshooter[] = "/usr/bin/weston-screenshooter";
constexpr char kSocketName[] = "weston-test";
constexpr std::chrono::milliseconds kShotLimit{20000};

// Whether the compositor takes clients on `socket`: the file is there from its bind, before it listens.
bool Accepts(const std::string& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that just fills the array is refused too, so that the zeroed array keeps a null after
  // the path.
  if (socket.size() >= sizeof(address.sun_path)) return false;
  socket.copy(address.sun_path, socket.size());
  const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) return false;
  const bool accepted = connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(client);
  return accepted;
}

}  // namespace

std::optional<Box> BoundsOf(const Shot& shot, std::uint32_t colour) {
  // The edges start inverted so that the first match sets all four: a lone match at (3, 5) gives
  // left = right = 3 and top = bottom = 5, hence a 1 x 1 box.
  int left = shot.width;
  int top = shot.height;
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (shot.At(x, y) != colour) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return Box{left, top, right - left + 1, bottom - top + 1};
}

bool Weston::Installed() { return access(kWeston, X_OK) == 0 && access(kScreenshooter, X_OK) == 0; }

Weston::Weston(int width, int height, std::chrono::milliseconds limit, int scale) {
  const fs::path config = runtime_.path() / "weston.ini";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // weston reads it. The colour comes out as 0xff203040; std::hex does not pad, so kBackground
  // needs a non-zero first digit.
  std::ofstream(config) << "[core]\nidle-time=0\n[shell]\nbackground-color=0xff" << std::hex << kBackground
                        << "\npanel-position=none\nlocking=false\nanimation=none\nstartup-animation=none\n";
  // The compositor's clients (its shell, its keyboard) find it through the runtime folder it was given.
  const std::string runtime = "XDG_RUNTIME_DIR=" + runtime_.Path();
  weston_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "/usr/bin/env", "-u", "WAYLAND_DISPLAY", "-u", "DISPLAY", runtime, kWeston, "--backend=headless-backend.so",
      "--use-pixman", "--debug", "--socket=" + std::string(kSocketName), "--width=" + std::to_string(width),
      "--height=" + std::to_string(height), "--scale=" + std::to_string(scale), "--config=" + config.string(),
      "--log=" + (runtime_.path() / "log").string()});
  running_ = weston_->started() && WaitFor([&] { return Accepts(Socket()); }, limit);
}

Weston::~Weston() {
  if (weston_) weston_->Stop(SIGTERM);
}

std::string Weston::Socket() const { return (runtime_.path() / kSocketName).string(); }

void Weston::UseAlone() const {
  unsetenv("DISPLAY");
  setenv("GDK_BACKEND", "wayland", 1);
  setenv("WAYLAND_DISPLAY", Socket().c_str(), 1);
  // The final 0 keeps a runtime folder that is already set. Clients still reach this compositor,
  // because an absolute WAYLAND_DISPLAY is not looked up in that folder.
  setenv("XDG_RUNTIME_DIR", runtime_.Path().c_str(), 0);
}

std::optional<Shot> Weston::Screenshot() {
  // The screenshooter writes its picture, under a name of its own, into the folder it runs in.
  const TempFolder folder;
  // The folder and the socket go in as $1 and $2, so the shell does not parse their characters;
  // "shot" only fills $0.
  ChildProcess shooter({"/bin/sh", "-c", "cd \"$1\" && exec env \"WAYLAND_DISPLAY=$2\" " + std::string(kScreenshooter),
                        "shot", folder.Path(), Socket()});
  if (!shooter.started() || shooter.Exit(kShotLimit) != 0) return std::nullopt;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
    if (entry.path().extension() != ".png") continue;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(entry.path().c_str());
    std::optional<Shot> shot;
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(surface);
      shot = Shot{cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface), {}};
      const int stride = cairo_image_surface_get_stride(surface);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      for (int y = 0; y < shot->height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        // Rows are found through the stride, in bytes, which may exceed four times the width. The
        // mask drops the top byte, so 0xFF203040 compares equal to kBackground.
        for (int x = 0; x < shot->width; ++x) shot->pixels.push_back(row[x] & 0xFFFFFF);
      }
    }
    cairo_surface_destroy(surface);
    return shot;
  }
  return std::nullopt;
}

}  // namespace test_support
