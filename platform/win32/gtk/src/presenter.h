// The presenter: one Frame per visible top-level window of the model, GetMessageW waiting on GLib,
// the real keyboard layout for TranslateMessage, and the desktop's monitors, fonts and theme.
#pragma once

#include <gdk/gdk.h>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

#include "theme.h"
#include "win32/gtk_presenter.h"
#include "win32/model.h"

namespace win32gtk {

class Frame;

class Presenter final : public win32model::ModelObserver, public win32model::Waiter {
 public:
  // Call after GTK is initialised; `gl_kept_out`: GTK started without GL (software_gl::KeptOut).
  explicit Presenter(bool gl_kept_out);
  ~Presenter() override;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  void WindowCreated(HWND hwnd) override;
  void WindowDestroyed(HWND hwnd) override;
  void WindowChanged(HWND hwnd) override;
  void Raised(HWND hwnd, std::string_view activation_token) override;
  void PixelsChanged(HWND hwnd) override;
  void FocusChanged(HWND hwnd) override;
  void CursorChanged() override;

  void Wait(std::optional<win32model::Micros> deadline) override;
  void Wake() override;
  void Update(HWND hwnd) override;

  // A key press is about to be posted; TranslateMessage will ask for its character.
  void ExpectKey(WPARAM key, wchar_t character);

  // The window manager's frame around a decorated window, as last seen: what a window that is not
  // mapped yet will most likely get.
  const win32model::FrameInsets& window_manager_frame() const { return window_manager_frame_; }
  void set_window_manager_frame(const win32model::FrameInsets& frame) { window_manager_frame_ = frame; }

 private:
  static void OnMonitorAdded(GdkDisplay*, GdkMonitor* monitor, gpointer self);
  static void OnMonitorRemoved(GdkDisplay*, GdkMonitor* monitor, gpointer self);
  static void OnMonitorChanged(GObject*, GParamSpec*, gpointer self);
  static void OnFontSetting(GObject*, GParamSpec*, gpointer self);
  static void OnAnimationSetting(GObject*, GParamSpec*, gpointer self);
  static gboolean FlushFonts(gpointer self);

  wchar_t CharacterOf(const MSG& message);
  Frame* FrameOf(HWND hwnd);
  // Native widgets of windows that left a frame are released before another frame takes them.
  void ReleaseNatives(const Frame* except);
  void ForEachFrame(const std::function<void(Frame&)>& visit);
  void WatchMonitor(GdkMonitor* monitor);
  void MonitorsChanged();

  std::unordered_map<HWND, std::unique_ptr<Frame>> frames_;
  std::deque<std::pair<WPARAM, wchar_t>> expected_keys_;
  ThemeWatch theme_;
  guint font_idle_ = 0;
  win32model::FrameInsets window_manager_frame_;
  bool tell_gl_kept_out_;
};

// The monitors as GDK sees them, in physical pixels.
void ReadMonitors();
// The desktop's interface font (GTK's font name) for the model's non-client metrics.
void ReadInterfaceFont();
// GTK's gtk-enable-animations into the model's animation setting.
void ReadAnimations();

}  // namespace win32gtk
