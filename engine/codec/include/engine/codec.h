// The standard codec: values, method calls and replies as bytes.
//
// Value layout: one kind byte, then its payload. Integers are little-endian, sizes are unsigned
// LEB128 (shortest form, below 2^32).
//   0x00 null          0x01 true          0x02 false
//   0x03 int32: 4 bytes                   0x04 int64: 8 bytes
//   0x05 double: 8 bytes, IEEE 754 bits   0x06 string: size, UTF-8 bytes
//   0x07 list: count, values              0x08 map: count, key value key value ...
// Method call: the method name as a string value, then the argument value.
// Reply: 0x00 then the result value; 0x01 then code string, message string, details value;
// zero bytes for "not implemented".
//
// An int64 value that fits in 32 bits travels as int32, so the receiver sees an int32.
//
// Encoding never fails. Decoding accepts only what the encoder writes (one encoding per value)
// and refuses anything malformed, truncated, followed by extra bytes, nested deeper than
// kMaxDepth, or carrying text that is not UTF-8: a sender that puts such a value in a message
// gets a refusal from the receiver, not a crash.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/value.h"

namespace engine {

inline constexpr int kMaxDepth = 64;

struct CodecError {
  std::string message;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(CodecError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_).message; }

 private:
  std::variant<T, CodecError> state_;
};

struct MethodCall {
  std::string method;
  Value arguments;

  bool operator==(const MethodCall&) const = default;
};

struct SuccessReply {
  Value result;
  bool operator==(const SuccessReply&) const = default;
};
struct ErrorReply {
  std::string code;
  std::string message;
  Value details;
  bool operator==(const ErrorReply&) const = default;
};
struct NotImplementedReply {
  bool operator==(const NotImplementedReply&) const = default;
};
using MethodReply = std::variant<SuccessReply, ErrorReply, NotImplementedReply>;

// The code of the error reply that stands for bytes nobody could read.
inline constexpr std::string_view kDecodeErrorCode = "decode";

std::vector<uint8_t> Encode(const Value& value);
Result<Value> Decode(std::span<const uint8_t> bytes);

std::vector<uint8_t> EncodeMethodCall(const MethodCall& call);
Result<MethodCall> DecodeMethodCall(std::span<const uint8_t> bytes);

std::vector<uint8_t> EncodeSuccess(const Value& result);
std::vector<uint8_t> EncodeError(std::string_view code, std::string_view message, const Value& details);
// Unreadable bytes come back as an ErrorReply with kDecodeErrorCode.
MethodReply DecodeReply(std::span<const uint8_t> bytes);

}  // namespace engine
