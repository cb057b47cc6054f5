// Checking an IPA package and reading its main application's bundle facts.
#pragma once

#include <string_view>

#include "core/error.h"
#include "core/local_file.h"
#include "core/records.h"

namespace core {

// Reads only the archive's central directory and the one Payload/<name>.app/Info.plist entry.
// Returns ID, Name and Version (StoreID and StoreVersionID stay empty), or a finished sentence
// for the user; a failure of the ZIP reader on that entry comes back in the reader's own words.
// Keeps no state; safe on any thread.
Expected<App> Inspect(std::string_view utf8Path);
// The same, leaving the file open in `file`: the caller can go on reading the very file that
// was checked, whatever happens to the path meanwhile.
Expected<App> Inspect(std::string_view utf8Path, LocalFile& file);

}  // namespace core
