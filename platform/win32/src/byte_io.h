// Little-endian fields for the files and messages of the per-user services. Reading never trusts
// its input: every field is bounded by what is left and by the caller's limits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace win32services {

using Bytes = std::vector<std::uint8_t>;

// Appends fields in the layout ByteReader takes apart. The fields carry no type tags, so both
// sides must name the same types in the same order.
class ByteWriter {
 public:
  void U8(std::uint8_t value) { Unsigned(value, 1); }
  void U32(std::uint32_t value) { Unsigned(value, 4); }
  void U64(std::uint64_t value) { Unsigned(value, 8); }
  // A u32 count of wide units, then each unit as a u32.
  void String(std::wstring_view text) {
    U32(static_cast<std::uint32_t>(text.size()));
    for (const wchar_t unit : text) U32(static_cast<std::uint32_t>(unit));
  }
  // A u32 size, then the bytes.
  void Data(std::span<const std::uint8_t> data) {
    U32(static_cast<std::uint32_t>(data.size()));
    Raw(data);
  }
  void Raw(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  // A view into the buffer, which a later write may reallocate.
  std::span<const std::uint8_t> Written() const { return bytes_; }
  Bytes Take() { return std::move(bytes_); }

 private:
  void Unsigned(std::uint64_t value, int size) {
    // Lowest byte first: U32(0x01020304) appends 04 03 02 01.
    for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  Bytes bytes_;
};

// Reads fields from the front of a view it does not own, so the bytes must outlive the reader.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::optional<std::uint8_t> U8() { return Unsigned<std::uint8_t>(1); }
  std::optional<std::uint32_t> U32() { return Unsigned<std::uint32_t>(4); }
  std::optional<std::uint64_t> U64() { return Unsigned<std::uint64_t>(8); }
  std::optional<std::wstring> String(std::size_t max_units) {
    const auto units = U32();
    // Dividing what is left by 4 avoids the overflow that multiplying the count could cause, and
    // guarantees that each U32 in the loop succeeds. With 10 bytes left, at most 2 units pass.
    // After a refusal the count itself stays consumed.
    if (!units || *units > max_units || *units > Left() / 4) return std::nullopt;
    std::wstring text;
    for (std::uint32_t i = 0; i < *units; ++i) text += static_cast<wchar_t>(*U32());
    return text;
  }
  std::optional<Bytes> Data(std::size_t max_size) {
    const auto size = U32();
    if (!size || *size > max_size || *size > Left()) return std::nullopt;
    const auto data = bytes_.subspan(pos_, *size);
    pos_ += *size;
    return Bytes(data.begin(), data.end());
  }
  bool Expect(std::span<const std::uint8_t> expected) {
    if (Left() < expected.size() || !std::ranges::equal(expected, bytes_.subspan(pos_, expected.size()))) {
      return false;
    }
    // Moves only on a match, so after a mismatch the same bytes can still be read another way.
    pos_ += expected.size();
    return true;
  }
  std::size_t Left() const { return bytes_.size() - pos_; }

 private:
  template <typename T>
  std::optional<T> Unsigned(int size) {
    // The position advances only after this check, so it cannot pass the end and Left() cannot
    // wrap below zero.
    if (Left() < static_cast<std::size_t>(size)) return std::nullopt;
    std::uint64_t value = 0;
    // Widened before the shift, since shifting a promoted int by 32 or more is undefined.
    for (int i = 0; i < size; ++i) value |= static_cast<std::uint64_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += static_cast<std::size_t>(size);
    return static_cast<T>(value);
  }
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace win32services
