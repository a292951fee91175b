/*
 * Turns requests and replies into byte payloads and back, and carries them over a connected socket
 * as size-prefixed frames. A payload from an encoder goes through SendFrame, and at the other end
 * ReceiveFrame returns it for the matching decoder. Encoder and decoder must handle the fields in
 * the same order, since a payload carries no field names. The decoders return nullopt for a
 * payload that is cut short, too long or out of range. Sending and receiving work against an
 * absolute deadline, so many small partial transfers cannot stretch the total wait.
 */
#include "peer_protocol.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "text.h"

namespace win32services::peer {
namespace {

// A presence byte comes first, so an absent string (a lone 0) stays distinct from an empty one (1,
// then a string of no units).
void OptionalString(ByteWriter& out, const std::optional<std::wstring>& text) {
  out.U8(text.has_value() ? 1 : 0);
  if (text) out.String(*text);
}

// nullopt when malformed; an empty optional inside when the string is absent.
std::optional<std::optional<std::wstring>> OptionalString(ByteReader& in) {
  const auto present = in.U8();
  if (!present || *present > 1) return std::nullopt;
  if (*present == 0) return std::optional<std::wstring>();
  auto text = in.String(kMaxNameUnits);
  if (!text) return std::nullopt;
  return std::optional<std::wstring>(std::move(*text));
}

// Clamped at 0 because poll takes a negative timeout as wait without end. A remainder under 1 ms
// truncates to 0, which still polls once.
int MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool WaitFor(int socket, short events, Deadline deadline) {
  for (;;) {
    pollfd entry{socket, events, 0};
    const int ready = poll(&entry, 1, MillisecondsLeft(deadline));
    // Also true when poll reports only an error or hangup; the send or recv that follows then
    // finds out which.
    if (ready > 0) return true;
    // After a signal the loop polls again with the time left recomputed, not with the full wait.
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool ReceiveExactly(int socket, std::uint8_t* data, std::size_t size, Deadline deadline) {
  std::size_t done = 0;
  while (done < size) {
    if (!WaitFor(socket, POLLIN, deadline)) return false;
    // MSG_DONTWAIT keeps a wrong readiness report from blocking past the deadline; EAGAIN then
    // leads back to the wait.
    const ssize_t n = recv(socket, data + done, size - done, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero means the peer closed before all the bytes came, so a partial read counts as failure.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool IsValidToken(std::string_view token) {
  if (token.size() > kMaxTokenBytes) return false;
  // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused as
  // control characters.
  if (std::ranges::any_of(token, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
    return false;
  }
  // Bytes that are not UTF-8 come back as lone surrogates, which the strict conversion refuses.
  return ToUtf8(FromUtf8Escaped(token), true).has_value();
}

Bytes EncodeRequest(const Request& request) {
  ByteWriter out;
  out.U8(static_cast<std::uint8_t>(request.op));
  if (request.op == Op::kFind) {
    OptionalString(out, request.class_name);
    OptionalString(out, request.title);
    return out.Take();
  }
  out.U64(request.window);
  if (request.op == Op::kShow) out.U32(static_cast<std::uint32_t>(request.command));
  if (request.op == Op::kSetForeground)
    out.Data(std::span(reinterpret_cast<const std::uint8_t*>(request.activation_token.data()),
                       request.activation_token.size()));
  if (request.op == Op::kCopyData) {
    out.U64(request.data_tag);
    out.Data(request.data);
  }
  return out.Take();
}

std::optional<Request> DecodeRequest(std::span<const std::uint8_t> payload) {
  ByteReader in(payload);
  const auto op = in.U8();
  if (!op || *op < static_cast<std::uint8_t>(Op::kFind) || *op > static_cast<std::uint8_t>(Op::kCopyData)) {
    return std::nullopt;
  }
  Request request;
  request.op = static_cast<Op>(*op);
  if (request.op == Op::kFind) {
    auto class_name = OptionalString(in);
    // A malformed class name makes title nullopt too, so the one check below covers both strings.
    auto title = class_name ? OptionalString(in) : std::nullopt;
    if (!title) return std::nullopt;
    request.class_name = std::move(*class_name);
    request.title = std::move(*title);
  } else {
    const auto window = in.U64();
    // Operations other than kShow get a 0 here, so a missing command fails the request only for
    // kShow.
    const auto command = request.op == Op::kShow ? in.U32() : std::optional<std::uint32_t>(0);
    if (!window || !command) return std::nullopt;
    request.window = *window;
    request.command = static_cast<std::int32_t>(*command);
    if (request.op == Op::kSetForeground) {
      const auto token = in.Data(kMaxTokenBytes);
      if (!token) return std::nullopt;
      request.activation_token.assign(token->begin(), token->end());
      if (!IsValidToken(request.activation_token)) return std::nullopt;
    } else if (request.op == Op::kCopyData) {
      const auto tag = in.U64();
      auto data = tag ? in.Data(kMaxCopyData) : std::nullopt;
      if (!data) return std::nullopt;
      request.data_tag = *tag;
      request.data = std::move(*data);
    }
  }
  // Leftover bytes mean the two sides disagree on the layout.
  if (in.Left() != 0) return std::nullopt;
  return request;
}

Bytes EncodeReply(std::int64_t value) {
  ByteWriter out;
  // Negative values survive the trip: -1 travels as 64 set bits and DecodeReply casts it back to
  // -1.
  out.U64(static_cast<std::uint64_t>(value));
  return out.Take();
}

std::optional<std::int64_t> DecodeReply(std::span<const std::uint8_t> payload) {
  ByteReader in(payload);
  const auto value = in.U64();
  if (!value || in.Left() != 0) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

// On false, part of the frame may already be sent, so the connection cannot carry another frame.
bool SendFrame(int socket, std::span<const std::uint8_t> payload, Deadline deadline) {
  if (payload.size() > kMaxFrame) return false;
  ByteWriter frame;
  frame.U32(static_cast<std::uint32_t>(payload.size()));
  frame.Raw(payload);
  const auto bytes = frame.Written();
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (!WaitFor(socket, POLLOUT, deadline)) return false;
    // No SIGPIPE when the other side has gone.
    const ssize_t n = send(socket, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<Bytes> ReceiveFrame(int socket, Deadline deadline) {
  std::uint8_t header[4];
  if (!ReceiveExactly(socket, header, sizeof header, deadline)) return std::nullopt;
  const auto size = ByteReader(header).U32();
  // Checked before the buffer is allocated, so a peer's header can claim at most kMaxFrame, 65536
  // + 64 = 65600 bytes.
  if (!size || *size > kMaxFrame) return std::nullopt;
  Bytes payload(*size);
  if (!ReceiveExactly(socket, payload.data(), payload.size(), deadline)) return std::nullopt;
  return payload;
}

std::optional<uid_t> PeerUid(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

}  // namespace win32services::peer
