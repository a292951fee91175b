#include "engine_core.h"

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
#include "win32/utf8.h"

namespace engine {
namespace {

thread_local Runtime* current_runtime = nullptr;

// A path relative to the executable's folder; relative to the current folder when that is unknown.
std::wstring Resolve(const std::wstring& relative) {
  const std::wstring folder = win32::ExecutableFolder();
  if (folder.empty()) return relative;
  return folder + kPathSeparator + relative;
}

// UTF-8 on every platform, whatever the narrow code page is.
std::filesystem::path PathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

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
  return win32::WideToUtf8(std::wstring_view(font.lfFaceName, std::wcslen(font.lfFaceName)));
}

}  // namespace

Runtime& Runtime::Current() { return *current_runtime; }

const std::string& Runtime::InterfaceFontFamily() const {
  static const std::string none;
  return none;
}

void Runtime::SetCurrent(Runtime* runtime) { current_runtime = runtime; }

Runtime::Runtime() = default;
Runtime::~Runtime() = default;

const Fonts& Runtime::TextFonts() {
  const std::string& family = InterfaceFontFamily();
  if (fonts_ && family == fonts_family_ && FontChanges() == fonts_changes_) return *fonts_;
  // The engine checked the asset folder's fonts before the UI layer ran; should they fail now, the fonts
  // in use stay.
  std::optional<Fonts> loaded = LoadFonts(PathOf(AssetFolder()), family);
  if (!loaded && !fonts_) {
    Fail("no usable font in " + AssetFolder() + "/fonts");
    std::abort();
  }
  if (loaded) fonts_ = std::make_unique<Fonts>(std::move(*loaded));
  fonts_family_ = family;
  fonts_changes_ = FontChanges();
  return *fonts_;
}

std::unique_ptr<EngineCore> EngineCore::Start(const EngineProject& project, Platform& platform, ViewWindow& window,
                                              int width, int height, UINT dpi) {
  const std::string assets = win32::WideToUtf8(Resolve(project.asset_folder));
  std::error_code error;
  if (!std::filesystem::is_directory(PathOf(assets), error)) {
    Fail("asset folder not found: " + assets);
    return nullptr;
  }
  // Without a font no text can be drawn: better no start than a UI layer that dies at its first text.
  if (!LoadFonts(assets)) {
    Fail("no usable font in " + assets + "/fonts");
    return nullptr;
  }
  const std::wstring library_file = Resolve(project.ui_library);
  const std::string library_path = win32::WideToUtf8(library_file);
  std::string why;
  win32::Module library = platform.LoadModule(library_file, why);
  if (!library) {
    Fail("cannot load the UI layer " + library_path + ": " + why);
    return nullptr;
  }
  const std::string entry_name = project.entry_point.empty() ? kDefaultEntryPoint : project.entry_point;
  const auto entry = library.Find<EntryPoint>(entry_name.c_str());
  if (!entry) {
    Fail("the UI layer " + library_path + " has no entry " + entry_name);
    return nullptr;
  }
  std::unique_ptr<EngineCore> core(new EngineCore(std::move(library), assets, platform, window, width, height, dpi));
  // Queued before the thread starts, so the entry runs before anything the host sends meanwhile.
  core->loop_.schedule().SetFrameHandler([core = core.get()](Micros timestamp) { core->OnFrame(timestamp); });
  core->loop_.Post([entry, arguments = project.arguments] {
    std::vector<const char*> values;
    values.reserve(arguments.size());
    for (const auto& argument : arguments) values.push_back(argument.c_str());
    const EntryArguments entry_arguments{static_cast<int>(values.size()), values.data()};
    entry(&entry_arguments);
  });
  core->thread_ = std::thread(&EngineCore::RunThread, core.get());
  return core;
}

EngineCore::EngineCore(win32::Module library, std::string asset_folder, Platform& platform, ViewWindow& window,
                       int width, int height, UINT dpi)
    : library_(std::move(library)),
      asset_folder_(std::move(asset_folder)),
      platform_(platform),
      main_(std::make_shared<MainThreadSide>()),
      loop_(platform),
      host_end_([this](std::function<void()> task) { PostToMain(std::move(task)); }),
      ui_end_([this](std::function<void()> task) { loop_.Post(std::move(task)); }),
      width_(width),
      height_(height),
      ratio_(dpi / 96.0),
      interface_family_(DesktopFontFamily()),
      reduced_motion_(platform.ReducedMotion()) {
  main_->window = &window;
  host_end_.Connect(&ui_end_);
  ui_end_.Connect(&host_end_);
  if (platform_.IsLockstep()) seat_ = platform_.JoinLockstep(loop_);
}

EngineCore::~EngineCore() {
  seat_.reset();
  loop_.Quit();
  if (thread_.joinable()) thread_.join();
  main_->Close();
  host_end_.Clear();
}

void EngineCore::RunThread() {
  current_runtime = this;
  loop_.Run();
  // The UI layer is disposed here, on its own thread, before its library is unloaded.
  client_.reset();
  loop_.schedule().Clear();
  ui_end_.Clear();
  current_runtime = nullptr;
}

void MainThreadSide::Add(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (!closed_) tasks_.push_back(std::move(task));
}

void MainThreadSide::RunTasks() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (closed_ || tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

void MainThreadSide::Close() {
  std::deque<std::function<void()>> left;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    left.swap(tasks_);
  }
}

// One wake per task, in order; a wake finds its task already run by an earlier one or the side closed.
void EngineCore::PostToMain(std::function<void()> task) {
  main_->Add(std::move(task));
  platform_.PostToMainThread([main = main_] { main->RunTasks(); });
}

void EngineCore::ForceRedraw() {
  loop_.Post([this] { Invalidate(); });
}

void EngineCore::SetVisible(bool visible) {
  loop_.Post([this, visible] {
    visible_ = visible;
    if (visible) {
      Invalidate();
      return;
    }
    // A frame still on its way to the view goes when the view drops it.
    frame_images_.clear();
    platform_.ReleaseFreeMemory();
  });
}

void EngineCore::ReloadFonts() {
  loop_.Post([this, family = DesktopFontFamily()]() mutable {
    interface_family_ = std::move(family);
    ++font_changes_;
    Invalidate();
  });
}

// The tree reads the setting with every frame; one is enough to show a change.
void EngineCore::ReadDesktopSettings() {
  loop_.Post([this, reduced = platform_.ReducedMotion()] {
    if (reduced == reduced_motion_) return;
    reduced_motion_ = reduced;
    loop_.schedule().RequestFrame();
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
  ui_end_.SetTap([observer = std::move(observer)](const std::string& channel, const std::vector<uint8_t>& message) {
    observer(false, channel, message);
  });
}

void EngineCore::StartSemantics() {
  loop_.Post([this] {
    semantics_wanted_ = true;
    AttachSemantics();
  });
}

void EngineCore::ActOnSemantics(SemanticsAction action, tk::SemanticsId id) {
  loop_.Post([this, action, id] {
    tk::SemanticsTree* tree = client_ && semantics_wanted_ ? client_->StartSemantics() : nullptr;
    if (!tree) return;
    if (action == SemanticsAction::kPress) {
      tree->Press(id);
    } else {
      tree->Focus(id);
    }
  });
}

void EngineCore::AttachSemantics() {
  tk::SemanticsTree* tree = client_ ? client_->StartSemantics() : nullptr;
  if (!tree) return;
  tree->SetObserver(&semantics_feed_);
  semantics_feed_.Restart(*tree);
  SendSemantics();
}

// In order with the frames: the mirror hears of a frame no later than the view shows it.
void EngineCore::SendSemantics() {
  tk::SemanticsTree* tree = client_ && semantics_wanted_ ? client_->StartSemantics() : nullptr;
  SemanticsBatch batch;
  if (!tree || !semantics_feed_.Take(*tree, batch)) return;
  PostToMain([main = main_.get(), batch = std::move(batch)]() mutable {
    if (SemanticsMirror* mirror = main->window->semantics()) mirror->Apply(std::move(batch));
  });
}

void EngineCore::Invalidate() {
  if (!client_) return;
  client_->Invalidate();
  loop_.schedule().RequestFrame();
}

Micros EngineCore::Now() const { return platform_.Now(); }

void EngineCore::SetClient(std::unique_ptr<FrameClient> client) {
  client_ = std::move(client);
  if (semantics_wanted_) AttachSemantics();
  Invalidate();
}

int EngineCore::AddFrameCallback(std::function<void(Micros)> callback) {
  return loop_.schedule().AddFrameCallback(std::move(callback));
}

void EngineCore::RemoveFrameCallback(int id) { loop_.schedule().RemoveFrameCallback(id); }

int EngineCore::StartTimer(Micros delay, Micros period, std::function<void()> task) {
  return loop_.schedule().AddTimer(delay, period, std::move(task));
}

void EngineCore::CancelTimer(int id) { loop_.schedule().CancelTimer(id); }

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

// After the frame's callbacks.
void EngineCore::OnFrame(Micros) {
  if (!visible_ || !client_ || width_ <= 0 || height_ <= 0 || !client_->PrepareFrame(ViewWidth(), ViewHeight())) {
    return;
  }
  // One frame on its way to the view at a time. While the main thread is busy (a web view being made),
  // frames would pile up in its queue, each in a window-sized image the pool then keeps for good.
  if (main_->frame_in_flight.exchange(true)) {
    loop_.schedule().RequestFrame();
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
  SendSemantics();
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
