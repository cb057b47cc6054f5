#include "child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace childrun {
namespace {

// wait4's ru_maxrss would not do: posix_spawn shares the parent's memory until exec, and exec
// folds the parent's high-water mark (large fixtures built by the benchmark) into the child's.
long highWaterKiB(pid_t child) {
  std::ifstream status("/proc/" + std::to_string(child) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return 0;
}

void drain(int fd, std::string& into) {
  std::array<char, 65536> chunk;
  for (ssize_t got; (got = read(fd, chunk.data(), chunk.size())) > 0;) into.append(chunk.data(), static_cast<std::size_t>(got));
}

}  // namespace

ChildRun run(std::vector<std::string> arguments, std::vector<std::string> environment) {
  ChildRun run;
  const auto started = std::chrono::steady_clock::now();
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  // Read while the child runs, so a large answer never fills the pipe and stalls it.
  fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The added entries come first: getenv takes the first entry of a name.
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  for (char** entry = environ; *entry; ++entry) envp.push_back(*entry);
  envp.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  int status = 0;
  rusage usage{};
  while (spawned == 0 && wait4(child, &status, WNOHANG, &usage) == 0) {
    run.peakKiB = std::max(run.peakKiB, highWaterKiB(child));
    drain(pipeEnds[0], run.output);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  drain(pipeEnds[0], run.output);
  close(pipeEnds[0]);
  run.elapsed = std::chrono::steady_clock::now() - started;
  run.cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  if (spawned == 0 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.exitedZero = run.exitCode == 0;
  return run;
}

std::optional<std::string> onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace childrun
