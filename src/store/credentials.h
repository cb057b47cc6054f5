// The sign-in record the download tool reads from its standard input.
#pragma once

#include <string>
#include <string_view>

namespace store {

// Views, so that making the record copies no secret.
struct Credentials {
  std::string_view Email;
  std::string_view Password;
  std::string_view Code;  // empty when there is none
};

// {"email":…,"password":…,"code":…} in this order, ordinary JSON string escaping, no line
// break after it. The result is allocated once at its final size, so no stray copy of the
// secret is left behind in memory released on the way; the caller wipes the result.
// Bytes that are not UTF-8 become U+FFFD.
std::string serialise(const Credentials& credentials);

}  // namespace store
