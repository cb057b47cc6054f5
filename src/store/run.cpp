#include <QFile>
#include <QString>

#include <system_error>

#include "core/process.h"
#include "platform/platform.h"
#include "store/client.h"
#include "store/digest.h"
#include "store/known_failures.h"
#include "store/output.h"
#include "store/wipe.h"

namespace store {
namespace {

constexpr const char* kToolMissing = "Не найден модуль загрузки. Распакуйте весь ZIP в одну папку.";
constexpr const char* kToolAltered = "Модуль загрузки повреждён или заменён. Загрузите архив Вантрикса заново.";
constexpr const char* kStopped = "Операция остановлена или превысила время ожидания.";
constexpr std::size_t kToolOutputLimit = 2097152;  // 2 MiB per stream and run

Outcome refused(const char* sentence) { return Outcome{{}, core::fail(core::Error::sentence(sentence))}; }

// The file that is hashed must be the file that is started: a bare name would be looked up
// on PATH by the process facility, so both use the absolute path.
std::string absolute(const std::string& utf8) {
  std::error_code error;
  const auto path = std::filesystem::absolute(platform::pathFromUtf8(utf8), error);
  return error ? utf8 : platform::utf8FromPath(path);
}

}  // namespace

core::Error describe(const Outcome& failed) {
  if (!failed.status && failed.status.error().kind == core::ErrorKind::Sentence) return failed.status.error();
  return core::Error{explain(Diagnostic(failed.output))};
}

Outcome Client::Run(const core::Token& token, const std::vector<std::string>& words, std::string_view input) const {
  const std::string program = absolute(Executable);
  {
    QFile tool(QString::fromStdString(program));
    if (program.empty() || !tool.open(QIODevice::ReadOnly)) return refused(kToolMissing);
    const auto digest = sha256Hex(tool);
    if (!digest) return Outcome{{}, core::fail(digest.error())};
    // Exact comparison: the expected digest is lower-case by contract, anything else differs.
    if (*digest != ExpectedSHA) return refused(kToolAltered);
  }

  core::ProcessRequest request;
  request.program = program;
  request.arguments = {"--format", "json", "--non-interactive"};
  request.arguments.insert(request.arguments.end(), words.begin(), words.end());
  request.environment = {
      {"MOSSGATE_CACHE_DIR", platform::utf8FromPath(platform::pathFromUtf8(State) / "cache")},
      {"XDG_STATE_HOME", State},
  };
  request.input.assign(input);
  const Wipe wipeInput(request.input);  // the input may be the sign-in record

  // A talkative tool can neither exhaust memory nor ever see a failed write.
  request.outputLimit = request.errorLimit = kToolOutputLimit;
  const core::ProcessOutcome process = core::runProcess(request, token);

  Outcome outcome{process.output + process.error, {}};
  if (process.cancelled || token.cancelled()) outcome.status = core::fail(core::Error::sentence(kStopped));
  else if (!process.failure.empty()) outcome.status = core::fail(process.failure);
  return outcome;
}

}  // namespace store
