// The engine on Windows: the system's monotonic clock, a message-only window through which other threads
// hand tasks to the main thread, and view windows that copy their newest frame to the screen with GDI.
// The system's headers come first, through the seam's.
#include "platform.h"

#include <commctrl.h>
#include <shellscalingapi.h>

#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "engine/image.h"
#include "win32/utf8.h"

namespace engine {
namespace {

constexpr wchar_t kTaskWindowClass[] = L"QUENLORE_MOTEUR_TACHES";
constexpr UINT kRunTasksMessage = WM_APP + 1;
constexpr UINT_PTR kFrameSubclass = 1;

// Time is real: there is no lockstep clock to sit at.
class NoSeat final : public LockstepSeat {};

// The system's text for an error code, in the user's language, and the code itself.
std::string SystemReason(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring message(text ? text : L"", text ? length : 0);
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
    message.pop_back();
  }
  const std::string number = "error " + std::to_string(code);
  return message.empty() ? number : win32::WideToUtf8(message) + " (" + number + ")";
}

class WindowsPlatform final : public Platform {
 public:
  // On the main thread: the engine's first use is there, and the task window belongs to its creator.
  WindowsPlatform() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &WindowsPlatform::TaskProcedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kTaskWindowClass;
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), this);
    std::lock_guard lock(mutex_);
    task_window_ = window;
  }

  ~WindowsPlatform() override {
    HWND window = nullptr;
    {
      std::lock_guard lock(mutex_);
      window = task_window_;
    }
    if (!window) return;
    // The window may outlive this object if it cannot be destroyed from here: it must not reach it.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    Forget();
  }

  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  Micros Now() const override {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
  }

  bool IsLockstep() const override { return false; }

  std::unique_ptr<LockstepSeat> JoinLockstep(LockstepParticipant&) override { return std::make_unique<NoSeat>(); }

  // One wake message at a time: the tasks queued meanwhile all run when it arrives.
  void PostToMainThread(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (!task_window_) return;
    tasks_.push_back(std::move(task));
    if (!wake_posted_) wake_posted_ = PostMessageW(task_window_, kRunTasksMessage, 0, 0) != FALSE;
  }

  void PublishFrame(HWND view, std::shared_ptr<const Image> frame) override {
    if (!frame) {
      if (frames_.erase(view) > 0) RemoveWindowSubclass(view, &WindowsPlatform::FrameProcedure, kFrameSubclass);
      InvalidateRect(view, nullptr, TRUE);
      return;
    }
    if (!frames_.contains(view) &&
        !SetWindowSubclass(view, &WindowsPlatform::FrameProcedure, kFrameSubclass, reinterpret_cast<DWORD_PTR>(this))) {
      return;
    }
    frames_[view] = std::move(frame);
  }

  // Windows' "Show animations in Windows" setting; when it cannot be read, motion is what users get.
  bool ReducedMotion() const override {
    BOOL animation = TRUE;
    return SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animation, 0) && !animation;
  }

  UINT MonitorDpi(HMONITOR monitor) const override {
    UINT x = 0;
    UINT y = 0;
    if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) || x == 0) return USER_DEFAULT_SCREEN_DPI;
    return x;
  }

  std::wstring LibraryFileName(std::wstring_view stem) const override { return std::wstring(stem) + L".dll"; }

  // The library's own dependencies are looked for beside it first, as they ship.
  win32::Module LoadModule(const std::wstring& path, std::string& why) const override {
    HMODULE handle = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!handle) why = SystemReason(GetLastError());
    return win32::Module(handle);
  }

 private:
  static LRESULT CALLBACK TaskProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<WindowsPlatform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message == kRunTasksMessage) {
      self->RunTasks();
      return 0;
    }
    // The window also goes when its thread ends.
    if (self && message == WM_NCDESTROY) self->Forget();
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

  static LRESULT CALLBACK FrameProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                         DWORD_PTR data) {
    auto* self = reinterpret_cast<WindowsPlatform*>(data);
    switch (message) {
      case WM_ERASEBKGND:
        // The frame covers the view: erasing first would flash.
        return 1;
      case WM_PAINT:
        self->Paint(hwnd);
        return 0;
      case WM_NCDESTROY:
        self->frames_.erase(hwnd);
        RemoveWindowSubclass(hwnd, &WindowsPlatform::FrameProcedure, id);
        break;
      default:
        break;
    }
    return DefSubclassProc(hwnd, message, wparam, lparam);
  }

  // Tasks queued after the wake was taken bring a wake of their own.
  void RunTasks() {
    std::vector<std::function<void()>> due;
    {
      std::lock_guard lock(mutex_);
      due.swap(tasks_);
      wake_posted_ = false;
    }
    for (auto& task : due) {
      {
        std::lock_guard lock(mutex_);
        if (!task_window_) return;
      }
      task();
    }
  }

  // Nothing runs once the task window is gone; what was queued is dropped outside the lock.
  void Forget() {
    std::vector<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    task_window_ = nullptr;
    dropped.swap(tasks_);
  }

  // The frame's rows are top-down BGRA with no padding, which is a 32-bit DIB as it stands; its alpha is
  // ignored, and the colours are premultiplied over black. A client area larger than the frame (a resize
  // the next frame has not caught up with) shows black beyond it.
  void Paint(HWND view) {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(view, &paint);
    if (!dc) return;
    const auto found = frames_.find(view);
    if (found != frames_.end()) {
      const Image& frame = *found->second;
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(info.bmiHeader);
      info.bmiHeader.biWidth = frame.Width();
      info.bmiHeader.biHeight = -frame.Height();
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(frame.Width()), static_cast<DWORD>(frame.Height()), 0, 0, 0,
                        static_cast<UINT>(frame.Height()), frame.Row(0), &info, DIB_RGB_COLORS);
      ExcludeClipRect(dc, 0, 0, frame.Width(), frame.Height());
    }
    RECT client{};
    GetClientRect(view, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(view, &paint);
  }

  std::mutex mutex_;
  HWND task_window_ = nullptr;  // null once the window is gone
  std::vector<std::function<void()>> tasks_;
  bool wake_posted_ = false;
  // Main thread: the frame each view window shows.
  std::map<HWND, std::shared_ptr<const Image>> frames_;
};

}  // namespace

Platform& Platform::Native() {
  static WindowsPlatform platform;
  return platform;
}

}  // namespace engine
