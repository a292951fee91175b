// The registry file's contents and their encoding, apart from any file: what the reader trusts is only
// what Decode accepts.
//
// Format, version 1. Integers are little-endian u32.
//   magic    8 bytes   "QTREGSTR"
//   version  u32       1
//   keys     u32       number of keys; then per key:
//     path     string    sub-key path with backslashes, as first written
//     values   u32       number of values; then per value:
//       name     string
//       type     u32       REG_SZ, REG_BINARY, REG_DWORD, ...
//       data     u32 size, then that many bytes
//   crc      u32       CRC-32 (IEEE) of every byte before it
// A string is a u32 count of wide units, then each unit as a u32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "byte_io.h"
#include "win32/types.h"

namespace win32services {

inline constexpr std::size_t kMaxRegistryDataSize = 1u << 20;

struct RegistryValue {
  std::wstring name;
  DWORD type = 0;
  Bytes data;
};

struct RegistryKey {
  std::wstring path;
  std::vector<RegistryValue> values;
};

using Hive = std::vector<RegistryKey>;

// CRC-32 (IEEE), the file's last field.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

Bytes EncodeHive(const Hive& hive);
// Null for anything but a whole, intact file of this format.
std::optional<Hive> DecodeHive(std::span<const std::uint8_t> bytes);

}  // namespace win32services
