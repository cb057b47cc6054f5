// Builds a small valid IPA on the fly.
#include <zip.h>

#include <memory>

#include "fake_ipatool.h"

namespace fake {
namespace {

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string infoPlist(const Package& package) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n"
         "\t<key>CFBundleIdentifier</key>\n\t<string>" + escaped(package.bundle) + "</string>\n"
         "\t<key>CFBundleName</key>\n\t<string>" + escaped(package.name) + "</string>\n"
         "\t<key>CFBundleShortVersionString</key>\n\t<string>" + escaped(package.version) + "</string>\n"
         "</dict>\n</plist>\n";
}

bool add(zip_t* archive, const char* name, const std::string& bytes, bool stored, std::string& failure) {
  zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  if (!source) return failure = zip_strerror(archive), false;
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return failure = zip_strerror(archive), false;
  }
  if (stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  return true;
}

}  // namespace

bool writePackage(const std::string& utf8Path, const Package& package, std::string& failure) {
  int code = 0;
  zip_t* archive = zip_open(utf8Path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    failure = zip_error_strerror(&error);
    zip_error_fini(&error);
    return false;
  }
  // The buffers must live until zip_close has written them.
  const std::string plist = infoPlist(package);
  const std::string padding(package.padding, '\0');
  const bool added = add(archive, "Payload/App.app/Info.plist", plist, false, failure) &&
                     (package.padding == 0 || add(archive, "Payload/App.app/App", padding, true, failure));
  if (!added) {
    zip_discard(archive);
    return false;
  }
  if (zip_close(archive) != 0) {
    failure = zip_strerror(archive);
    zip_discard(archive);
    return false;
  }
  return true;
}

}  // namespace fake
