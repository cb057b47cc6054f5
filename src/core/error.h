// Errors are values. `message` is the text a user may see.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace core {

enum class ErrorKind {
  Other,     // any failure; callers may describe it in their own words
  Sentence,  // a finished sentence for the user that callers pass on unchanged
  NotPaired, // the computer holds no pair record for the phone; below the device operations the
             // message may be the daemon's own words, which they turn into a sentence
};

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Other;

  static Error sentence(std::string text) { return Error{std::move(text), ErrorKind::Sentence}; }
};

template <class T>
using Expected = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }
inline std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace core
