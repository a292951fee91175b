/*
 * Drives a widget tree on virtual time: the scheduler reads a clock that moves only inside Pump,
 * and its frame handler paints into an image in memory. Setters change what the tree can read from
 * the runtime and request a frame, which is drawn when the test next pumps. Input takes the other
 * path and reaches the client immediately, without waiting for a frame. A client must be set,
 * through Run or SetClient, before anything is drawn or input has an effect.
 */
#include "support/toolkit_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/canvas.h"
#include "toolkit/text.h"

namespace test_support {
namespace {

// Nothing listens on any channel: every message gets the empty reply.
class SilentMessenger final : public engine::BinaryMessenger {
 public:
  void Send(const std::string&, std::vector<uint8_t>, Reply on_reply) override {
    // The reply runs inside Send, before it returns, so callers see no delay in virtual time.
    if (on_reply) on_reply({});
  }
  void SetHandler(const std::string&, Handler) override {}
};

engine::InputEvent PointerEvent(engine::InputEvent::Kind kind, double x, double y) {
  engine::InputEvent event;
  event.kind = kind;
  event.x = x;
  event.y = y;
  return event;
}

}  // namespace

// The scheduler's clock is a lambda over now_, so the two cannot drift apart. The silent messenger
// exists only when the caller gave none, and is created before the pointer that may refer to it.
ToolkitHarness::ToolkitHarness(engine::Size view, double device_pixel_ratio, engine::BinaryMessenger* messenger)
    : view_(view),
      device_pixel_ratio_(device_pixel_ratio),
      asset_folder_(QT_ASSET_DIR),
      scheduler_([this] { return now_; }),
      silent_(messenger ? nullptr : std::make_unique<SilentMessenger>()),
      messenger_(messenger ? messenger : silent_.get()) {
  scheduler_.SetFrameHandler([this](engine::Micros) { DrawFrame(); });
  engine::Runtime::SetCurrent(this);
  tk::DefaultFonts();
}

ToolkitHarness::~ToolkitHarness() {
  // The tree's states cancel their timers and clocks through this runtime as they go.
  client_.reset();
  engine::Runtime::SetCurrent(nullptr);
}

void ToolkitHarness::Run(tk::WidgetPtr root) {
  SetClient(std::make_unique<tk::Pipeline>(std::move(root)));
  // Advances by nothing, which still runs the frame that SetClient has just requested.
  Pump(0);
}

void ToolkitHarness::SetClient(std::unique_ptr<engine::FrameClient> client) {
  client_ = std::move(client);
  // Null when the client is not a Pipeline; pipeline() and root() may be used only when it is one.
  pipeline_ = dynamic_cast<tk::Pipeline*>(client_.get());
  client_->Invalidate();
  RequestFrame();
}

void ToolkitHarness::Pump(double ms) {
  // Milliseconds are rounded to whole microseconds: 16.6667 becomes 16667.
  const engine::Micros until = now_ + static_cast<engine::Micros>(std::llround(ms * 1000));
  // The scheduler moves the clock through this callback, so tasks run on the way read the time
  // they were due, not the end of the pump.
  scheduler_.RunUntil(until, [this](engine::Micros now) { now_ = now; });
}

void ToolkitHarness::DrawFrame() {
  // When the client declines the frame, the last image and the frame count stay as they were.
  if (!client_ || !client_->PrepareFrame(view_.width, view_.height)) return;
  // Layout uses logical pixels and the image device pixels: 400x300 at a ratio of 1.5 gives
  // 600x450.
  const int width = static_cast<int>(std::lround(view_.width * device_pixel_ratio_));
  const int height = static_cast<int>(std::lround(view_.height * device_pixel_ratio_));
  // One image for every frame of a size: a fresh one each frame would measure the allocator too.
  if (!last_image_ || last_image_->Width() != width || last_image_->Height() != height) {
    last_image_ = engine::Image::Create(width, height);
    // A failed assertion returns from this function, so no canvas is made on a missing image.
    ASSERT_TRUE(last_image_) << "cannot draw a frame of " << view_.width << "x" << view_.height;
  }
  engine::Canvas canvas(*last_image_, device_pixel_ratio_);
  // The image is reused and still holds the previous frame, which would show through wherever the
  // tree paints nothing.
  canvas.Clear(engine::Color{});
  client_->Paint(canvas, view_.width, view_.height);
  ++frames_drawn_;
}

void ToolkitHarness::SetView(engine::Size view, double device_pixel_ratio) {
  view_ = view;
  device_pixel_ratio_ = device_pixel_ratio;
  // A test may set the view before Run, when there is no client to invalidate; SetClient
  // invalidates the new one itself.
  if (client_) client_->Invalidate();
  RequestFrame();
}

void ToolkitHarness::ChangeFonts(std::string family) {
  interface_family_ = std::move(family);
  ++font_changes_;
  if (client_) client_->Invalidate();
  RequestFrame();
}

void ToolkitHarness::SetReducedMotion(bool reduced) {
  reduced_motion_ = reduced;
  // Unlike the view, font and inset setters, this one leaves the client's state valid and only
  // asks for a frame.
  RequestFrame();
}

void ToolkitHarness::SetBottomInset(double inset) {
  bottom_inset_ = inset;
  if (client_) client_->Invalidate();
  RequestFrame();
}

void ToolkitHarness::Send(const engine::InputEvent& event) {
  if (client_) client_->HandleInput(event);
}

void ToolkitHarness::PointerMove(double x, double y) {
  Send(PointerEvent(engine::InputEvent::Kind::kPointerMove, x, y));
}

void ToolkitHarness::PointerDown(double x, double y) {
  Send(PointerEvent(engine::InputEvent::Kind::kPointerDown, x, y));
}

void ToolkitHarness::PointerUp(double x, double y) { Send(PointerEvent(engine::InputEvent::Kind::kPointerUp, x, y)); }

void ToolkitHarness::Tap(double x, double y) {
  // Both events fall in the same virtual instant, with no move before them; a longer press needs a
  // Pump between PointerDown and PointerUp.
  PointerDown(x, y);
  PointerUp(x, y);
}

void ToolkitHarness::Wheel(double x, double y, double dy) {
  engine::InputEvent event = PointerEvent(engine::InputEvent::Kind::kWheel, x, y);
  event.wheel_dy = dy;
  Send(event);
}

void ToolkitHarness::KeyDown(int key, bool shift) {
  Send({.kind = engine::InputEvent::Kind::kKeyDown, .key = key, .shift = shift});
}

void ToolkitHarness::KeyUp(int key, bool shift) {
  Send({.kind = engine::InputEvent::Kind::kKeyUp, .key = key, .shift = shift});
}

void ToolkitHarness::PressKey(int key, bool shift) {
  KeyDown(key, shift);
  KeyUp(key, shift);
}

void ToolkitHarness::SetKeyboard(bool has_keyboard) {
  Send({.kind = has_keyboard ? engine::InputEvent::Kind::kFocusIn : engine::InputEvent::Kind::kFocusOut});
}

void ToolkitHarness::Back() {
  engine::InputEvent event;
  event.kind = engine::InputEvent::Kind::kBack;
  Send(event);
}

}  // namespace test_support
