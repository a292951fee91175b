// An address a second start hands to the running window: WM_COPYDATA whose data is the address in UTF-16
// code units, little-endian as Windows lays them out, ending with a zero unit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win32/win32.h"

// COPYDATASTRUCT's dwData for a handed address ("QTAD"); data under any other tag is not ours.
inline constexpr ULONG_PTR kHandedAddressTag = 0x51544144;
// Longer addresses are refused: far beyond what sites use, and what browsers keep in a link.
inline constexpr std::size_t kMaxHandedAddressUnits = 8192;
// How long a second start waits for the running window's answer.
inline constexpr UINT kHandingTimeoutMs = 5000;

// The address a second start was given: its last --adresse= argument, or else its one argument when that
// is not an option (a desktop entry's %u). Whether the running window takes it is that window's business.
std::optional<std::string> AddressToHandOn(const std::vector<std::string>& arguments);

enum class Handing { kAccepted, kRefused, kNotDelivered };
// Sends the address to the running window, which answers whether it opens it.
Handing HandAddress(HWND running, std::wstring_view address);

// The address in a WM_COPYDATA message, or nothing when the message is not ours or its data is unsound:
// a size that is not whole units, no final zero, a zero or a lone surrogate inside, too long.
std::optional<std::wstring> ReadHandedAddress(LPARAM copy_data);
