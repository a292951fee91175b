// The presenter: one Frame per visible top-level window of the model, GetMessageW waiting on GLib,
// and the real keyboard layout for TranslateMessage.
#pragma once

#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>

#include "win32/gtk_presenter.h"
#include "win32/model.h"

namespace win32gtk {

class Frame;

class Presenter final : public win32model::ModelObserver, public win32model::Waiter {
 public:
  // Call after GTK is initialised.
  Presenter();
  ~Presenter() override;
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  void WindowCreated(HWND hwnd) override;
  void WindowDestroyed(HWND hwnd) override;
  void WindowChanged(HWND hwnd) override;
  void Raised(HWND hwnd) override;
  void PixelsChanged(HWND hwnd) override;

  void Wait(std::optional<win32model::Micros> deadline) override;
  void Wake() override;

  // A key press is about to be posted; TranslateMessage will ask for its character.
  void ExpectKey(WPARAM key, wchar_t character);

 private:
  wchar_t CharacterOf(const MSG& message);
  Frame* FrameOf(HWND hwnd);

  std::unordered_map<HWND, std::unique_ptr<Frame>> frames_;
  std::deque<std::pair<WPARAM, wchar_t>> expected_keys_;
};

// The monitors as GDK sees them, in physical pixels.
void ReadMonitors();

}  // namespace win32gtk
