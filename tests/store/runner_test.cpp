// The runner against the real stand-in: verification before every start, the command line
// and environment the tool sees, bounded output, exit status and cancellation.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <thread>

#include "tool_fixture.h"

namespace storetest {
namespace {

// The exact sentences the runner reports. Messages are compared whole, so any change to the
// runner's wording must be made here too.
const std::string kMissing = "Не найден модуль загрузки. Распакуйте весь ZIP в одну папку.";
const std::string kAltered = "Модуль загрузки повреждён или заменён. Загрузите архив Вантрикса заново.";
const std::string kStopped = "Операция остановлена или превысила время ожидания.";

// The per-stream cap of 2 × 1048576 bytes. The expected output sizes below are built from it.
constexpr std::size_t kLimit = 2097152;

class RunnerTest : public ToolTest {};

// The lambda takes unsigned char because std::toupper is undefined for negative char values. Only
// ASCII letters change, so a hex digest's a–f become A–F.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

TEST_F(RunnerTest, RefusesAMissingOrAlteredToolWithoutStartingIt) {
  // A scenario that would succeed, so any failure below can only come from verification.
  scenario(json::array({{{"stdout", "{\"success\":true}"}}}));
  const auto altered = folder() / "altered";
  std::string bytes = readFile(standIn());
  // Flipping the lowest bit of the middle byte changes the content but keeps the size the same.
  bytes[bytes.size() / 2] ^= 0x01;
  writeFile(altered, bytes);
  std::filesystem::permissions(altered, std::filesystem::perms::owner_all);
  const std::string digest = client.ExpectedSHA;

  struct Case {
    const char* what;
    std::string executable;
    std::string expected;
    std::string sentence;
  };
  // An absent path and a folder both give the missing sentence. An existing file with any digest
  // mismatch gives the altered one: uppercase hex, 63 of the 64 characters, or an empty expected
  // digest.
  const Case cases[] = {
      {"no file", (folder() / "tools" / "ipatool").string(), digest, kMissing},
      {"a folder", folder().string(), digest, kMissing},
      {"one byte changed", altered.string(), digest, kAltered},
      {"digest in capitals", standIn().string(), upper(digest), kAltered},
      {"digest cut short", standIn().string(), digest.substr(0, 63), kAltered},
      {"no digest", standIn().string(), "", kAltered},
  };
  for (const auto& c : cases) {
    // All cases share the assertions, so the trace labels each failure with its case.
    SCOPED_TRACE(c.what);
    client.Executable = c.executable;
    client.ExpectedSHA = c.expected;
    const store::Outcome outcome = client.Run(core::Token(), {"auth", "info"});
    ASSERT_FALSE(outcome.status);
    EXPECT_EQ(outcome.status.error().message, c.sentence);
    EXPECT_EQ(outcome.status.error().kind, core::ErrorKind::Sentence);
    EXPECT_EQ(outcome.output, "");
    EXPECT_TRUE(runs().empty()) << "the tool was started";
  }
}

TEST_F(RunnerTest, StartsTheToolWithFixedWordsAndItsOwnStateFolders) {
  scenario(json::array({{{"stdout", "{\"success\":true}\n"}}}));
  // Inherited spellings of both names must not reach the tool beside the runner's values.
  platform::setEnvironment("XDG_STATE_HOME", "/elsewhere");
  // A differently cased copy of each name. The loop at the end checks that no such spelling
  // reaches the tool.
  platform::setEnvironment("xdg_state_home", "/elsewhere-too");
  platform::setEnvironment("Mossgate_Cache_Dir", "/cache-elsewhere");
  const store::Outcome outcome = client.Run(core::Token(), {"auth", "info"});
  // Cleared straight after Run and before any ASSERT, so an early return cannot leave them set for
  // later tests.
  platform::setEnvironment("XDG_STATE_HOME", std::nullopt);
  platform::setEnvironment("xdg_state_home", std::nullopt);
  platform::setEnvironment("Mossgate_Cache_Dir", std::nullopt);

  ASSERT_TRUE(outcome.status) << outcome.status.error().message;
  EXPECT_EQ(outcome.output, "{\"success\":true}\n");
  const auto all = runs();
  ASSERT_EQ(all.size(), 1u);
  // Three fixed words come before the request words. requests() strips exactly these three.
  EXPECT_EQ(all[0]["args"], json({"--format", "json", "--non-interactive", "auth", "info"}));
  EXPECT_EQ(all[0]["stdin"], "");
  const json& env = all[0]["env"];
  EXPECT_EQ(env["XDG_STATE_HOME"], client.State);
  // The runner's own values replace the inherited ones: state goes to client.State, and the cache
  // goes to its "cache" subfolder.
  EXPECT_EQ(env["MOSSGATE_CACHE_DIR"], (std::filesystem::path(client.State) / "cache").string());
  // A name whose uppercase form matches one of the two variables but is spelled differently means
  // an inherited variant got through.
  for (const auto& [name, value] : env.items()) {
    const std::string folded = upper(name);
    if (folded == "XDG_STATE_HOME" || folded == "MOSSGATE_CACHE_DIR") {
      EXPECT_EQ(name, folded) << "an inherited spelling reached the tool";
    }
  }
}

TEST_F(RunnerTest, StartsTheVeryFileItVerified) {
  // A bare file name must not send the process facility searching PATH for another tool.
  scenario(json::array({{{"stdout", "{}"}}}));
  // The copy has the same bytes, so it passes the same digest check.
  std::filesystem::copy_file(standIn(), folder() / "ipatool");
  const auto previous = std::filesystem::current_path();
  // With the current folder changed, the bare name "ipatool" can only mean the copy. The old
  // folder is restored before any assertion.
  std::filesystem::current_path(folder());
  client.Executable = "ipatool";
  const store::Outcome outcome = client.Run(core::Token(), {"auth", "info"});
  std::filesystem::current_path(previous);
  EXPECT_TRUE(outcome.status) << outcome.status.error().message;
  EXPECT_EQ(runs().size(), 1u);
}

TEST_F(RunnerTest, KeepsTheFirstTwoMebibytesOfEachStream) {
  struct Case {
    json step;
    std::size_t size;
    std::string head;
    std::string tail;
  };
  // Each stream is capped on its own, and standard error follows standard output. Case one keeps
  // 2097152 bytes of output plus the 16-byte error line, 2097168 in all. Case two keeps the 4
  // bytes of "head" plus 2097152 bytes of error.
  const Case cases[] = {
      // 3 MiB on standard output: its first 2 MiB, then standard error directly after.
      {{{"stdoutFill", 3 * 1048576}, {"stderr", "{\"error\":\"tail\"}"}}, kLimit + 16, "xxxx", "xxxx{\"error\":\"tail\"}"},
      {{{"stdout", "head"}, {"stderrFill", 3 * 1048576}}, 4 + kLimit, "headxxxx", "xxxx"},
  };
  for (const auto& c : cases) {
    scenario(json::array({c.step}));
    const store::Outcome outcome = client.Run(core::Token(), {"auth", "info"});
    // Output past the cap is dropped, not reported: the run still succeeds.
    ASSERT_TRUE(outcome.status) << "the tool must end normally: " << outcome.status.error().message;
    EXPECT_EQ(outcome.output.size(), c.size);
    EXPECT_EQ(outcome.output.substr(0, c.head.size()), c.head);
    // The tail shows exactly where one stream ends and the next begins.
    EXPECT_EQ(outcome.output.substr(outcome.output.size() - c.tail.size()), c.tail);
  }
}

TEST_F(RunnerTest, AFailedExitIsAnOrdinaryErrorAndKeepsTheOutput) {
  scenario(json::array({{{"stdout", "log line\n"}, {"stderr", "{\"error\":\"boom\"}\n"}, {"exit", 3}}}));
  const store::Outcome outcome = client.Run(core::Token(), {"auth", "info"});
  ASSERT_FALSE(outcome.status);
  // A non-zero exit is kind Other, unlike the Sentence kind given for verification and
  // cancellation.
  EXPECT_EQ(outcome.status.error().kind, core::ErrorKind::Other);
  EXPECT_EQ(outcome.output, "log line\n{\"error\":\"boom\"}\n");
  // describe() takes the message from the "error" field of the tool's JSON line.
  EXPECT_EQ(store::describe(outcome).message, "boom");
}

#ifdef _WIN32
bool processGone(long long pid) {
  // If the process cannot be opened it counts as gone. Otherwise a zero-timeout wait tells whether
  // it has ended.
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return true;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}
#else
// Signal 0 only probes for the process. ESRCH means no such process exists, while any other error
// counts as still present.
bool processGone(long long pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }
#endif

TEST_F(RunnerTest, CancellingOrPassingTheDeadlineKillsTheTool) {
  const auto ready = folder() / "ready";
  // The tool prints "started", creates the ready file and sleeps 120 seconds. "never" would come
  // only after that sleep.
  scenario(json::array({{{"before", "started\n"}, {"ready", ready.string()}, {"delay", 120}, {"stdout", "never"}}}));
  const auto started = std::chrono::steady_clock::now();

  // Cancelled from another thread once the tool has printed its first line.
  core::Token token;
  // Polls every 10 ms, so the cancel comes only after the first line has been printed.
  std::thread canceller([&] {
    while (!std::filesystem::exists(ready)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    token.cancel();
  });
  const store::Outcome cancelled = client.Run(token, {"download"});
  // Joined before any assertion, so the thread never outlives the token it captures by reference.
  canceller.join();
  ASSERT_FALSE(cancelled.status);
  EXPECT_EQ(cancelled.status.error().message, kStopped);
  EXPECT_EQ(cancelled.status.error().kind, core::ErrorKind::Sentence);
  // What was printed before the cancel is kept, and "never" does not appear.
  EXPECT_EQ(cancelled.output, "started\n");

  // A deadline passing while the tool sleeps.
  const store::Outcome late = client.Run(core::Token().derive(std::chrono::milliseconds(300)), {"download"});
  // The 300 ms deadline passes during the sleep and gives the same stopped sentence.
  ASSERT_FALSE(late.status);
  EXPECT_EQ(late.status.error().message, kStopped);

  const auto all = runs();
  ASSERT_EQ(all.size(), 2u);
  // Each recorded pid must no longer exist, which shows the runner ended the tool rather than
  // leaving it running.
  for (const auto& run : all) EXPECT_TRUE(processGone(run["pid"].get<long long>()));
  // Far below the tool's own two-minute sleep: the runner did not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
}

TEST_F(RunnerTest, AnAlreadyCancelledTokenStartsNothing) {
  scenario(json::array({{{"stdout", "{}"}}}));
  core::Token token;
  // Cancelled before Run, so the runner must refuse without starting the tool. runs() stays empty.
  token.cancel();
  const store::Outcome outcome = client.Run(token, {"auth", "info"});
  ASSERT_FALSE(outcome.status);
  EXPECT_EQ(outcome.status.error().message, kStopped);
  EXPECT_TRUE(runs().empty());
}

}  // namespace
}  // namespace storetest
