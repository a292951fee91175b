// The values that travel over engine channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Value;

constexpr bool FitsInt32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

using ValueList = std::vector<Value>;

// Entries stay in the order they were added, duplicates included: the receiver sees exactly
// what the sender built. Find returns the first match.
class ValueMap {
 public:
  using Entry = std::pair<Value, Value>;

  ValueMap() = default;
  ValueMap(std::initializer_list<Entry> entries);

  void Add(Value key, Value value);
  const Value* Find(const Value& key) const;
  const Value* Find(std::string_view key) const;
  const Value* Find(const char* key) const { return Find(std::string_view(key)); }

  // Defined below Value: they need it complete.
  std::size_t size() const;
  bool empty() const;
  void reserve(std::size_t count);
  std::vector<Entry>::const_iterator begin() const;
  std::vector<Entry>::const_iterator end() const;

  bool operator==(const ValueMap& other) const;

 private:
  std::vector<Entry> entries_;
};

// Equality is by kind and content: int32 5 and int64 5 differ, and NaN equals nothing, as in C++.
class Value {
 public:
  using Storage = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, ValueList, ValueMap>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : storage_(value) {}
  Value(int32_t value) : storage_(value) {}
  Value(int64_t value) : storage_(value) {}
  Value(double value) : storage_(value) {}
  Value(std::string value) : storage_(std::move(value)) {}
  Value(std::string_view value) : storage_(std::string(value)) {}
  Value(const char* value) : storage_(std::string(value)) {}
  Value(ValueList value) : storage_(std::move(value)) {}
  Value(ValueMap value) : storage_(std::move(value)) {}

  // The narrowest integer kind that holds `value`.
  static Value Integer(int64_t value);

  const Storage& storage() const { return storage_; }
  Storage& storage() { return storage_; }

  bool IsNull() const { return std::holds_alternative<std::monostate>(storage_); }
  std::optional<bool> AsBool() const;
  // Either integer width.
  std::optional<int64_t> AsInteger() const;
  std::optional<double> AsDouble() const;
  const std::string* AsString() const { return std::get_if<std::string>(&storage_); }
  const ValueList* AsList() const { return std::get_if<ValueList>(&storage_); }
  const ValueMap* AsMap() const { return std::get_if<ValueMap>(&storage_); }

  bool operator==(const Value& other) const { return storage_ == other.storage_; }

 private:
  Storage storage_;
};

// Lists of values move their items on growth only when moving cannot throw.
static_assert(std::is_nothrow_move_constructible_v<Value>);

inline std::size_t ValueMap::size() const { return entries_.size(); }
inline bool ValueMap::empty() const { return entries_.empty(); }
inline void ValueMap::reserve(std::size_t count) { entries_.reserve(count); }
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::begin() const { return entries_.begin(); }
inline std::vector<ValueMap::Entry>::const_iterator ValueMap::end() const { return entries_.end(); }

}  // namespace engine
