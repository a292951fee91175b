#include "engine_core.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <system_error>

#include "engine/canvas.h"
#include "engine/fonts.h"
#include "engine/image.h"
#include "view_window.h"

namespace engine {
namespace {

thread_local Runtime* current_runtime = nullptr;

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
  return out;
}

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : exe.parent_path();
}

std::string Resolve(const std::wstring& relative) { return (ExecutableFolder() / Utf8(relative)).string(); }

void Fail(const std::string& line) { std::fprintf(stderr, "engine: %s\n", line.c_str()); }

// The desktop's interface font family (main thread). QUENLORE_BUNDLED_FONTS=1 keeps to the bundled font,
// for pictures that must be the same on every machine.
std::string DesktopFontFamily() {
  const char* bundled = std::getenv("QUENLORE_BUNDLED_FONTS");
  if (bundled != nullptr && std::strcmp(bundled, "1") == 0) return {};
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return {};
  const LOGFONTW& font = metrics.lfMessageFont;
  return Utf8(std::wstring(font.lfFaceName, std::wcslen(font.lfFaceName)));
}

}  // namespace

Runtime& Runtime::Current() { return *current_runtime; }

const std::string& Runtime::InterfaceFontFamily() const {
  static const std::string none;
  return none;
}

void Runtime::SetCurrent(Runtime* runtime) { current_runtime = runtime; }

std::unique_ptr<EngineCore> EngineCore::Start(const EngineProject& project, ViewWindow& window, int width,
                                              int height, UINT dpi) {
  const std::string assets = Resolve(project.asset_folder);
  std::error_code error;
  if (!std::filesystem::is_directory(assets, error)) {
    Fail("asset folder not found: " + assets);
    return nullptr;
  }
  // Without a font no text can be drawn: better no start than a UI layer that dies at its first text.
  if (!LoadFonts(assets)) {
    Fail("no usable font in " + assets + "/fonts");
    return nullptr;
  }
  const std::string library_path = Resolve(project.ui_library);
  std::string why;
  Library library = Library::Open(library_path, why);
  if (!library) {
    Fail("cannot load the UI layer " + library_path + ": " + why);
    return nullptr;
  }
  const std::string entry_name = project.entry_point.empty() ? kDefaultEntryPoint : project.entry_point;
  auto entry = reinterpret_cast<EntryPoint>(library.Symbol(entry_name.c_str()));
  if (!entry) {
    Fail("the UI layer " + library_path + " has no entry " + entry_name);
    return nullptr;
  }
  std::unique_ptr<EngineCore> core(new EngineCore(std::move(library), assets, window, width, height, dpi));
  // Queued before the thread starts, so the entry runs before anything the host sends meanwhile.
  core->loop_.SetFrameHandler([core = core.get()](Micros timestamp) { core->OnFrame(timestamp); });
  core->loop_.Post([entry, arguments = project.arguments] {
    std::vector<const char*> values;
    for (const auto& argument : arguments) values.push_back(argument.c_str());
    const EntryArguments entry_arguments{static_cast<int>(values.size()), values.data()};
    entry(&entry_arguments);
  });
  core->thread_ = std::thread(&EngineCore::RunThread, core.get());
  return core;
}

EngineCore::EngineCore(Library library, std::string asset_folder, ViewWindow& window, int width, int height,
                       UINT dpi)
    : library_(std::move(library)),
      asset_folder_(std::move(asset_folder)),
      main_(std::make_shared<MainThreadSide>()),
      host_end_([this](std::function<void()> task) { PostToMain(std::move(task)); }),
      ui_end_([this](std::function<void()> task) { loop_.Post(std::move(task)); }),
      width_(width),
      height_(height),
      ratio_(dpi / 96.0),
      interface_family_(DesktopFontFamily()) {
  main_->window = &window;
  host_end_.Connect(&ui_end_);
  ui_end_.Connect(&host_end_);
  if (win32model::IsVirtualTime()) win32model::AddParticipant(&loop_);
}

EngineCore::~EngineCore() {
  main_->alive = false;
  if (win32model::IsVirtualTime()) win32model::RemoveParticipant(&loop_);
  loop_.Quit();
  if (thread_.joinable()) thread_.join();
  host_end_.Clear();
}

void EngineCore::RunThread() {
  current_runtime = this;
  loop_.Run();
  // The UI layer is disposed here, on its own thread, before its library is unloaded.
  client_.reset();
  frame_callbacks_.clear();
  ui_end_.Clear();
  current_runtime = nullptr;
}

// Tasks for the main thread hold the shared side, never the engine, so they are harmless after it is gone.
void EngineCore::PostToMain(std::function<void()> task) {
  win32model::PostMainThreadTask([main = main_, task = std::move(task)] {
    if (main->alive) task();
  });
  win32model::WakeMainThread();
}

void EngineCore::ForceRedraw() {
  loop_.Post([this] { Invalidate(); });
}

void EngineCore::ReloadFonts() {
  loop_.Post([this, family = DesktopFontFamily()]() mutable {
    interface_family_ = std::move(family);
    ++font_changes_;
    Invalidate();
  });
}

void EngineCore::Resize(int width, int height, UINT dpi) {
  loop_.Post([this, width, height, dpi] {
    if (width == width_ && height == height_ && dpi / 96.0 == ratio_) return;
    width_ = width;
    height_ = height;
    ratio_ = dpi / 96.0;
    Invalidate();
  });
}

void EngineCore::DeliverInput(InputEvent event) {
  loop_.Post([this, event = std::move(event)] {
    if (client_) client_->HandleInput(event);
  });
}

void EngineCore::SetTrafficObserver(Engine::TrafficObserver observer) {
  if (!observer) {
    host_end_.SetTap(nullptr);
    ui_end_.SetTap(nullptr);
    return;
  }
  host_end_.SetTap([observer](const std::string& channel, const std::vector<uint8_t>& message) {
    observer(true, channel, message);
  });
  ui_end_.SetTap([observer](const std::string& channel, const std::vector<uint8_t>& message) {
    observer(false, channel, message);
  });
}

void EngineCore::Invalidate() {
  if (!client_) return;
  client_->Invalidate();
  loop_.RequestFrame();
}

Micros EngineCore::Now() const { return win32model::Now(); }

void EngineCore::SetClient(std::unique_ptr<FrameClient> client) {
  client_ = std::move(client);
  Invalidate();
}

int EngineCore::AddFrameCallback(std::function<void(Micros)> callback) {
  const int id = next_frame_callback_++;
  frame_callbacks_.emplace(id, std::move(callback));
  return id;
}

void EngineCore::RemoveFrameCallback(int id) { frame_callbacks_.erase(id); }

int EngineCore::StartTimer(Micros delay, Micros period, std::function<void()> task) {
  return loop_.AddTimer(delay, period, std::move(task));
}

void EngineCore::CancelTimer(int id) { loop_.CancelTimer(id); }

void EngineCore::RequestClose() {
  PostToMain([main = main_.get()] { main->window->RequestClose(); });
}

void EngineCore::SetPointerShape(PointerShape shape) {
  PostToMain([main = main_.get(), shape] { main->window->SetPointerShape(shape); });
}

// Frames are drawn into images the view no longer shows, so a frame costs no new memory.
std::shared_ptr<Image> EngineCore::FrameImage() {
  for (auto& image : frame_images_) {
    if (image.use_count() == 1 && image->Width() == width_ && image->Height() == height_) return image;
  }
  std::erase_if(frame_images_, [](const std::shared_ptr<Image>& image) { return image.use_count() == 1; });
  auto created = Image::Create(width_, height_);
  if (!created) return nullptr;
  frame_images_.push_back(std::make_shared<Image>(std::move(*created)));
  return frame_images_.back();
}

void EngineCore::OnFrame(Micros timestamp) {
  // Callbacks may add or remove callbacks, their own included.
  std::vector<int> ids;
  for (const auto& [id, callback] : frame_callbacks_) ids.push_back(id);
  for (int id : ids) {
    auto callback = frame_callbacks_.find(id);
    if (callback != frame_callbacks_.end()) callback->second(timestamp);
  }
  if (!client_ || !client_->NeedsPaint() || width_ <= 0 || height_ <= 0) return;
  // One frame on its way to the view at a time. While the main thread is busy (a web view being made),
  // frames would pile up in its queue, each in a window-sized image the pool then keeps for good.
  if (main_->frame_in_flight.exchange(true)) {
    loop_.RequestFrame();
    return;
  }
  std::shared_ptr<Image> image = FrameImage();
  if (!image) {
    main_->frame_in_flight = false;
    return;
  }
  {
    Canvas canvas(*image, ratio_);
    canvas.Clear(Color(0));
    client_->Paint(canvas, ViewWidth(), ViewHeight());
  }
  const UINT dpi = static_cast<UINT>(std::lround(ratio_ * 96.0));
  PostToMain([main = main_.get(), image = std::move(image), dpi]() mutable {
    main->frame_in_flight = false;
    // A frame drawn before the view's size or scale changed is never shown, not even as the first.
    if (!main->window->Present(std::move(image), dpi)) return;
    if (auto next_frame = std::move(main->next_frame)) {
      main->next_frame = nullptr;
      next_frame();
    }
  });
}

}  // namespace engine
