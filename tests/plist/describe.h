// Kind-tagged description of a value, spelled the same way as plistlib_tool.py spells one, so a
// value read here can be compared with the same file as Python's plistlib reads it.
#pragma once

#include <string>

#include "plist/value.h"

std::string describe(const plist::Value& value);
