// The running engine: the UI layer's library, its UI thread and loop, both ends of the channels, the
// view's metrics and the frame pipeline from the UI thread to the view window.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "channel_end.h"
#include "engine/engine.h"
#include "engine/runtime.h"
#include "engine/semantics_mirror.h"
#include "platform.h"
#include "ui_loop.h"
#include "win32/module.h"

namespace engine {

class Image;

// The engine's side of the main thread. Its tasks wait here, not in the platform's queue: they may hold
// code of the UI layer's library, so they must go before the library does, while the platform's queue
// lives on until the process ends. What the platform holds is only this, harmless once closed.
struct MainThreadSide {
  // Any thread.
  void Add(std::function<void()> task);
  // Main thread.
  void RunTasks();
  // Main thread, once the UI thread has ended: drops what is left; nothing runs from now on.
  void Close();

  ViewWindow* window = nullptr;
  std::function<void()> next_frame;
  // Set by the UI thread when it posts a frame, cleared by the main thread when it takes it.
  std::atomic<bool> frame_in_flight{false};

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool closed_ = false;
};

class EngineCore final : public Runtime {
 public:
  // Loads the UI layer and starts its thread; null, with one line on standard error, when it cannot.
  static std::unique_ptr<EngineCore> Start(const EngineProject& project, Platform& platform, ViewWindow& window,
                                           int width, int height, UINT dpi);
  ~EngineCore();

  // Main thread.
  BinaryMessenger& HostMessenger() { return host_end_; }
  void SetNextFrameCallback(std::function<void()> callback) { main_->next_frame = std::move(callback); }
  void ForceRedraw();
  void ReloadFonts();
  // The desktop's settings changed: its motion setting is read again.
  void ReadDesktopSettings();
  void Resize(int width, int height, UINT dpi);
  // Hidden, the view draws nothing and the engine keeps no frames; shown again, it draws afresh.
  void SetVisible(bool visible);
  void DeliverInput(InputEvent event);
  void SetTrafficObserver(Engine::TrafficObserver observer);
  // From now on the view window's mirror hears of the semantics tree: everything it shows at once, then
  // what each painted frame changes.
  void StartSemantics();
  void ActOnSemantics(SemanticsAction action, tk::SemanticsId id);

  // Runtime, UI thread.
  Micros Now() const override;
  void Post(std::function<void()> task) override { loop_.Post(std::move(task)); }
  BinaryMessenger& Messenger() override { return ui_end_; }
  void SetClient(std::unique_ptr<FrameClient> client) override;
  void RequestFrame() override { loop_.schedule().RequestFrame(); }
  int AddFrameCallback(std::function<void(Micros)> callback) override;
  void RemoveFrameCallback(int id) override;
  double ViewWidth() const override { return width_ / ratio_; }
  double ViewHeight() const override { return height_ / ratio_; }
  double DevicePixelRatio() const override { return ratio_; }
  double BottomInset() const override { return 0; }
  const std::string& AssetFolder() const override { return asset_folder_; }
  const std::string& InterfaceFontFamily() const override { return interface_family_; }
  int FontChanges() const override { return font_changes_; }
  bool ReducedMotion() const override { return reduced_motion_; }
  void RequestClose() override;
  void SetPointerShape(PointerShape shape) override;
  int StartTimer(Micros delay, Micros period, std::function<void()> task) override;
  void CancelTimer(int id) override;

 private:
  EngineCore(win32::Module library, std::string asset_folder, Platform& platform, ViewWindow& window, int width,
             int height, UINT dpi);
  void PostToMain(std::function<void()> task);
  void RunThread();
  std::shared_ptr<Image> FrameImage();
  void OnFrame(Micros timestamp);
  void Invalidate();
  // UI thread: the client's tree, told to the feed from the start.
  void AttachSemantics();
  void SendSemantics();

  // Declared first, destroyed last: code of the library runs until everything below is gone.
  win32::Module library_;
  std::string asset_folder_;
  Platform& platform_;
  std::shared_ptr<MainThreadSide> main_;
  UiLoop loop_;
  std::unique_ptr<LockstepSeat> seat_;
  ChannelEnd host_end_;
  ChannelEnd ui_end_;

  // UI thread.
  std::unique_ptr<FrameClient> client_;
  int width_;
  int height_;
  double ratio_;
  bool visible_ = true;
  std::vector<std::shared_ptr<Image>> frame_images_;
  std::string interface_family_;
  int font_changes_ = 0;
  bool reduced_motion_;
  bool semantics_wanted_ = false;
  // Outlives the client, whose tree holds it.
  SemanticsFeed semantics_feed_;

  std::thread thread_;
};

}  // namespace engine
