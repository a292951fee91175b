/*
 * Turns a value, method call or reply into one flat byte vector and back. Encoding walks the value
 * recursively and appends to a growing buffer. Decoding runs a cursor over the caller's bytes,
 * inside a wrapper that demands that the whole input is used. Both directions share the kind bytes
 * and the rule that narrow integers travel as int32, so a change to one side needs the same change
 * to the other. Decoding failures travel as empty optionals up to the wrapper, which turns the
 * recorded error into a Result.
 */
#include "engine/codec.h"

#include <bit>
#include <cstring>
#include <optional>
#include <type_traits>

namespace engine {
namespace {

// These numbers are the wire format, so changing one breaks every peer that still uses the old
// number.
enum Kind : uint8_t {
  kNull = 0x00,
  kTrue = 0x01,
  kFalse = 0x02,
  kInt32 = 0x03,
  kInt64 = 0x04,
  kDouble = 0x05,
  kString = 0x06,
  kList = 0x07,
  kMap = 0x08,
};

// A separate number space from Kind: 0x00 opens a success reply here but means null as a value, so
// a successful null is the two bytes 00 00.
enum ReplyKind : uint8_t { kReplySuccess = 0x00, kReplyError = 0x01 };

static_assert(std::endian::native == std::endian::little, "the byte layout is copied as is");

using Bytes = std::vector<uint8_t>;

// Most messages fit, so encoding a call costs one allocation.
constexpr std::size_t kTypicalMessageSize = 128;

Bytes NewMessage() {
  Bytes out;
  out.reserve(kTypicalMessageSize);
  return out;
}

template <typename T>
void PutFixed(Bytes& out, T value) {
  // Grows the buffer first and copies the raw bytes in, since the position need not be aligned for
  // T. An int32 of 5 appends 05 00 00 00.
  const std::size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

void PutSize(Bytes& out, std::size_t size) {
  // Seven bits go out per byte, lowest first, with the top bit set while more follow. A size of
  // 300 becomes AC 02: the low seven bits are 2C, plus the flag, then 300 >> 7 is 2. Stopping
  // below 0x80 gives the shortest form, which the reader insists on.
  while (size >= 0x80) {
    out.push_back(static_cast<uint8_t>(size | 0x80));
    size >>= 7;
  }
  out.push_back(static_cast<uint8_t>(size));
}

void PutString(Bytes& out, std::string_view text) {
  out.push_back(kString);
  PutSize(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

void PutValue(Bytes& out, const Value& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out.push_back(kNull);
        } else if constexpr (std::is_same_v<T, bool>) {
          out.push_back(v ? kTrue : kFalse);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          out.push_back(kInt32);
          PutFixed(out, v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          // Must stay the same test as in Reader::Int64, which refuses an int64 that would have
          // fitted in 32 bits.
          if (FitsInt32(v)) {
            out.push_back(kInt32);
            PutFixed(out, static_cast<int32_t>(v));
          } else {
            out.push_back(kInt64);
            PutFixed(out, v);
          }
        } else if constexpr (std::is_same_v<T, double>) {
          out.push_back(kDouble);
          PutFixed(out, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          PutString(out, v);
        } else if constexpr (std::is_same_v<T, ValueList>) {
          out.push_back(kList);
          PutSize(out, v.size());
          for (const Value& item : v) PutValue(out, item);
        } else {
          // A new alternative in Value::Storage stops compilation here until it has a branch of
          // its own.
          static_assert(std::is_same_v<T, ValueMap>);
          out.push_back(kMap);
          PutSize(out, v.size());
          // Entries go out in stored order with duplicates kept, so two maps with the same entries
          // in a different order encode differently.
          for (const auto& [key, item] : v) {
            PutValue(out, key);
            PutValue(out, item);
          }
        }
      },
      value.storage());
}

// Accepts well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsUtf8(std::span<const uint8_t> text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = text[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    // Only some lead bytes narrow these bounds. E0 and F0 raise the lower one to shut out overlong
    // forms, ED lowers the upper one to shut out surrogates, and F4 caps the range at U+10FFFF. ED
    // A0 80, which would be U+D800, fails because A0 is above 9F.
    uint8_t low = 0x80, high = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Covers stray continuation bytes, the leads C0 and C1 that could only start overlong forms,
      // and everything from F5 up.
      return false;
    }
    // Must come before the reads below, which index up to length - 1 bytes past the lead.
    if (text.size() - i < length) return false;
    if (text[i + 1] < low || text[i + 1] > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      if ((text[i + k] & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Reads from untrusted bytes. The first failure is kept and every later read fails too, so
// callers check once at the end of a step rather than after every byte.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool failed() const { return error_.has_value(); }
  bool AtEnd() const { return position_ == bytes_.size(); }
  CodecError TakeError() { return CodecError{error_.value_or("")}; }

  void Fail(std::string what) {
    // The position is that of the next unread byte. A bad kind in the very first byte is therefore
    // reported at byte 1, while a number cut short is reported where it starts.
    if (!error_) error_ = std::move(what) + " at byte " + std::to_string(position_);
  }

  std::optional<uint8_t> Byte() {
    if (failed()) return std::nullopt;
    if (AtEnd()) {
      Fail("unexpected end");
      return std::nullopt;
    }
    return bytes_[position_++];
  }

  template <typename T>
  std::optional<T> Fixed() {
    if (failed()) return std::nullopt;
    if (Remaining() < sizeof(T)) {
      Fail("unexpected end");
      return std::nullopt;
    }
    T value;
    // Copied rather than read through a cast pointer, because a payload can start at any offset.
    std::memcpy(&value, bytes_.data() + position_, sizeof(T));
    position_ += sizeof(T);
    return value;
  }

  // A count of items each at least `min_item_bytes` long: refused before anyone allocates for
  // it if the remaining bytes cannot hold that many.
  std::optional<std::size_t> Count(std::size_t min_item_bytes) {
    uint64_t count = 0;
    for (int shift = 0;; shift += 7) {
      std::optional<uint8_t> byte = Byte();
      if (!byte) return std::nullopt;
      // The fifth byte supplies bits 28 to 31, so only its low four bits may be set. The test also
      // refuses a continuation flag there, which ends the loop after five bytes at most.
      if (shift == 28 && *byte > 0x0F) {
        Fail("size too large");
        return std::nullopt;
      }
      count |= uint64_t{*byte & 0x7Fu} << shift;
      if (!(*byte & 0x80)) {
        // A last byte of zero adds nothing, so 85 00 would be a second spelling of 05. A lone 00
        // is the proper form of zero.
        if (*byte == 0 && shift > 0) {
          Fail("size not in shortest form");
          return std::nullopt;
        }
        break;
      }
    }
    // Dividing avoids the overflow that multiplying count by the item size could bring. With 10
    // bytes left, a map may claim at most 5 entries.
    if (count > Remaining() / min_item_bytes) {
      Fail("size exceeds the message");
      return std::nullopt;
    }
    return static_cast<std::size_t>(count);
  }

  std::optional<std::string> String() {
    std::optional<std::size_t> size = Count(1);
    if (!size) return std::nullopt;
    // Count(1) has already checked that this many bytes remain, which subspan requires.
    std::span<const uint8_t> text = bytes_.subspan(position_, *size);
    if (!IsUtf8(text)) {
      Fail("text is not UTF-8");
      return std::nullopt;
    }
    position_ += *size;
    return std::string(text.begin(), text.end());
  }

  std::optional<std::string> StringValue() {
    std::optional<uint8_t> kind = Byte();
    if (kind && *kind != kString) Fail("expected a string");
    // failed() covers both a missing kind byte and a wrong one.
    return failed() ? std::nullopt : String();
  }

  // Reads one value and, for lists and maps, everything inside it. depth is the number of
  // containers already open around the value.
  std::optional<Value> ReadValue(int depth = 0) {
    std::optional<uint8_t> kind = Byte();
    if (!kind) return std::nullopt;
    switch (*kind) {
      case kNull:
        return Value();
      case kTrue:
        return Value(true);
      case kFalse:
        return Value(false);
      case kInt32:
        return Wrap(Fixed<int32_t>());
      case kInt64:
        return Wrap(Int64());
      case kDouble:
        return Wrap(Fixed<double>());
      case kString:
        return Wrap(String());
      case kList:
      case kMap:
        // Bounds the recursion on the call stack. 64 nested containers are accepted and the 65th
        // is refused, while a plain value inside the 64th still reads.
        if (depth == kMaxDepth) {
          Fail("nesting too deep");
          return std::nullopt;
        }
        return *kind == kList ? Wrap(List(depth + 1)) : Wrap(Map(depth + 1));
      default:
        Fail("unknown kind " + std::to_string(*kind));
        return std::nullopt;
    }
  }

 private:
  // Lifts a typed read into a Value and passes an empty optional through, so the error already
  // recorded stays the one reported.
  template <typename T>
  static std::optional<Value> Wrap(std::optional<T> value) {
    if (!value) return std::nullopt;
    return Value(std::move(*value));
  }

  std::size_t Remaining() const { return bytes_.size() - position_; }

  // Each value has one encoding, so whatever decodes re-encodes to the same bytes.
  std::optional<int64_t> Int64() {
    std::optional<int64_t> value = Fixed<int64_t>();
    if (value && FitsInt32(*value)) {
      Fail("int64 holding a 32-bit value");
      return std::nullopt;
    }
    return value;
  }

  std::optional<ValueList> List(int depth) {
    std::optional<std::size_t> count = Count(1);
    if (!count) return std::nullopt;
    ValueList list;
    list.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
      std::optional<Value> item = ReadValue(depth);
      if (!item) return std::nullopt;
      list.push_back(std::move(*item));
    }
    return list;
  }

  std::optional<ValueMap> Map(int depth) {
    // Each entry needs at least two bytes, one kind byte for the key and one for the value.
    std::optional<std::size_t> count = Count(2);
    if (!count) return std::nullopt;
    ValueMap map;
    map.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
      std::optional<Value> key = ReadValue(depth);
      // A failed key leaves item empty too, so the one check below covers both.
      std::optional<Value> item = key ? ReadValue(depth) : std::nullopt;
      if (!item) return std::nullopt;
      map.Add(std::move(*key), std::move(*item));
    }
    return map;
  }

  // A view, not a copy: the caller's bytes must outlive the reader. Decoded strings are copies and
  // do not depend on it.
  std::span<const uint8_t> bytes_;
  // Never passes bytes_.size(), since reads check before they advance; Remaining() would wrap
  // around otherwise.
  std::size_t position_ = 0;
  std::optional<std::string> error_;
};

// Runs `read` over the whole of `bytes`: any failure or leftover byte is an error.
template <typename T, typename Read>
Result<T> DecodeWhole(std::span<const uint8_t> bytes, Read read) {
  Reader reader(bytes);
  std::optional<T> result = read(reader);
  // Two null bytes, for example, read as one null and then fail with "trailing bytes at byte 1".
  if (result && !reader.AtEnd()) reader.Fail("trailing bytes");
  if (reader.failed() || !result) return reader.TakeError();
  return std::move(*result);
}

}  // namespace

std::vector<uint8_t> Encode(const Value& value) {
  Bytes out = NewMessage();
  PutValue(out, value);
  return out;
}

Result<Value> Decode(std::span<const uint8_t> bytes) {
  return DecodeWhole<Value>(bytes, [](Reader& reader) { return reader.ReadValue(); });
}

std::vector<uint8_t> EncodeMethodCall(const MethodCall& call) {
  Bytes out = NewMessage();
  PutString(out, call.method);
  PutValue(out, call.arguments);
  return out;
}

Result<MethodCall> DecodeMethodCall(std::span<const uint8_t> bytes) {
  return DecodeWhole<MethodCall>(bytes, [](Reader& reader) -> std::optional<MethodCall> {
    std::optional<std::string> method = reader.StringValue();
    // Arguments are read only after a readable method name, and a call without arguments still
    // carries a null value.
    std::optional<Value> arguments = method ? reader.ReadValue() : std::nullopt;
    if (!arguments) return std::nullopt;
    return MethodCall{std::move(*method), std::move(*arguments)};
  });
}

std::vector<uint8_t> EncodeSuccess(const Value& result) {
  Bytes out = NewMessage();
  out.push_back(kReplySuccess);
  PutValue(out, result);
  return out;
}

std::vector<uint8_t> EncodeError(std::string_view code, std::string_view message, const Value& details) {
  Bytes out = NewMessage();
  // This leading byte also keeps the reply from being empty, which would read as "not
  // implemented".
  out.push_back(kReplyError);
  PutString(out, code);
  PutString(out, message);
  PutValue(out, details);
  return out;
}

MethodReply DecodeReply(std::span<const uint8_t> bytes) {
  // Has to come before the reader, which would report empty input as an unexpected end.
  if (bytes.empty()) return NotImplementedReply{};
  Result<MethodReply> reply = DecodeWhole<MethodReply>(bytes, [](Reader& reader) -> std::optional<MethodReply> {
    std::optional<uint8_t> kind = reader.Byte();
    if (kind == kReplySuccess) {
      std::optional<Value> result = reader.ReadValue();
      if (!result) return std::nullopt;
      return SuccessReply{std::move(*result)};
    }
    if (kind == kReplyError) {
      std::optional<std::string> code = reader.StringValue();
      std::optional<std::string> message = code ? reader.StringValue() : std::nullopt;
      std::optional<Value> details = message ? reader.ReadValue() : std::nullopt;
      if (!details) return std::nullopt;
      return ErrorReply{std::move(*code), std::move(*message), std::move(*details)};
    }
    reader.Fail("unknown reply kind");
    return std::nullopt;
  });
  // Folding the failure into an ErrorReply leaves callers one type to handle, with the reader's
  // text as the message.
  if (!reply) return ErrorReply{std::string(kDecodeErrorCode), reply.error(), Value()};
  return std::move(reply).value();
}

}  // namespace engine
