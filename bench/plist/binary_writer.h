// Binary form writer for the benchmark's inputs. The program itself only writes XML; this one
// lays a value out as Apple's writer does: texts written once and referenced from every place
// they occur, each container an object of its own.
#pragma once

#include <string>

#include "plist/value.h"

std::string toBinary(const plist::Value& value);
