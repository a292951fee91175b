// What the window model and the per-user instance services of this layer tell each other.
#pragma once

#include <string>

#include "win32/types.h"

namespace win32model::internal {

// Window model side.
// A local top-level window of the class (and title, when given), as FindWindowW finds it.
HWND FindLocalWindow(LPCWSTR class_name, LPCWSTR window_name);
// A handle value that no window of this process uses, for a window of another process.
HWND AllocateHandle();

// Instance services side: windows of other processes of the same user.
// A top-level window of another process of this user, of the class (and title, when given), or null.
HWND FindRemoteWindow(LPCWSTR class_name, LPCWSTR window_name);
bool IsRemoteWindow(HWND hwnd);
BOOL RemoteShowWindow(HWND hwnd, int command);
BOOL RemoteSetForegroundWindow(HWND hwnd);
BOOL RemoteIsIconic(HWND hwnd);
// Called when a top-level window is created, so that other processes can find this one's windows.
void TopLevelWindowCreated();
// Called from Reset: stops serving other processes and forgets remote handles.
void ResetInstanceServices();

}  // namespace win32model::internal
