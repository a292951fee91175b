// What processes of one user say to each other to find and raise each other's windows.
// One request and one reply per connection, each a frame: a u32 little-endian size, then the payload.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "byte_io.h"

namespace win32services::peer {

enum class Op : std::uint8_t { kFind = 1, kShow = 2, kSetForeground = 3, kIsIconic = 4, kCopyData = 5 };

struct Request {
  Op op = Op::kFind;
  std::optional<std::wstring> class_name;  // kFind
  std::optional<std::wstring> title;       // kFind
  std::uint64_t window = 0;                // the others: the window's id in the serving process
  std::int32_t command = 0;                // kShow
  std::string activation_token;            // kSetForeground: UTF-8 without control characters, or empty
  std::uint64_t data_tag = 0;              // kCopyData: COPYDATASTRUCT's dwData
  Bytes data;                              // kCopyData
};

constexpr std::size_t kMaxNameUnits = 256;
constexpr std::size_t kMaxTokenBytes = 1024;
// What WM_COPYDATA carries to another process; Windows sets no limit, a program's messages are far smaller.
constexpr std::size_t kMaxCopyData = 64 * 1024;
constexpr std::size_t kMaxFrame = kMaxCopyData + 64;

// Whether a token may be handed on: at most kMaxTokenBytes of UTF-8 without control characters.
bool IsValidToken(std::string_view token);

Bytes EncodeRequest(const Request& request);
std::optional<Request> DecodeRequest(std::span<const std::uint8_t> payload);
// A reply is one value: the id of the window found (0 for none) or the function's result.
Bytes EncodeReply(std::int64_t value);
std::optional<std::int64_t> DecodeReply(std::span<const std::uint8_t> payload);

using Deadline = std::chrono::steady_clock::time_point;
bool SendFrame(int socket, std::span<const std::uint8_t> payload, Deadline deadline);
std::optional<Bytes> ReceiveFrame(int socket, Deadline deadline);
// The user of the process at the other end of a connected Unix socket.
std::optional<uid_t> PeerUid(int socket);

}  // namespace win32services::peer
