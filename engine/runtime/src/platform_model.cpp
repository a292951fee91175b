// The engine over the window model: the model's clock and main thread, its lockstep participants in
// virtual time, and the pixels a presenter copies from the view window.
#include <dlfcn.h>

#include "engine/image.h"
#include "heap.h"
#include "platform.h"
#include "win32/model.h"

namespace engine {
namespace {

class ModelSeat final : public LockstepSeat, private win32model::TimeParticipant {
 public:
  explicit ModelSeat(LockstepParticipant& participant) : participant_(participant) { win32model::AddParticipant(this); }
  ~ModelSeat() override { win32model::RemoveParticipant(this); }

 private:
  bool RunDue(win32model::Micros now) override { return participant_.RunDue(now); }
  std::optional<win32model::Micros> NextDue() const override { return participant_.NextDue(); }

  LockstepParticipant& participant_;
};

class ModelPlatform final : public Platform {
 public:
  Micros Now() const override { return win32model::Now(); }

  bool IsLockstep() const override { return win32model::IsVirtualTime(); }

  std::unique_ptr<LockstepSeat> JoinLockstep(LockstepParticipant& participant) override {
    return std::make_unique<ModelSeat>(participant);
  }

  void PostToMainThread(std::function<void()> task) override {
    win32model::PostMainThreadTask(std::move(task));
    win32model::WakeMainThread();
  }

  // A presenter, if any, draws the frame from the model; the frame stays alive as long as it is there.
  void PublishFrame(HWND view, std::shared_ptr<const Image> frame) override {
    std::shared_ptr<win32model::Pixels> pixels;
    if (frame) {
      pixels = std::make_shared<win32model::Pixels>();
      pixels->width = frame->Width();
      pixels->height = frame->Height();
      pixels->stride = frame->Stride();
      pixels->data = reinterpret_cast<const std::uint8_t*>(frame->Row(0));
      pixels->keeper = std::move(frame);
    }
    win32model::SetWindowPixels(view, std::move(pixels));
  }

  // The allocator keeps the pages of what the UI thread drew the opening with (cairo's layers as large as
  // the view, in a heap of that thread's own) until asked.
  void ReleaseFreeMemory() override { GiveBackFreeHeap(); }

  UINT MonitorDpi(HMONITOR monitor) const override { return win32model::DpiForMonitor(monitor); }

  bool ReducedMotion() const override { return !win32model::ClientAreaAnimation(); }

  std::wstring LibraryFileName(std::wstring_view stem) const override { return std::wstring(stem) + L".so"; }

  // The model loads libraries with dlopen: its reason is more telling than the error code LoadLibraryW
  // leaves, which says only that the module was not found.
  win32::Module LoadModule(const std::wstring& path, std::string& why) const override {
    dlerror();
    win32::Module module(path);
    if (!module) {
      const char* reason = dlerror();
      why = reason ? reason : "error " + std::to_string(GetLastError());
    }
    return module;
  }
};

}  // namespace

Platform& Platform::Native() {
  static ModelPlatform platform;
  return platform;
}

}  // namespace engine
