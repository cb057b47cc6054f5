// Acts out a scenario file: a JSON list of steps, the first that fits the request answers.
//
//   "when"        words that must appear in a row among the request words (any request when absent)
//   "stdin"       text that standard input must contain
//   "before"      printed on standard output at once, before the delay
//   "ready"       a file created once "before" is out, so a test knows the tool is running
//   "partial"     for a download, that many bytes written to "--output" plus ".tmp" before the
//                 delay, as the tool writes a package while it arrives
//   "delay"       seconds to sleep
//   "ipa"         for a download, the package written at "--output": {"copy": fixture path}
//                 or {"bundle", "version", "name", "padding"}; "bundle" defaults to the
//                 requested "--bundle-identifier"
//   "stdoutFill", "stderrFill"   that many filler bytes, printed before the texts below
//   "stdout", "stderr"           texts
//   "exit"        exit status (0 when absent)
//   "fail"        instead of the three above: the tool's own report of a failure with this
//                 "error" text, one JSON line on standard output and exit status 1
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_ipatool.h"
#include "platform/platform.h"

namespace fake {
namespace {

using json = nlohmann::json;

bool fits(const json& step, const Request& request) {
  if (step.contains("when")) {
    const auto when = step["when"].get<std::vector<std::string>>();
    if (std::search(request.words.begin(), request.words.end(), when.begin(), when.end()) == request.words.end())
      return false;
  }
  if (step.contains("stdin") && request.input.find(step["stdin"].get<std::string>()) == std::string::npos) return false;
  return true;
}

void fill(std::FILE* stream, std::uint64_t count) {
  static const std::string chunk(65536, 'x');
  while (count > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, chunk.size()));
    std::fwrite(chunk.data(), 1, take, stream);
    count -= take;
  }
}

void print(std::FILE* stream, const json& step, const char* fillKey, const char* textKey) {
  if (step.contains(fillKey)) fill(stream, step[fillKey].get<std::uint64_t>());
  if (step.contains(textKey)) {
    const auto& text = step[textKey].get_ref<const std::string&>();
    std::fwrite(text.data(), 1, text.size(), stream);
  }
  std::fflush(stream);
}

// Returns false with a reason when the package could not be written.
bool writeIpa(const json& ipa, const Request& request, std::string& failure) {
  const auto output = request.option("--output");
  if (!output) return failure = "download without --output", false;
  if (ipa.contains("copy")) {
    std::error_code error;
    std::filesystem::copy_file(platform::pathFromUtf8(ipa["copy"].get<std::string>()), platform::pathFromUtf8(*output),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) failure = error.message();
    return !error;
  }
  Package package;
  package.bundle = ipa.value("bundle", request.option("--bundle-identifier").value_or("com.example.unknown"));
  package.version = ipa.value("version", package.version);
  package.name = ipa.value("name", package.name);
  package.padding = ipa.value("padding", std::uint64_t{0});
  return writePackage(*output, package, failure);
}

int refuse(const std::string& why) {
  emit(Reply{{}, line({{"level", "error"}, {"error", "fake-ipatool: " + why}, {"success", false}}), 64});
  return 64;
}

}  // namespace

int playScenario(const std::string& scenarioPath, const Request& request) {
  std::ifstream in(platform::pathFromUtf8(scenarioPath), std::ios::binary);
  const json steps = json::parse(in, nullptr, false);
  if (!steps.is_array()) return refuse("unreadable scenario " + scenarioPath);
  try {
    const auto step = std::find_if(steps.begin(), steps.end(), [&](const json& s) { return fits(s, request); });
    if (step == steps.end()) return refuse("no scenario step for this request");

    print(stdout, *step, "", "before");
    if (step->contains("ready")) std::ofstream(platform::pathFromUtf8((*step)["ready"].get<std::string>())) << "ready";
    if (const auto output = request.option("--output"); output && step->contains("partial")) {
      std::ofstream partial(platform::pathFromUtf8(*output + ".tmp"), std::ios::binary);
      const std::string zeros((*step)["partial"].get<std::size_t>(), '\0');
      partial.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    if (step->contains("delay"))
      std::this_thread::sleep_for(std::chrono::duration<double>((*step)["delay"].get<double>()));
    if (step->contains("ipa")) {
      std::string failure;
      if (!writeIpa((*step)["ipa"], request, failure)) return refuse(failure);
    }
    if (step->contains("fail")) {
      const Reply failed = failure((*step)["fail"].get<std::string>());
      emit(failed);
      return failed.status;
    }
    print(stdout, *step, "stdoutFill", "stdout");
    print(stderr, *step, "stderrFill", "stderr");
    return step->value("exit", 0);
  } catch (const json::exception& bad) {
    return refuse(std::string("bad scenario: ") + bad.what());
  }
}

}  // namespace fake
