#include "engine/engine.h"

#include <cstdio>
#include <iostream>

#include "engine_core.h"
#include "platform.h"
#include "view_window.h"

namespace engine {

EngineProject::EngineProject(const std::wstring& data_folder)
    : asset_folder(data_folder + kPathSeparator + L"assets"),
      icu_data_file(data_folder + kPathSeparator + L"icudtl.dat"),
      ui_library(data_folder + kPathSeparator + Platform::Native().LibraryFileName(L"app")) {}

BinaryMessenger* Engine::messenger() { return &core_.HostMessenger(); }

void Engine::SetNextFrameCallback(std::function<void()> callback) { core_.SetNextFrameCallback(std::move(callback)); }

void Engine::ReloadSystemFonts() { core_.ReloadFonts(); }

void Engine::SetTrafficObserver(TrafficObserver observer) { core_.SetTrafficObserver(std::move(observer)); }

HWND EngineView::GetNativeWindow() const { return window_.handle(); }

std::shared_ptr<const Image> EngineView::LastFrame() const { return window_.frame(); }

int EngineView::PresentedFrames() const { return window_.presented_frames(); }

UINT EngineView::PresentedDpi() const { return window_.presented_dpi(); }

EngineViewController::EngineViewController(int width, int height, const EngineProject& project) {
  Platform& platform = Platform::Native();
  window_ = std::make_unique<ViewWindow>(width, height, platform);
  if (!window_->handle()) {
    std::fprintf(stderr, "engine: cannot create the view window\n");
    window_.reset();
    return;
  }
  core_ = EngineCore::Start(project, platform, *window_, width, height, GetDpiForWindow(window_->handle()));
  if (!core_) {
    window_.reset();
    return;
  }
  window_->SetEngine(core_.get());
  engine_ = std::make_unique<Engine>(*core_);
  view_ = std::make_unique<EngineView>(*window_);
}

// The engine goes first: its tasks for the main thread stop touching the window once it is gone.
EngineViewController::~EngineViewController() {
  view_.reset();
  engine_.reset();
  if (window_) window_->SetEngine(nullptr);
  core_.reset();
  window_.reset();
}

// The view may have moved to another monitor without a size change (placed in the host's window).
void EngineViewController::ForceRedraw() {
  if (!core_) return;
  window_->SyncMetrics();
  core_->ForceRedraw();
}

std::optional<LRESULT> EngineViewController::HandleTopLevelWindowProc(HWND, UINT message, WPARAM, LPARAM) {
  // The new scale goes with the new size of the resize that follows, in one step; if the size stays,
  // it goes alone once the message is handled.
  if (message == WM_DPICHANGED && window_ && core_) window_->SyncMetricsLater();
  if (message == WM_SETTINGCHANGE && core_) core_->ReadDesktopSettings();
  return std::nullopt;
}

UINT GetDpiForMonitor(HMONITOR monitor) { return Platform::Native().MonitorDpi(monitor); }

void ResyncOutputStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::cout.clear();
  std::cerr.clear();
  std::ios::sync_with_stdio(true);
}

}  // namespace engine
