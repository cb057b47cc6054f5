/*
 * Turns a list of chosen IPA paths into an install plan in three passes: inspect each file, keep
 * one file per application ID, then drop the kept files whose version the phone already has. Each
 * left-out reason is stored with its file's index in `paths`, so a final stable sort by that index
 * lists the reasons in the order the files were chosen. The files to install are ordered by
 * lower-cased name instead. compareVersions supplies the single version rule that both the choice
 * between files and the installed check use.
 */
#include "window/install_plan.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <map>

#include "core/ipa.h"
#include "core/lower_case.h"

namespace window {
namespace {

// The next dot-separated component of `rest` as a number; one that is no number counts as 0.
unsigned long long takeComponent(std::string_view& rest) {
  const std::size_t dot = rest.find('.');
  const std::string_view part = rest.substr(0, dot);
  // Without a dot the rest becomes empty, which is what ends the loop in compareVersions.
  rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  // A partly numeric part such as "2a" parses 2 but stops early, so it counts as 0, as does an
  // empty part in "1..2".
  return error == std::errc() && end == part.data() + part.size() ? value : 0;
}

QString fileName(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName(); }

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
  // A side that has run out yields 0 each round, so "1.2" equals "1.2.0" while "1.2" is below
  // "1.2.1".
  while (!a.empty() || !b.empty()) {
    const auto left = takeComponent(a);
    const auto right = takeComponent(b);
    if (left != right) return left < right ? -1 : 1;
  }
  return 0;
}

InstallPlan planInstall(const std::vector<std::string>& paths, const std::vector<core::App>& installed,
                        const core::Token& token) {
  InstallPlan plan;
  std::vector<PlannedIpa> inspected;
  std::vector<std::pair<std::size_t, LeftOut>> leftOut;
  // Parallel to `inspected`: chosenAt[j] is the index in `paths` of inspected[j].
  std::vector<std::size_t> chosenAt;
  // Once cancelled, the files not yet inspected appear in neither the install list nor the
  // left-out list.
  for (std::size_t i = 0; i < paths.size() && !token.cancelled(); ++i) {
    auto app = core::Inspect(paths[i]);
    if (!app) {
      leftOut.push_back({i, {fileName(paths[i]), QString::fromStdString(app.error().message)}});
      continue;
    }
    inspected.push_back({paths[i], std::move(*app)});
    chosenAt.push_back(i);
  }

  // The highest version of each application; the first file of equal ones.
  std::map<std::string, std::size_t> best;
  for (std::size_t i = 0; i < inspected.size(); ++i) {
    const auto [at, fresh] = best.try_emplace(inspected[i].app.ID, i);
    // Only the first index is inserted, and later ones replace it only when strictly higher:
    // versions 1.0, 2.0, 2.0 keep index 1.
    if (!fresh && compareVersions(inspected[i].app.Version, inspected[at->second].app.Version) > 0) at->second = i;
  }
  for (std::size_t i = 0; i < inspected.size(); ++i) {
    const PlannedIpa& file = inspected[i];
    // Every inspected ID was inserted above, so this lookup never adds an entry.
    const std::size_t kept = best[file.app.ID];
    if (kept != i) {
      leftOut.push_back({chosenAt[i], {fileName(file.path), QStringLiteral("выбрана версия %1")
                                                                .arg(QString::fromStdString(inspected[kept].app.Version))}});
      continue;
    }
    const bool there = std::any_of(installed.begin(), installed.end(), [&](const core::App& app) {
      // Numeric comparison, so "1.0" on the phone matches a file stating "1.0.0".
      return app.ID == file.app.ID && compareVersions(app.Version, file.app.Version) == 0;
    });
    if (there) {
      leftOut.push_back({chosenAt[i], {fileName(file.path), QStringLiteral("уже установлено")}});
      continue;
    }
    plan.install.push_back(file);
  }

  std::stable_sort(plan.install.begin(), plan.install.end(), [](const PlannedIpa& a, const PlannedIpa& b) {
    return core::lowerCase(a.app.Name) < core::lowerCase(b.app.Name);
  });
  // Merges inspection failures with the later reasons by the file's chosen position.
  std::stable_sort(leftOut.begin(), leftOut.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [at, line] : leftOut) plan.leftOut.push_back(std::move(line));
  return plan;
}

QString leftOutLines(const std::vector<LeftOut>& leftOut) {
  QStringList lines;
  for (const LeftOut& line : leftOut) lines << line.file + QStringLiteral(": ") + line.reason;
  // No trailing newline; an empty list gives an empty string.
  return lines.join(QLatin1Char('\n'));
}

}  // namespace window
