/*
 * Opens the program's top-level window on a modelled desktop and checks how it answers the system:
 * scaling, focus, resizing, title bar theme, destruction and the lifetime of its window class.
 * Monitors and the theme setting are put in place before a window opens, because opening already
 * depends on them. Messages then reach the window through the model or SendMessageW, and the
 * results are read back from the model's state. A derived window records what the base class
 * passes on to it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "host_test_support.h"
#include "start_geometry.h"
#include "win32_window.h"

namespace {

using host_test::HostTest;

// Three messages sent to show that they leave the title bar as it is, even when the stored theme
// has changed.
constexpr UINT kSettingChange = 0x001A;
constexpr UINT kSysColorChange = 0x0015;
constexpr UINT kThemeChanged = 0x031A;
constexpr DWORD kDarkModeAttribute = 20;

// Records what the base class lets a derived window see.
class ProbeWindow : public Win32Window {
 public:
  // A count, not a flag: a test can compare it before and after a step, whatever earlier steps
  // added.
  int teardowns = 0;
  std::vector<UINT> messages;
  HWND handle_at_create = nullptr;

  bool Open(POINT origin = {100, 50}, SIZE size = {800, 600}) { return Win32Window::Open(L"probe", origin, size); }

 protected:
  // Records before forwarding, so the list keeps the order of arrival even if the base class
  // causes further messages while handling this one. At WM_CREATE the creating call has not
  // returned yet, so a handle seen here was bound during creation.
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    messages.push_back(message);
    if (message == WM_CREATE) handle_at_create = Handle();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
  }
  void OnTeardown() override { ++teardowns; }
};

RECT RectOf(HWND window) { return win32model::StateOf(window).value().rect; }

// RECT has no comparison of its own, so the four edges are compared one by one.
bool Equal(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Leaves everything to the system, for windows that are not themselves under test.
LRESULT CALLBACK PlainProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// A window of another class, such as the engine's view, to serve as content.
HWND CreateContent(HWND parent) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = PlainProcedure;
  window_class.lpszClassName = L"HOST_TEST_CONTENT";
  // The result is not needed: if the class is already registered, the creation below uses that
  // one.
  RegisterClassW(&window_class);
  // Starts at 10 by 10, far from any client area in these tests, so a later match can only come
  // from a resize.
  return CreateWindowExW(0, L"HOST_TEST_CONTENT", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr, nullptr,
                         nullptr);
}

class Win32WindowTest : public HostTest {};

TEST_F(Win32WindowTest, OpensHiddenAtTheScaledGeometryWithTheObjectBoundFromCreation) {
  win32model::SetMonitors({{RECT{0, 0, 2560, 1440}, RECT{0, 0, 2560, 1400}, 144}});
  ProbeWindow window;
  // At 144 dpi the scale is 144 / 96 = 1.5. The origin scales evenly to 150, 75, while the odd
  // height leaves a half: 601 x 1.5 = 901.5, truncated to 901.
  ASSERT_TRUE(window.Open({100, 50}, {801, 601}));

  const win32model::WindowState state = win32model::StateOf(window.Handle()).value();
  EXPECT_FALSE(state.visible);
  EXPECT_EQ(state.class_name, L"QUENLORE_TESSE_FENETRE");
  EXPECT_EQ(state.style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  // Each product truncated: 801 x 1.5 = 1201.5.
  EXPECT_TRUE(Equal(state.rect, RECT{150, 75, 150 + 1201, 75 + 901}));
  EXPECT_EQ(window.handle_at_create, window.Handle());
  EXPECT_EQ(window.messages.front(), static_cast<UINT>(WM_CREATE)) << "WM_NCCREATE belongs to the procedure";
}

TEST_F(Win32WindowTest, StartGeometryOnAHighDpiPrimaryMonitorEndToEnd) {
  win32model::SetMonitors({{RECT{0, 0, 2560, 1440}, RECT{0, 0, 2560, 1400}, 144}});
  // The geometry is in units of 96 dpi, where the 2560 x 1400 work area is 1706 x 933, truncated.
  // The margins come out equal: 1706 - 1440 is twice 133, and 933 - 839 is twice 47.
  const StartGeometry geometry = PrimaryStartGeometry();
  EXPECT_EQ(geometry.origin.x, 133);
  EXPECT_EQ(geometry.origin.y, 47);
  EXPECT_EQ(geometry.size.cx, 1440);
  EXPECT_EQ(geometry.size.cy, 839);

  ProbeWindow window;
  ASSERT_TRUE(window.Open(geometry.origin, geometry.size));
  // Open applies the scale of 1.5 to the unscaled geometry: 133 gives 199.5 and 47 gives 70.5,
  // truncated to 199 and 70; 1440 gives 2160 and 839 gives 1258.5, truncated to 1258.
  EXPECT_TRUE(Equal(RectOf(window.Handle()), RECT{199, 70, 199 + 2160, 70 + 1258}));
}

TEST_F(Win32WindowTest, OpenOnAnOpenedObjectTearsTheOldWindowDownFirst) {
  ProbeWindow window;
  ASSERT_TRUE(window.Open());
  HWND first = window.Handle();
  // Taken after the first Open, so that only teardowns caused by the second one can satisfy the
  // comparison.
  const int teardowns_before = window.teardowns;

  ASSERT_TRUE(window.Open());
  EXPECT_FALSE(IsWindow(first));
  EXPECT_GT(window.teardowns, teardowns_before);
  EXPECT_TRUE(IsWindow(window.Handle()));
  EXPECT_NE(window.Handle(), first);
}

TEST_F(Win32WindowTest, SizeAndActivationOnlyMatterOnceThereIsContent) {
  ProbeWindow window;
  ASSERT_TRUE(window.Open());
  HWND top = window.Handle();
  // With no content attached there is nothing to resize or focus, and both messages must still be
  // answered with 0.
  for (UINT message : {WM_SIZE, WM_ACTIVATE}) {
    EXPECT_EQ(SendMessageW(top, message, 0, 0), 0) << message;
  }

  HWND content = CreateContent(top);
  window.AttachContent(content);
  EXPECT_EQ(GetParent(content), top);
  EXPECT_EQ(GetFocus(), content);

  // The size given is that of the outer window; the content must fill the client area inside it.
  win32model::UserResize(top, 1000, 700);
  const RECT client = window.ClientArea();
  EXPECT_TRUE(Equal(RectOf(content), client));

  // Attaching already gave the content the focus, so it is taken away first; otherwise the check
  // after activation would prove nothing.
  SetFocus(nullptr);
  EXPECT_EQ(SendMessageW(top, WM_ACTIVATE, WA_ACTIVE, 0), 0);
  EXPECT_EQ(GetFocus(), content);
}

TEST_F(Win32WindowTest, ADpiChangeTakesExactlyTheSuggestedRectangle) {
  win32model::SetMonitors({{RECT{0, 0, 1920, 1080}, RECT{0, 0, 1920, 1040}, 96},
                           {RECT{1920, 0, 4480, 1440}, RECT{1920, 0, 4480, 1400}, 144}});
  ProbeWindow window;
  ASSERT_TRUE(window.Open());
  // Chosen to differ from plain scaling: 800 x 600 at 1.5 would be 1200 x 900, not 1203 x 907, so
  // a window that computed its own size would fail.
  const RECT suggested{1937, 13, 1937 + 1203, 13 + 907};
  win32model::ChangeDpi(window.Handle(), 144, suggested);
  EXPECT_TRUE(Equal(RectOf(window.Handle()), suggested));
}

TEST_F(Win32WindowTest, TitleBarFollowsTheThemeOnlyOnColorizationChange) {
  host_test::WriteThemeSetting(0);
  ProbeWindow window;
  ASSERT_TRUE(window.Open());
  HWND top = window.Handle();
  EXPECT_EQ(win32model::DwmAttribute(top, kDarkModeAttribute), std::optional<DWORD>(TRUE));

  // The stored value changes without telling the window, which goes on showing the dark title bar
  // until the colorization message makes it read the value again.
  host_test::WriteThemeSetting(1);
  for (UINT message : {kSettingChange, kSysColorChange, kThemeChanged}) {
    SendMessageW(top, message, 0, 0);
    EXPECT_EQ(win32model::DwmAttribute(top, kDarkModeAttribute), std::optional<DWORD>(TRUE)) << message;
  }
  EXPECT_EQ(SendMessageW(top, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
  EXPECT_EQ(win32model::DwmAttribute(top, kDarkModeAttribute), std::optional<DWORD>(FALSE));
}

TEST_F(Win32WindowTest, ThemeValueThatIsMissingOrNotADwordLeavesTheTitleBarAlone) {
  // The order matters: the missing value has to be tried before the second round writes one. That
  // one has the four zero bytes of a DWORD 0, which would mean dark, but under the type
  // REG_BINARY, so only the type can make it refused.
  const std::vector<std::optional<std::vector<BYTE>>> stored = {std::nullopt, std::vector<BYTE>{0, 0, 0, 0}};
  for (const auto& value : stored) {
    if (value) {
      ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                L"AppsUseLightTheme", REG_BINARY, value->data(), static_cast<DWORD>(value->size())),
                static_cast<LSTATUS>(ERROR_SUCCESS));
    }
    ProbeWindow window;
    ASSERT_TRUE(window.Open());
    EXPECT_EQ(win32model::DwmAttribute(window.Handle(), kDarkModeAttribute), std::nullopt);
  }
}

TEST_F(Win32WindowTest, DestructionPostsQuitOnlyWhenAsked) {
  for (bool quit : {false, true}) {
    ProbeWindow window;
    ASSERT_TRUE(window.Open());
    window.SetQuitOnDestroy(quit);
    DestroyWindow(window.Handle());
    EXPECT_EQ(window.Handle(), nullptr);
    // Gives GetMessageW something to return when no quit was posted; otherwise that round would
    // wait forever.
    PostMessageW(nullptr, WM_USER, 0, 0);

    MSG message{};
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (quit) {
      // The quit waits behind the posted message.
      EXPECT_EQ(message.message, static_cast<UINT>(WM_USER));
      // GetMessageW returns 0 only for the quit message.
      EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
    } else {
      EXPECT_GT(got, 0);
      EXPECT_EQ(message.message, static_cast<UINT>(WM_USER));
      EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) << "no quit is pending";
    }
  }
}

TEST_F(Win32WindowTest, ClassStaysRegisteredWhileAnyWindowObjectExists) {
  WNDCLASSW same_name{};
  same_name.lpfnWndProc = PlainProcedure;
  same_name.lpszClassName = Win32Window::kClassName;
  // Tries to register the same name: success means that the class was gone, and the trial is
  // undone to leave things as they were. A failure counts as registered only if the error says
  // that the class exists.
  auto class_is_registered = [&] {
    if (RegisterClassW(&same_name) != 0) {
      UnregisterClassW(Win32Window::kClassName, nullptr);
      return false;
    }
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  };

  auto first = std::make_unique<ProbeWindow>();
  auto second = std::make_unique<ProbeWindow>();
  ASSERT_TRUE(first->Open());
  // Only the window goes; the object stays, and the class must follow the objects.
  DestroyWindow(first->Handle());
  EXPECT_TRUE(class_is_registered()) << "the object still exists";

  first.reset();
  // The second object has never been opened, yet it must keep the class registered.
  EXPECT_TRUE(class_is_registered()) << "another object exists";
  ASSERT_TRUE(second->Open()) << "a later window still finds its class";

  second.reset();
  EXPECT_FALSE(class_is_registered());
}

}  // namespace
