// Runs the whole program headless in virtual time — the host, the engine, the UI layer and the scripted
// web view runtime — and writes pictures of the window's client area at given times.
//
//   capture --size WxH [--dpi N] [--page EVENT@MS]... [--press X,Y@MS]... --at MS:FILE.png [--at ...]
//           [--log FILE]
//
// EVENT is what the page does at that time: "pret" (it loads), "horsLigne" (it fails to load, and so do
// the retries until another "pret"), or "composantAbsent" (the runtime is missing: reported when the UI
// layer starts the web view, whatever the time given). Without a "pret" the first load never ends.
// --press clicks at X,Y (physical pixels of the client area). --log writes every channel call, either
// way, with its virtual time. The same arguments give the same pictures and log on every run.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codec.h"
#include "engine/image.h"
#include "host_window.h"
#include "start_geometry.h"
#include "webview2/scripted_runtime.h"
#include "win32/model.h"
#include "win32/module.h"
#include "win32/utf8.h"

#include <dlfcn.h>
#include <unistd.h>

namespace {

using win32model::Micros;
constexpr Micros kMs = 1000;
constexpr wchar_t kSite[] = L"" QT_SERVICE_ADDRESS;

struct Options {
  int width = 0;
  int height = 0;
  UINT dpi = 96;
  std::vector<std::pair<Micros, std::string>> pages;
  std::vector<std::pair<Micros, POINT>> presses;
  std::vector<std::pair<Micros, std::string>> shots;
  std::string log;
};

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr,
               "capture: %s\nusage: capture --size WxH [--dpi N] [--page EVENT@MS]... [--press X,Y@MS]... "
               "--at MS:FILE.png [--at MS:FILE.png]... [--log FILE]\n",
               why.c_str());
  std::exit(2);
}

Micros ParseMs(const std::string& text, const std::string& what) {
  char* end = nullptr;
  const long long ms = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || ms < 0) Usage("bad time in " + what);
  return ms * kMs;
}

// "A@MS" -> {A, MS}
std::pair<std::string, Micros> SplitAt(const std::string& value, const std::string& what) {
  const auto at = value.rfind('@');
  if (at == std::string::npos) Usage(what + " needs @MS");
  return {value.substr(0, at), ParseMs(value.substr(at + 1), what)};
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) Usage(flag + " needs a value");
    const std::string value = argv[++i];
    if (flag == "--size") {
      if (std::sscanf(value.c_str(), "%dx%d", &options.width, &options.height) != 2 || options.width <= 0 ||
          options.height <= 0) {
        Usage("bad --size " + value);
      }
    } else if (flag == "--dpi") {
      options.dpi = static_cast<UINT>(std::atoi(value.c_str()));
      if (options.dpi < 48 || options.dpi > 480) Usage("bad --dpi " + value);
    } else if (flag == "--page") {
      auto [event, ms] = SplitAt(value, flag);
      if (event != "pret" && event != "horsLigne" && event != "composantAbsent") Usage("unknown page event " + event);
      options.pages.emplace_back(ms, event);
    } else if (flag == "--press") {
      auto [where, ms] = SplitAt(value, flag);
      POINT point{};
      if (std::sscanf(where.c_str(), "%d,%d", &point.x, &point.y) != 2) Usage("bad --press " + value);
      options.presses.emplace_back(ms, point);
    } else if (flag == "--at") {
      const auto colon = value.find(':');
      if (colon == std::string::npos) Usage("--at needs MS:FILE");
      options.shots.emplace_back(ParseMs(value.substr(0, colon), flag), value.substr(colon + 1));
    } else if (flag == "--log") {
      options.log = value;
    } else {
      Usage("unknown option " + flag);
    }
  }
  if (options.width == 0) Usage("--size is required");
  if (options.shots.empty()) Usage("at least one --at is required");
  return options;
}

void Describe(std::ostream& out, const engine::Value& value) {
  const auto& storage = value.storage();
  if (value.IsNull()) {
    out << "null";
  } else if (const bool* b = std::get_if<bool>(&storage)) {
    out << (*b ? "true" : "false");
  } else if (const auto* i = std::get_if<int32_t>(&storage)) {
    out << *i;
  } else if (const auto* l = std::get_if<int64_t>(&storage)) {
    out << *l << "L";
  } else if (const auto* d = std::get_if<double>(&storage)) {
    out << *d;
  } else if (const std::string* s = value.AsString()) {
    out << std::quoted(*s);
  } else if (const engine::ValueList* list = value.AsList()) {
    out << '[';
    for (std::size_t k = 0; k < list->size(); ++k) {
      if (k) out << ", ";
      Describe(out, (*list)[k]);
    }
    out << ']';
  } else if (const engine::ValueMap* map = value.AsMap()) {
    out << '{';
    bool first = true;
    for (const auto& [key, entry] : *map) {
      if (!first) out << ", ";
      first = false;
      Describe(out, key);
      out << ": ";
      Describe(out, entry);
    }
    out << '}';
  }
}

// The program's main window, with the engine within reach of the tool.
class CaptureWindow final : public HostWindow {
 public:
  using HostWindow::HostWindow;
  engine::EngineViewController& controller() { return *engine_view(); }
};

webview2::scripted::Runtime* LoadScriptedRuntime(const std::string& path) {
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto control =
      module ? reinterpret_cast<webview2::scripted::ControlFunction>(dlsym(module, webview2::scripted::kControlSymbol))
             : nullptr;
  return control ? control() : nullptr;
}

class Capture {
 public:
  Capture(Options options, webview2::scripted::Runtime& runtime) : options_(std::move(options)), runtime_(runtime) {}

  int Run() {
    if (!OpenWindow()) return 1;
    if (!options_.log.empty()) StartLog();
    std::multimap<Micros, std::function<void()>> schedule;
    for (const auto& [ms, event] : options_.pages) schedule.emplace(ms, [this, event = event] { PageEvent(event); });
    for (const auto& [ms, point] : options_.presses) schedule.emplace(ms, [this, point = point] { Press(point); });
    int failures = 0;
    for (const auto& [ms, file] : options_.shots) {
      schedule.emplace(ms, [this, file = file, &failures] { failures += Shoot(file) ? 0 : 1; });
    }
    for (auto& [at, action] : schedule) {
      win32model::AdvanceTo(at);
      action();
      win32model::RunUntilIdle();
    }
    window_.reset();
    return failures == 0 ? 0 : 1;
  }

 private:
  bool OpenWindow() {
    // One monitor with room for the window, so the client area can take the size asked for.
    const LONG w = options_.width + 400;
    const LONG h = options_.height + 400;
    win32model::SetMonitors({{{0, 0, w, h}, {0, 0, w, h}, options_.dpi}});
    // Until the page says otherwise, the first load never ends.
    webview2::scripted::Outcome never;
    never.duration = 1000LL * 3600 * kMs;
    runtime_.SetDefaultOutcome(never);
    window_ = std::make_unique<CaptureWindow>(engine::EngineProject(L"data"));
    const StartGeometry geometry = PrimaryStartGeometry();
    if (!window_->Open(L"Quenlore Tesse", geometry.origin, geometry.size)) {
      std::fprintf(stderr, "capture: the window did not open\n");
      return false;
    }
    window_->SetQuitOnDestroy(false);
    RECT outer{};
    RECT client{};
    GetWindowRect(window_->Handle(), &outer);
    GetClientRect(window_->Handle(), &client);
    SetWindowPos(window_->Handle(), nullptr, 0, 0, options_.width + (outer.right - outer.left) - client.right,
                 options_.height + (outer.bottom - outer.top) - client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
  }

  void StartLog() {
    log_.open(options_.log);
    window_->controller().engine()->SetTrafficObserver(
        [this](bool from_host, const std::string& channel, const std::vector<uint8_t>& message) {
          auto call = engine::DecodeMethodCall(message);
          std::lock_guard lock(log_mutex_);
          log_ << win32model::Now() / kMs << ' ' << (from_host ? "host->ui " : "ui->host ") << channel << ' ';
          if (call) {
            log_ << call.value().method << ' ';
            Describe(log_, call.value().arguments);
          } else {
            log_ << "(undecodable)";
          }
          log_ << '\n';
        });
  }

  void PageEvent(const std::string& event) {
    if (event == "composantAbsent") return;  // set up before the start
    webview2::scripted::Outcome outcome;
    if (event == "horsLigne") {
      outcome.success = false;
      outcome.error_status = COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT;
      outcome.http_status = 0;
    }
    runtime_.SetDefaultOutcome(outcome);
    if (!runtime_.Views().empty()) runtime_.FollowLink(kSite);
  }

  void Press(POINT point) {
    HWND view = window_->controller().view()->GetNativeWindow();
    PostMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
    PostMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
  }

  bool Shoot(const std::string& file) {
    // The web view has no pixels here: where it is shown, the picture shows its white background. The
    // engine's view, hidden behind it, keeps no frame meanwhile.
    const bool site = !runtime_.Views().empty() && runtime_.Views().back().visible;
    std::shared_ptr<const engine::Image> frame = window_->controller().view()->LastFrame();
    if (!frame && !site) {
      std::fprintf(stderr, "capture: nothing drawn yet for %s\n", file.c_str());
      return false;
    }
    RECT client{};
    GetClientRect(window_->controller().view()->GetNativeWindow(), &client);
    const int width = site ? static_cast<int>(client.right) : frame->Width();
    const int height = site ? static_cast<int>(client.bottom) : frame->Height();
    auto picture = engine::Image::Create(width, height);
    if (!picture) return false;
    for (int y = 0; y < height; ++y) {
      uint32_t* row = picture->MutableRow(y);
      for (int x = 0; x < width; ++x) row[x] = site ? 0xFFFFFFFFu : frame->Row(y)[x];
    }
    picture->MarkDirty();
    if (!picture->WritePng(file)) {
      std::fprintf(stderr, "capture: cannot write %s\n", file.c_str());
      return false;
    }
    return true;
  }

  Options options_;
  webview2::scripted::Runtime& runtime_;
  std::unique_ptr<CaptureWindow> window_;
  std::ofstream log_;
  std::mutex log_mutex_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options = Parse(argc, argv);
  win32model::UseVirtualTime(0);
  const std::string folder = win32::WideToUtf8(win32::ExecutableFolder());
  // Nothing leaves the capture: no registry of the user's, no opener, a web view data folder of its own.
  const std::string home = "/tmp/quenlore-capture-" + std::to_string(getpid());
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("QUENLORE_OPENER", "/bin/true", 1);
  // Pictures are the same on every machine: the bundled font only, whatever the desktop's.
  setenv("QUENLORE_BUNDLED_FONTS", "1", 1);
  const std::string runtime_path = folder + "/testdata/webview/webview-script.so";
  webview2::scripted::Runtime* runtime = LoadScriptedRuntime(runtime_path);
  if (!runtime) {
    std::fprintf(stderr, "capture: no scripted web view runtime at %s\n", runtime_path.c_str());
    return 1;
  }
  bool missing = false;
  for (const auto& [ms, event] : options.pages) missing |= event == "composantAbsent";
  setenv("QUENLORE_WEBVIEW_RUNTIME", missing ? "/nonexistent/webview-runtime.so" : runtime_path.c_str(), 1);
  const int code = Capture(std::move(options), *runtime).Run();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return code;
}
