/*
 * Runs a child through QProcess with a polling loop on the calling thread. The request becomes a
 * program, arguments and an environment built on the system one. After start and input, the loop
 * waits in 10 ms slices and drains both outputs into size-capped buffers after each slice. Every
 * slice checks the token, then either kills at once or sends stopInput and kills after stopGrace.
 */
#include "core/process.h"

#include "core/limited_buffer.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <algorithm>
#include <chrono>
#include <optional>

namespace core {
namespace {

QString qtext(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

std::string_view view(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QProcessEnvironment environmentFor(const ProcessRequest& request) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, value] : request.environment) {
    const QString key = qtext(name);
    // Names are compared without regard to case, so a request's `Path` replaces an inherited
    // `PATH` rather than sitting beside it.
    for (const QString& existing : environment.keys()) {
      if (existing.compare(key, Qt::CaseInsensitive) == 0) environment.remove(existing);
    }
    environment.insert(key, qtext(value));
  }
  return environment;
}

}  // namespace

ProcessOutcome runProcess(const ProcessRequest& request, const Token& token) {
  ProcessOutcome outcome;
  QProcess process;
  process.setProgram(qtext(request.program));
  QStringList arguments;
  for (const auto& argument : request.arguments) arguments << qtext(argument);
  process.setArguments(arguments);
  process.setProcessEnvironment(environmentFor(request));
  process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef Q_OS_WIN
  process.setCreateProcessArgumentsModifier(
      [](QProcess::CreateProcessArguments* args) { args->flags |= CREATE_NO_WINDOW; });
#endif

  // A token that has already ended means the child never starts; `started` stays false.
  if (token.cancelled()) {
    outcome.cancelled = true;
    return outcome;
  }
  process.start(QIODevice::ReadWrite);
  if (!process.waitForStarted(30000)) {
    outcome.failure = process.errorString().toStdString();
    return outcome;
  }
  outcome.started = true;
  if (!request.input.empty()) process.write(request.input.data(), static_cast<qint64>(request.input.size()));
  const bool stoppable = request.stopGrace.count() > 0;
  // With a grace, input stays open so stopInput can still be written when the token ends.
  if (!stoppable) process.closeWriteChannel();

  LimitedBuffer output(request.outputLimit);
  LimitedBuffer error(request.errorLimit);
  const auto drain = [&] {
    const QByteArray out = process.readAllStandardOutput();
    outcome.outputSeen += static_cast<std::size_t>(out.size());
    output.write(view(out));
    const QByteArray err = process.readAllStandardError();
    error.write(view(err));
    if (request.watchError) request.watchError(view(err));
  };

  // Short slices keep both the reaction to cancellation and the unread pipe data small.
  constexpr int sliceMs = 10;
  std::optional<std::chrono::steady_clock::time_point> killAt;
  while (process.state() != QProcess::NotRunning) {
    if (token.cancelled() && !outcome.cancelled) {
      outcome.cancelled = true;
      if (stoppable) {
        // The child gets its chance to tidy up; a deaf or hung one is killed all the same.
        process.write(request.stopInput.data(), static_cast<qint64>(request.stopInput.size()));
        process.waitForBytesWritten(sliceMs);
        process.closeWriteChannel();
        killAt = std::chrono::steady_clock::now() + request.stopGrace;
      } else {
        killAt = std::chrono::steady_clock::now();
      }
    }
    // With no grace, killAt is set to now, so the kill happens in the same slice that saw the
    // cancellation.
    if (killAt && std::chrono::steady_clock::now() >= *killAt) {
      process.kill();
      process.waitForFinished(-1);
      break;
    }
    // Either wait ends within a slice, so each pass of the loop takes at most about 20 ms before
    // the token is checked again.
    if (!process.waitForReadyRead(sliceMs)) process.waitForFinished(sliceMs);
    drain();
  }
  // A final drain collects whatever arrived between the last slice and the exit or kill.
  drain();
  outcome.output = std::move(output).take();
  outcome.error = std::move(error).take();
  // Checked again so that a token ending during the last slice still marks the outcome as
  // cancelled.
  if (token.cancelled()) outcome.cancelled = true;

  // After a crash exit, exitCode stays -1 and failure holds the process facility's error text.
  if (process.exitStatus() == QProcess::CrashExit) {
    outcome.failure = process.errorString().toStdString();
  } else {
    outcome.exitCode = process.exitCode();
    if (outcome.exitCode != 0) outcome.failure = "exit status " + std::to_string(outcome.exitCode);
  }
  return outcome;
}

}  // namespace core
