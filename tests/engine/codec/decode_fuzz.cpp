// Feeds arbitrary bytes to every decoder. Each value has exactly one encoding, so whatever
// decodes must re-encode to the very bytes it came from.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "engine/codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes EncodeReply(const engine::MethodReply& reply) {
  if (const auto* success = std::get_if<engine::SuccessReply>(&reply)) {
    return engine::EncodeSuccess(success->result);
  }
  if (const auto* error = std::get_if<engine::ErrorReply>(&reply)) {
    return engine::EncodeError(error->code, error->message, error->details);
  }
  return {};
}

bool Same(const Bytes& encoded, std::span<const uint8_t> input) {
  return std::equal(encoded.begin(), encoded.end(), input.begin(), input.end());
}

bool IsDecodeError(const engine::MethodReply& reply) {
  const auto* error = std::get_if<engine::ErrorReply>(&reply);
  return error && error->code == engine::kDecodeErrorCode;
}

template <typename T, typename EncodeFn>
void CheckReencodes(const engine::Result<T>& decoded, EncodeFn encode, std::span<const uint8_t> in) {
  if (decoded && !Same(encode(decoded.value()), in)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  CheckReencodes(engine::Decode(bytes), engine::Encode, bytes);
  CheckReencodes(engine::DecodeMethodCall(bytes), engine::EncodeMethodCall, bytes);

  // Unreadable replies come back as decode errors; everything else must be what was sent.
  const engine::MethodReply reply = engine::DecodeReply(bytes);
  if (!IsDecodeError(reply) && !Same(EncodeReply(reply), bytes)) std::abort();
  return 0;
}
