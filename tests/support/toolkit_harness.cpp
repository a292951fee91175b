#include "support/toolkit_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/canvas.h"
#include "toolkit/text.h"

namespace test_support {
namespace {

// The engine's 60 Hz grid.
engine::Micros VsyncAt(std::int64_t tick) { return tick * 1'000'000 / 60; }

engine::Micros NextVsync(engine::Micros now, engine::Micros last_frame) {
  std::int64_t tick = now <= 0 ? 0 : (now * 60 + 999'999) / 1'000'000;
  while (VsyncAt(tick) < now || VsyncAt(tick) <= last_frame) ++tick;
  return VsyncAt(tick);
}

// Nothing listens on any channel: every message gets the empty reply.
class SilentMessenger final : public engine::BinaryMessenger {
 public:
  void Send(const std::string&, std::vector<uint8_t>, Reply on_reply) override {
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

ToolkitHarness::ToolkitHarness(engine::Size view, double device_pixel_ratio)
    : view_(view),
      device_pixel_ratio_(device_pixel_ratio),
      asset_folder_(QT_ASSET_DIR),
      messenger_(std::make_unique<SilentMessenger>()) {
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
  Pump(0);
}

engine::BinaryMessenger& ToolkitHarness::Messenger() { return *messenger_; }

void ToolkitHarness::SetClient(std::unique_ptr<engine::FrameClient> client) {
  client_ = std::move(client);
  pipeline_ = dynamic_cast<tk::Pipeline*>(client_.get());
  client_->Invalidate();
  RequestFrame();
}

void ToolkitHarness::RequestFrame() {
  if (!frame_due_) frame_due_ = NextVsync(now_, last_frame_time_);
}

int ToolkitHarness::AddFrameCallback(std::function<void(engine::Micros)> callback) {
  const int id = next_frame_callback_++;
  frame_callbacks_.emplace(id, std::move(callback));
  return id;
}

int ToolkitHarness::StartTimer(engine::Micros delay, engine::Micros period, std::function<void()> task) {
  const int id = next_timer_id_++;
  timers_.emplace(id, PendingTimer{now_ + std::max<engine::Micros>(delay, 0), period, std::move(task)});
  return id;
}

void ToolkitHarness::Pump(double ms) {
  const engine::Micros until = now_ + static_cast<engine::Micros>(std::llround(ms * 1000));
  while (RunTasks() || RunDueTimer(until) || RunDueFrame(until)) {
  }
  now_ = until;
}

bool ToolkitHarness::RunTasks() {
  if (tasks_.empty()) return false;
  std::vector<std::function<void()>> batch;
  batch.swap(tasks_);
  for (auto& task : batch) task();
  return true;
}

// The earliest timer due by `until`, unless a frame comes before it.
bool ToolkitHarness::RunDueTimer(engine::Micros until) {
  auto due = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->second.due <= until && (due == timers_.end() || it->second.due < due->second.due)) due = it;
  }
  if (due == timers_.end() || (frame_due_ && *frame_due_ < due->second.due)) return false;
  now_ = std::max(now_, due->second.due);
  std::function<void()> task;
  if (due->second.period > 0) {
    task = due->second.task;
    due->second.due += due->second.period;
  } else {
    task = std::move(due->second.task);
    timers_.erase(due);
  }
  task();
  return true;
}

bool ToolkitHarness::RunDueFrame(engine::Micros until) {
  if (!frame_due_ || *frame_due_ > until) return false;
  const engine::Micros timestamp = *frame_due_;
  frame_due_.reset();
  now_ = std::max(now_, timestamp);
  last_frame_time_ = timestamp;
  DrawFrame(timestamp);
  return true;
}

void ToolkitHarness::DrawFrame(engine::Micros timestamp) {
  // Callbacks may add or remove callbacks, their own included.
  std::vector<int> ids;
  for (const auto& [id, callback] : frame_callbacks_) ids.push_back(id);
  for (int id : ids) {
    auto callback = frame_callbacks_.find(id);
    if (callback != frame_callbacks_.end()) callback->second(timestamp);
  }
  if (!client_ || !client_->NeedsPaint()) return;
  const int width = static_cast<int>(std::lround(view_.width * device_pixel_ratio_));
  const int height = static_cast<int>(std::lround(view_.height * device_pixel_ratio_));
  // One image for every frame of a size: a fresh one each frame would measure the allocator too.
  if (!last_image_ || last_image_->Width() != width || last_image_->Height() != height) {
    last_image_ = engine::Image::Create(width, height);
    ASSERT_TRUE(last_image_) << "cannot draw a frame of " << view_.width << "x" << view_.height;
  }
  engine::Canvas canvas(*last_image_, device_pixel_ratio_);
  canvas.Clear(engine::Color{});
  client_->Paint(canvas, view_.width, view_.height);
  ++frames_drawn_;
}

void ToolkitHarness::SetView(engine::Size view, double device_pixel_ratio) {
  view_ = view;
  device_pixel_ratio_ = device_pixel_ratio;
  if (client_) client_->Invalidate();
  RequestFrame();
}

void ToolkitHarness::ChangeFonts(std::string family) {
  interface_family_ = std::move(family);
  ++font_changes_;
  if (client_) client_->Invalidate();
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
  PointerDown(x, y);
  PointerUp(x, y);
}

void ToolkitHarness::Wheel(double x, double y, double dy) {
  engine::InputEvent event = PointerEvent(engine::InputEvent::Kind::kWheel, x, y);
  event.wheel_dy = dy;
  Send(event);
}

void ToolkitHarness::PressKey(int key) {
  engine::InputEvent event;
  event.kind = engine::InputEvent::Kind::kKeyDown;
  event.key = key;
  Send(event);
  event.kind = engine::InputEvent::Kind::kKeyUp;
  Send(event);
}

void ToolkitHarness::Back() {
  engine::InputEvent event;
  event.kind = engine::InputEvent::Kind::kBack;
  Send(event);
}

}  // namespace test_support
