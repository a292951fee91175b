// Runs a toolkit tree on the test thread, without the engine's threads: a Runtime in virtual time over
// the engine's own schedule, that draws frames offscreen and takes input from the test.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/runtime.h"
#include "engine/scheduler.h"
#include "toolkit/pipeline.h"

namespace test_support {

class ToolkitHarness final : public engine::Runtime {
 public:
  // Becomes this thread's runtime; the fonts come from the engine's asset folder of the build. The tree
  // talks on `messenger`, which must outlive the harness; without one, nothing listens on any channel.
  explicit ToolkitHarness(engine::Size view = {400, 300}, double device_pixel_ratio = 1.0,
                          engine::BinaryMessenger* messenger = nullptr);
  ~ToolkitHarness();
  ToolkitHarness(const ToolkitHarness&) = delete;
  ToolkitHarness& operator=(const ToolkitHarness&) = delete;

  // Runs `root` as the application and draws the first frame, at the current time.
  void Run(tk::WidgetPtr root);
  tk::Pipeline& pipeline() { return *pipeline_; }
  tk::RenderObject* root() { return pipeline_->root_render_object(); }

  // Moves the clock on by `ms`, running what the schedule has due on the way, at its time.
  void Pump(double ms);
  // Runs a frame stamped `timestamp` now, without moving the clock: for benchmarks that replay chosen
  // frames.
  void DrawFrameAt(engine::Micros timestamp) { scheduler_.RunFrame(timestamp); }
  engine::Micros now() const { return now_; }

  // Resizes the view; the next frame (requested here) shows it.
  void SetView(engine::Size view, double device_pixel_ratio);
  void SetBottomInset(double inset);
  // The desktop's interface font family changes (WM_FONTCHANGE reached the engine); the next frame
  // (requested here) shows it.
  void ChangeFonts(std::string family);
  // The desktop asks for interfaces without movement, or no longer; the next frame (requested here) shows it.
  void SetReducedMotion(bool reduced);

  int frames_drawn() const { return frames_drawn_; }
  // The last frame drawn, device pixels.
  const engine::Image& last_frame() const { return *last_image_; }
  bool close_requested() const { return close_requested_; }
  // Every pointer shape the tree wished for, in order.
  const std::vector<engine::PointerShape>& pointer_shapes() const { return pointer_shapes_; }

  // Input, delivered at once as the engine would deliver it; positions in logical pixels.
  void Send(const engine::InputEvent& event);
  void PointerMove(double x, double y);
  void PointerDown(double x, double y);
  void PointerUp(double x, double y);
  void Tap(double x, double y);
  void Wheel(double x, double y, double dy);
  void KeyDown(int key, bool shift = false);
  void KeyUp(int key, bool shift = false);
  void PressKey(int key, bool shift = false);  // down, then up
  // The view gets the keyboard (the window's focus), or loses it.
  void SetKeyboard(bool has_keyboard);
  void Back();

  // engine::Runtime
  engine::Micros Now() const override { return now_; }
  void Post(std::function<void()> task) override { scheduler_.Post(std::move(task)); }
  engine::BinaryMessenger& Messenger() override { return *messenger_; }
  void SetClient(std::unique_ptr<engine::FrameClient> client) override;
  void RequestFrame() override { scheduler_.RequestFrame(); }
  int AddFrameCallback(std::function<void(engine::Micros)> callback) override {
    return scheduler_.AddFrameCallback(std::move(callback));
  }
  void RemoveFrameCallback(int id) override { scheduler_.RemoveFrameCallback(id); }
  double ViewWidth() const override { return view_.width; }
  double ViewHeight() const override { return view_.height; }
  double DevicePixelRatio() const override { return device_pixel_ratio_; }
  double BottomInset() const override { return bottom_inset_; }
  const std::string& AssetFolder() const override { return asset_folder_; }
  const std::string& InterfaceFontFamily() const override { return interface_family_; }
  int FontChanges() const override { return font_changes_; }
  bool ReducedMotion() const override { return reduced_motion_; }
  void RequestClose() override { close_requested_ = true; }
  void SetPointerShape(engine::PointerShape shape) override { pointer_shapes_.push_back(shape); }
  int StartTimer(engine::Micros delay, engine::Micros period, std::function<void()> task) override {
    return scheduler_.AddTimer(delay, period, std::move(task));
  }
  void CancelTimer(int id) override { scheduler_.CancelTimer(id); }

 private:
  void DrawFrame();

  engine::Size view_;
  double device_pixel_ratio_;
  double bottom_inset_ = 0;
  std::string asset_folder_;
  std::string interface_family_;
  int font_changes_ = 0;
  bool reduced_motion_ = false;
  engine::Micros now_ = 0;
  engine::Scheduler scheduler_;
  std::unique_ptr<engine::BinaryMessenger> silent_;
  engine::BinaryMessenger* messenger_;
  std::unique_ptr<engine::FrameClient> client_;
  tk::Pipeline* pipeline_ = nullptr;
  std::optional<engine::Image> last_image_;
  int frames_drawn_ = 0;
  bool close_requested_ = false;
  std::vector<engine::PointerShape> pointer_shapes_;
};

}  // namespace test_support
