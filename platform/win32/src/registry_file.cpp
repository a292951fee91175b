/*
 * Turns a list of registry keys into one run of bytes and back. Encoding writes a header, counted
 * keys with their counted values, then a checksum of all that came before. Decoding compares the
 * checksum first, then reads the same fields in the same order, and returns null at the first one
 * that fails, so a caller never gets a partial hive.
 */
#include "registry_file.h"

#include <array>
#include <cstdint>

namespace win32services {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'Q', 'T', 'R', 'E', 'G', 'S', 'T', 'R'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kMaxNameUnits = 16383;

std::optional<RegistryValue> DecodeValue(ByteReader& in) {
  auto name = in.String(kMaxNameUnits);
  const auto type = in.U32();
  auto data = in.Data(kMaxRegistryDataSize);
  if (!name || !type || !data) return std::nullopt;
  return RegistryValue{std::move(*name), *type, std::move(*data)};
}

std::optional<RegistryKey> DecodeKey(ByteReader& in) {
  auto path = in.String(kMaxNameUnits);
  const auto count = in.U32();
  if (!path || !count) return std::nullopt;
  RegistryKey key{std::move(*path), {}};
  // The count is only a claim by the input, so nothing is reserved from it; the first value that
  // fails to decode ends the loop.
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto value = DecodeValue(in);
    if (!value) return std::nullopt;
    key.values.push_back(std::move(*value));
  }
  return key;
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    // The subtraction gives all ones when the low bit is set and zero otherwise, so the polynomial
    // is mixed in only for a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

Bytes EncodeHive(const Hive& hive) {
  ByteWriter out;
  out.Raw(kMagic);
  out.U32(kVersion);
  out.U32(static_cast<std::uint32_t>(hive.size()));
  for (const RegistryKey& key : hive) {
    out.String(key.path);
    out.U32(static_cast<std::uint32_t>(key.values.size()));
    for (const RegistryValue& value : key.values) {
      out.String(value.name);
      out.U32(value.type);
      out.Data(value.data);
    }
  }
  out.U32(Crc32(out.Written()));
  return out.Take();
}

std::optional<Hive> DecodeHive(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const auto body = bytes.first(bytes.size() - 4);
  ByteReader crc(bytes.last(4));
  if (crc.U32() != Crc32(body)) return std::nullopt;
  ByteReader in(body);
  if (!in.Expect(kMagic) || in.U32() != kVersion) return std::nullopt;
  const auto count = in.U32();
  if (!count) return std::nullopt;
  Hive hive;
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto key = DecodeKey(in);
    if (!key) return std::nullopt;
    hive.push_back(std::move(*key));
  }
  // Bytes left after the last counted key fail the decode even when the checksum matches.
  if (in.Left() != 0) return std::nullopt;
  return hive;
}

}  // namespace win32services
