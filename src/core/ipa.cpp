#include "core/ipa.h"

#include <optional>
#include <string>
#include <vector>

#include "core/bundle.h"
#include "core/local_file.h"
#include "core/text.h"
#include "core/zip_archive.h"
#include "core/zip_directory.h"
#include "plist/plist.h"

namespace core {
namespace {

constexpr std::uint64_t kMaxEntries = 100000;
constexpr std::uint64_t kMaxTotalSize = 0xA00000000;  // 40 GiB
constexpr std::uint64_t kMaxInfoSize = 4194304;       // 4 MiB

Error refusal(const char* text) { return Error::sentence(text); }
Error notZip() { return refusal("Файл не является корректным IPA/ZIP."); }

// Both readers must see the same entries at the same indices, or the entry we check is not
// the entry the library decompresses.
bool sameEntries(const zip::Directory& directory, const zip::Archive& archive) {
  if (archive.count() != directory.count) return false;
  for (std::uint64_t i = 0; i < directory.count; ++i) {
    const zip::Entry& entry = directory.entries[i];
    const auto facts = archive.facts(i);
    if (!facts || *facts != zip::Facts{entry.size, entry.compressedSize, entry.crc, entry.system,
                                       entry.externalAttributes})
      return false;
  }
  return true;
}

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto slash = text.find('/');
    parts.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    text.remove_prefix(slash + 1);
  }
}

bool unsafePath(std::string_view name) {
  if (name.starts_with('/') || name.find(':') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return true;
  for (const auto part : split(name)) {
    if (part == "..") return true;
  }
  return false;
}

// Payload/<folder>.app/Info.plist, compared case-sensitively.
bool mainInfoName(std::string_view name) {
  const auto parts = split(name);
  return parts.size() == 3 && parts[0] == "Payload" && parts[1].ends_with(".app") && parts[2] == "Info.plist";
}

bool symbolicLink(const zip::Entry& entry) {
  constexpr std::uint8_t kUnix = 3, kMacOS = 19;
  return (entry.system == kUnix || entry.system == kMacOS) && (entry.externalAttributes >> 16 & 0xF000) == 0xA000;
}

// The application folder of a stored name such as Payload/Notes.app/Info.plist: the last
// element before the last forward slash, less one ".app". Backslashes do not count here; a
// name without a forward slash has an empty folder part, which reads as ".".
std::string folderName(std::string_view stored) {
  const auto slash = stored.rfind('/');
  if (slash == std::string_view::npos) return ".";
  std::string_view folder = stored.substr(0, slash);
  while (folder.ends_with('/')) folder.remove_suffix(1);
  folder.remove_prefix(folder.rfind('/') + 1);  // npos + 1 keeps it whole
  if (folder.ends_with(".app")) folder.remove_suffix(4);
  return std::string(folder);
}

std::string withSlashes(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return name;
}

// Walks the directory in order; returns the index of the one main Info.plist entry.
Expected<std::uint64_t> checkEntries(const zip::Directory& directory) {
  std::uint64_t total = 0;
  std::optional<std::uint64_t> main;
  for (std::uint64_t i = 0; i < directory.count; ++i) {
    const zip::Entry& entry = directory.entries[i];
    const std::string name = withSlashes(entry.name);
    if (unsafePath(name)) return fail(refusal("В IPA найден небезопасный путь."));
    // Arranged so that the sum never overflows: total stays at or below the limit.
    if (entry.size > kMaxTotalSize || total > kMaxTotalSize - entry.size) return fail(refusal("IPA слишком велик."));
    total += entry.size;
    if (symbolicLink(entry)) return fail(refusal("Структура IPA не поддерживается."));
    if (mainInfoName(name)) {
      if (main) return fail(refusal("IPA содержит несколько основных приложений."));
      main = i;
    }
  }
  if (!main || directory.entries[*main].size > kMaxInfoSize)
    return fail(refusal("В IPA нет корректного Payload/приложение.app/Info.plist."));
  return *main;
}

App appFrom(const plist::Dict& info, std::string_view storedName) {
  const auto text = [&](std::string_view key) { return Text(plist::find(info, key)); };
  App app;
  app.ID = text("CFBundleIdentifier");
  app.Name = text("CFBundleDisplayName");
  if (app.Name.empty()) app.Name = text("CFBundleName");
  if (app.Name.empty()) app.Name = folderName(storedName);
  app.Version = text("CFBundleShortVersionString");
  if (app.Version.empty()) app.Version = text("CFBundleVersion");
  return app;
}

}  // namespace

Expected<App> Inspect(std::string_view utf8Path) {
  LocalFile file;
  return Inspect(utf8Path, file);
}

Expected<App> Inspect(std::string_view utf8Path, LocalFile& file) {
  if (!file.open(utf8Path)) return fail(notZip());
  const auto directory = zip::readDirectory(file, kMaxEntries);
  if (!directory) return fail(notZip());
  if (directory->count > kMaxEntries) return fail(refusal("В IPA слишком много файлов."));
  const auto archive = zip::Archive::open(file);
  if (!archive || !sameEntries(*directory, *archive)) return fail(notZip());

  const auto main = checkEntries(*directory);
  if (!main) return fail(main.error());

  // One byte over the limit tells an oversized entry apart, whatever size it declares.
  const auto bytes = archive->read(*main, kMaxInfoSize + 1);
  if (!bytes) return fail(bytes.error());
  if (bytes->size() > kMaxInfoSize) return fail(refusal("Info.plist слишком велик."));

  const auto info = plist::parse(std::string_view(*bytes));
  const plist::Dict* dict = info ? info->get<plist::Dict>() : nullptr;
  if (!dict) return fail(refusal("Не удалось прочитать сведения об IPA."));

  App app = appFrom(*dict, directory->entries[*main].name);
  if (!ValidBundle(app.ID)) return fail(refusal("В IPA некорректный идентификатор приложения."));
  return app;
}

}  // namespace core
