// Builds a small valid IPA on the fly.
#include <zip.h>

#include <memory>

#include "fake_ipatool.h"

namespace fake {
namespace {

// Turns &, < and > into entities so names and versions stay well-formed plist text; for example
// "A&B" becomes "A&amp;B". Quotes are left as they are, since values only go between tags.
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

// Only the value is escaped; keys come from the fixed names that infoPlist passes.
std::string entry(const char* key, const std::string& value) {
  return "\t<key>" + std::string(key) + "</key>\n\t<string>" + escaped(value) + "</string>\n";
}

// The folder and executable name: the letters and digits of the bundle identifier's last part.
std::string executableName(const std::string& bundle) {
  std::string name;
  // With no dot, find_last_of gives npos, and npos + 1 wraps to 0, so the whole identifier is
  // used. For example, "ph.telegra.Telegraph" gives "Telegraph".
  for (const char c : bundle.substr(bundle.find_last_of('.') + 1)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
  }
  // An identifier with no letters or digits after its last dot still yields a usable name.
  return name.empty() ? "App" : name;
}

// CFBundleExecutable uses the same executableName as the file writePackage adds, so the plist
// names the executable that is actually there.
std::string infoPlist(const Package& package) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>\n" +
         entry("CFBundleDevelopmentRegion", "ru") + entry("CFBundleDisplayName", package.name) +
         entry("CFBundleExecutable", executableName(package.bundle)) +
         entry("CFBundleIdentifier", package.bundle) + entry("CFBundleInfoDictionaryVersion", "6.0") +
         entry("CFBundleName", package.name) + entry("CFBundlePackageType", "APPL") +
         entry("CFBundleShortVersionString", package.version) + entry("CFBundleVersion", package.build) +
         "\t<key>CFBundleSupportedPlatforms</key>\n\t<array>\n\t\t<string>iPhoneOS</string>\n\t</array>\n" +
         entry("MinimumOSVersion", "15.0") + "\t<key>LSRequiresIPhoneOS</key>\n\t<true/>\n</dict>\n</plist>\n";
}

bool add(zip_t* archive, const char* name, const std::string& bytes, bool stored, std::string& failure) {
  // The buffer is neither copied nor freed by libzip, so `bytes` must outlive zip_close.
  zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  if (!source) return failure = zip_strerror(archive), false;
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // libzip did not take the source when adding failed, so it is freed here.
    zip_source_free(source);
    return failure = zip_strerror(archive), false;
  }
  // Stored entries keep the zero padding at full size, so the package grows by `padding` bytes (48
  // KiB in the demo).
  if (stored) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  return true;
}

}  // namespace

bool writePackage(const std::string& utf8Path, const Package& package, std::string& failure) {
  int code = 0;
  // ZIP_TRUNCATE replaces any archive already at the path rather than adding to it.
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
  // A Mach-O magic number in front, so the executable at least looks like one.
  const std::string executable = std::string("\xcf\xfa\xed\xfe", 4) + std::string(package.padding, '\0');
  const std::string folder = "Payload/" + executableName(package.bundle) + ".app/";
  const bool added = add(archive, (folder + "Info.plist").c_str(), plist, false, failure) &&
                     add(archive, (folder + executableName(package.bundle)).c_str(), executable, true, failure);
  if (!added) {
    zip_discard(archive);
    return false;
  }
  // A failed close leaves the archive open, so it is discarded to release it.
  if (zip_close(archive) != 0) {
    failure = zip_strerror(archive);
    zip_discard(archive);
    return false;
  }
  return true;
}

}  // namespace fake
