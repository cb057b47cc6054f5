// Removes from a tool's failure text what must never reach the screen.
#pragma once

#include <string>

namespace store {

// Replaces, in this order, web and install addresses, e-mail addresses, named secrets with
// their values, and any run of 48 or more token-like characters.
std::string scrub(std::string text);

}  // namespace store
