/*
 * Implements lookup and comparison for maps and the typed getters of Value, which return nothing
 * on a kind mismatch rather than convert.
 */
#include "engine/value.h"

namespace engine {

ValueMap::ValueMap(std::initializer_list<Entry> entries) : entries_(entries) {}

void ValueMap::Add(Value key, Value value) { entries_.emplace_back(std::move(key), std::move(value)); }

// Kinds must match too: an int64 key 5 does not find an int32 key 5.
const Value* ValueMap::Find(const Value& key) const {
  for (const Entry& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

// Skips keys that are not strings. The returned pointer goes stale once Add makes the vector grow.
const Value* ValueMap::Find(std::string_view key) const {
  for (const Entry& entry : entries_) {
    const std::string* text = entry.first.AsString();
    if (text && *text == key) return &entry.second;
  }
  return nullptr;
}

// Order counts, so the same entries added in another order compare unequal.
bool ValueMap::operator==(const ValueMap& other) const { return entries_ == other.entries_; }

Value Value::Integer(int64_t value) { return FitsInt32(value) ? Value(static_cast<int32_t>(value)) : Value(value); }

std::optional<bool> Value::AsBool() const {
  if (const bool* value = std::get_if<bool>(&storage_)) return *value;
  return std::nullopt;
}

std::optional<int64_t> Value::AsInteger() const {
  if (const int32_t* value = std::get_if<int32_t>(&storage_)) return *value;
  if (const int64_t* value = std::get_if<int64_t>(&storage_)) return *value;
  return std::nullopt;
}

std::optional<double> Value::AsDouble() const {
  if (const double* value = std::get_if<double>(&storage_)) return *value;
  return std::nullopt;
}

}  // namespace engine
