// Property-list values. Every kind the formats can carry is kept apart, so callers can tell
// an integer from a text or a byte string from a dictionary.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace plist {

class Value;

using Data = std::vector<std::uint8_t>;
using Array = std::vector<Value>;
// Key order carries no meaning in a property list; a sorted map keeps output stable.
using Dict = std::map<std::string, Value, std::less<>>;

// Seconds since 2001-01-01 00:00:00 UTC, as the formats store dates.
struct Date {
  double seconds = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

// Keyed-archive object reference (binary form only).
struct Uid {
  std::uint64_t value = 0;
  friend bool operator==(const Uid&, const Uid&) = default;
};

class Value {
 public:
  // Integers that fit in int64 are held signed; larger ones (up to 2^64-1) unsigned.
  using Storage = std::variant<std::string, std::int64_t, std::uint64_t, double, bool, Date, Data,
                               Array, Dict, Uid>;

  Value() : storage_(std::string()) {}
  template <class T>
    requires std::is_constructible_v<Storage, T&&>
  Value(T&& value) : storage_(std::forward<T>(value)) {}
  Value(const char* text) : storage_(std::string(text)) {}
  Value(int number) : storage_(std::int64_t{number}) {}
  Value(unsigned number) : storage_(std::int64_t{number}) {}

  template <class T>
  const T* get() const {
    return std::get_if<T>(&storage_);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&storage_);
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(storage_);
  }
  bool isInteger() const { return is<std::int64_t>() || is<std::uint64_t>(); }

  const Storage& storage() const { return storage_; }

  // Member of a dictionary value; nullptr when this is no dictionary or the key is absent.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  Storage storage_;
};

// Member of a dictionary; nullptr when absent.
const Value* find(const Dict& dict, std::string_view key);

}  // namespace plist
