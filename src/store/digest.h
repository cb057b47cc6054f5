// SHA-256 of a file, read as a stream so a large file is never held whole.
#pragma once

#include <QIODevice>

#include <string>

#include "core/error.h"

namespace store {

// The digest of everything left in `device` as 64 lower-case hexadecimal digits, or the
// device's own description of a read failure.
core::Expected<std::string> sha256Hex(QIODevice& device);

}  // namespace store
