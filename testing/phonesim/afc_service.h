// The phone's AFC file system, shared by its AFC service and its installation service.
#pragma once

#include "phonesim/afc_fs.h"
#include "phonesim/service.h"

namespace phonesim {

// Made and configured from the phone's "afc" config member on first use.
AfcFileSystem& afcFiles(Phone& phone);

}  // namespace phonesim
