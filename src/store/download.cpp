/*
 * Downloads one app's IPA into a chosen folder. It checks the bundle identifier, makes a temporary
 * folder inside the target folder, resolves the store identifier and runs the tool's download into
 * package.ipa there. Then it inspects the package and refuses a different app, a path that is too
 * long or a name already taken. Only after those checks does it pass the package to saveNew at its
 * final name.
 */
#include <filesystem>
#include <system_error>

#include "core/bundle.h"
#include "core/filename.h"
#include "core/ipa.h"
#include "platform/platform.h"
#include "store/client.h"
#include "store/identifier.h"
#include "store/save.h"
#include "store/temp_folder.h"

namespace store {
namespace {

// Older Windows versions refuse longer paths in many places.
constexpr std::size_t kPathLimit = 240;

std::vector<std::string> downloadWords(const std::string& output, const core::App& app, bool installed) {
  std::vector<std::string> words{"download", "--platform", "iphone", "--output", output};
  const auto named = appWords(app);
  words.insert(words.end(), named.begin(), named.end());
  // Example: StoreID "123", installed, StoreVersionID "456" gives download --platform iphone
  // --output <path> --app-id 123 --external-version-id 456.
  if (installed && usable(app.StoreVersionID)) words.insert(words.end(), {"--external-version-id", app.StoreVersionID});
  return words;
}

}  // namespace

core::Expected<std::string> Client::Download(const core::Token& token, std::string_view folder, bool installed,
                                             core::App app) const {
  if (!core::ValidBundle(app.ID)) return core::fail("Не выбрано приложение.");

  std::error_code error;
  // Making the path absolute and normal removes "." and ".." parts, so the length check below
  // measures the real path.
  const std::filesystem::path base = std::filesystem::absolute(platform::pathFromUtf8(folder), error).lexically_normal();
  if (error) return core::fail(platform::systemMessage(error));

  const auto temporary = TempFolder::create(base);
  // Failing here means nothing could be written in the chosen folder, before any time is spent
  // downloading.
  if (!temporary)
    return core::fail("Не удалось создать файл в выбранной папке. Выберите доступную папку, например «Загрузки».");

  // Resolve never fails; without a usable StoreID, appWords falls back to the bundle identifier.
  app = Resolve(token, std::move(app));
  const std::string package = platform::utf8FromPath(temporary->path() / "package.ipa");
  const Outcome outcome = Run(token, downloadWords(package, app, installed));
  if (!outcome.status) return core::fail("Загрузка не выполнена. " + describe(outcome).message);

  auto inspected = core::Inspect(package);
  if (!inspected) return core::fail(inspected.error());
  // Checked against the requested bundle identifier, so a mismatched package is never saved.
  if (inspected->ID != app.ID) return core::fail("Apple вернула другое приложение; файл не сохранён.");

  // The name as the phone lists it, the version as the package states it.
  inspected->Name = app.Name;
  const std::string target = platform::utf8FromPath(base / platform::pathFromUtf8(core::Filename(*inspected)));
  // The limit counts UTF-8 bytes, so a Cyrillic letter in the name uses two.
  if (target.size() > kPathLimit)
    return core::fail("Путь слишком длинный для старой Windows. Выберите папку ближе к корню диска.");

  // A link is judged by itself, not by what it points to: nothing at all may be there.
  const auto existing = std::filesystem::symlink_status(platform::pathFromUtf8(target), error);
  // Anything other than not_found stops the save, including a dangling link; when the check itself
  // failed, the system message is reported instead.
  if (existing.type() != std::filesystem::file_type::not_found) {
    if (error) return core::fail(platform::systemMessage(error));
    return core::fail("Файл с таким названием и версией уже существует. Выберите другую папку.");
  }

  // saveNew moves the inspected package to `target`; its error is passed on unchanged.
  if (auto saved = saveNew(package, target); !saved) return core::fail(saved.error());
  return target;
}

}  // namespace store
