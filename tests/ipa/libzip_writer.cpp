/*
 * Creates or truncates the archive at the path and adds each name and buffer as an entry. Any
 * failure discards the partly built archive and returns false.
 */
#include "libzip_writer.h"

#include <zip.h>

namespace ipatest {

bool writeDeflated(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) return false;
  for (const auto& [name, data] : entries) {
    // libzip reads these buffers only at zip_close, so the entries must stay alive until then.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  if (zip_close(archive) == 0) return true;
  zip_discard(archive);
  return false;
}

}  // namespace ipatest
