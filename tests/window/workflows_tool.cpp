/*
 * Helpers that let workflow tests drive a recorded download tool and inspect what it left behind.
 * StandIn points the tool, through environment variables, at a record file and optionally a
 * scenario file in the test's data folder. runs parses that record line by line, and requests and
 * running are both derived from it. RunningMarker names a file in its own temporary folder and
 * polls until it appears, while leftovers and ipaFiles list matching names in a folder.
 */
#include "workflows_tool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace window::testing {
namespace {

QString recordPath(const QString& folder) { return folder + QStringLiteral("/tool-runs.jsonl"); }

// Returns an empty string when the file cannot be opened, otherwise the lowercase hex SHA-256 that
// client passes along with the tool path.
QString digest(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return QString::fromLatin1(hash.result().toHex());
}

bool ended(const nlohmann::json& run) {
  const long long pid = run.value("pid", 0LL);
#ifdef _WIN32
  // Process ids come back at once on Windows: a process with the id that started at another
  // time is another program, and the run has ended.
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (!process) return true;
  FILETIME created{}, exited{}, kernel{}, user{};
  // The creation time, packed from its two 32-bit halves, must equal the recorded "started" value,
  // or the id now belongs to another process.
  const bool same = GetProcessTimes(process, &created, &exited, &kernel, &user) &&
                    static_cast<long long>((static_cast<unsigned long long>(created.dwHighDateTime) << 32) |
                                           created.dwLowDateTime) == run.value("started", 0LL);
  const bool done = !same || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return done;
#else
  // Signal 0 only probes the process; only ESRCH counts as ended, so any other error, such as a
  // refused permission, counts as still running.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

}  // namespace

StandIn::StandIn(const QString& dataFolder) : folder_(dataFolder) {
  // Runs started from now on append to the record in this folder; a scenario left from earlier is
  // cleared, which is the same state demo sets.
  qputenv("FAKE_IPATOOL_RECORD", recordPath(folder_).toUtf8());
  qunsetenv("FAKE_IPATOOL_SCENARIO");
}

StandIn::~StandIn() {
  qunsetenv("FAKE_IPATOOL_RECORD");
  qunsetenv("FAKE_IPATOOL_SCENARIO");
}

store::Client StandIn::client() const {
  const QString tool = QString::fromUtf8(FAKE_IPATOOL);
  return store::Client{tool.toStdString(), folder_.toStdString(), digest(tool).toStdString()};
}

// Overwrites scenario.json on each call; the environment variable is set even when the file could
// not be written.
void StandIn::scenario(const nlohmann::json& steps) {
  const QString path = folder_ + QStringLiteral("/scenario.json");
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::fromStdString(steps.dump()));
  qputenv("FAKE_IPATOOL_SCENARIO", path.toUtf8());
}

void StandIn::demo() { qunsetenv("FAKE_IPATOOL_SCENARIO"); }

std::vector<nlohmann::json> StandIn::runs() const {
  std::vector<nlohmann::json> entries;
  QFile file(recordPath(folder_));
  if (!file.open(QIODevice::ReadOnly)) return entries;
  std::istringstream lines(file.readAll().toStdString());
  for (std::string line; std::getline(lines, line);) {
    // A line still being written does not parse yet; it is read the next time.
    if (line.empty()) continue;
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<std::vector<std::string>> StandIn::requests() const {
  std::vector<std::vector<std::string>> words;
  for (const auto& run : runs()) {
    const auto args = run.value("args", std::vector<std::string>{});
    // Skips the first three arguments, clamped so that a run with fewer than three gives an empty
    // list instead of starting past the end.
    words.emplace_back(args.begin() + std::min<std::ptrdiff_t>(3, static_cast<std::ptrdiff_t>(args.size())), args.end());
  }
  return words;
}

bool StandIn::allEnded() const { return running() == 0; }

// Rereads the whole record on each call, so runs started since the previous call are counted as
// well.
int StandIn::running() const {
  int count = 0;
  for (const auto& run : runs()) {
    if (!ended(run)) ++count;
  }
  return count;
}

RunningMarker::RunningMarker() : path_((dir_.path() + QStringLiteral("/running")).toStdString()) {}

bool RunningMarker::wait(int timeoutMs) const {
  return QTest::qWaitFor([this] { return QFile::exists(QString::fromStdString(path_)); }, timeoutMs);
}

std::vector<std::string> leftovers(const QString& folder) {
  std::vector<std::string> names;
  for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (name.startsWith(QStringLiteral(".vantorix-"))) names.push_back(name.toStdString());
  }
  return names;
}

std::vector<std::string> ipaFiles(const QString& folder) {
  std::vector<std::string> names;
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ipa")}, QDir::Files, QDir::Name))
    names.push_back(name.toStdString());
  return names;
}

}  // namespace window::testing
