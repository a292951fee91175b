// The engine view's native child window: shows the newest frame and turns the input messages that reach
// it into input events for the UI layer.
#pragma once

#include <functional>
#include <memory>

#include "engine/runtime.h"
#include "engine/semantics_mirror.h"
#include "platform.h"
#include "win32/win32.h"

namespace engine {

class EngineCore;
class Image;

class ViewWindow {
 public:
  // A hidden child window, not yet placed in a parent; null handle when it cannot be created.
  ViewWindow(int width, int height, Platform& platform);
  ~ViewWindow();
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  HWND handle() const { return hwnd_; }
  void SetEngine(EngineCore* core) { core_ = core; }
  // Shows a frame drawn at `dpi` if it fits the view's present size and scale, and returns true. A frame
  // that does not fit is dropped: the engine is told the view's metrics and draws again.
  bool Present(std::shared_ptr<const Image> frame, UINT dpi);
  // Tells the engine the view's client size and DPI, which change with the monitor the view is on.
  void SyncMetrics();
  // The same, once the message being handled is done with (a DPI change before its resize).
  void SyncMetricsLater();
  const std::shared_ptr<const Image>& frame() const { return frame_; }
  int presented_frames() const { return presented_frames_; }
  UINT presented_dpi() const { return presented_dpi_; }
  // Asks the top-level window that holds the view to close.
  void RequestClose();
  // Shows `shape` now (the pointer is over the view when the wish changes) and on every WM_SETCURSOR.
  void SetPointerShape(PointerShape shape);
  // Null until something asked for it with WM_GETOBJECT; it lives as long as the window.
  SemanticsMirror* semantics() const { return semantics_.get(); }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void Pointer(InputEvent::Kind kind, LPARAM lparam);
  void Send(InputEvent event);
  void SendBack();
  double Ratio() const;
  // Hidden, the view lets go of its frame and the engine draws nothing; shown again, it draws afresh.
  void SetHidden(bool hidden);
  // The mirror, started on the first ask: the tree costs nothing while no assistive technology asks.
  LRESULT AnswerSemantics();

  Platform& platform_;
  HWND parking_ = nullptr;
  HWND hwnd_ = nullptr;
  EngineCore* core_ = nullptr;
  std::shared_ptr<const Image> frame_;
  int presented_frames_ = 0;
  UINT presented_dpi_ = 0;  // 0 until a frame is shown
  bool hidden_ = false;
  PointerShape pointer_shape_ = PointerShape::kBasic;
  std::unique_ptr<SemanticsMirror> semantics_;
};

}  // namespace engine
