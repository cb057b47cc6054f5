// Runs the phone simulator as a child process for tests and benchmarks: each instance gets
// its own temporary folder, config, log and listening address, so suites can run in parallel.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace phonesim {

// A phone as most tests want it: paired, session and service TLS on, a few lockdown values,
// no applications, one USB entry (with this mux number when not 0, else the next free one).
// Tests change members before starting the simulator.
nlohmann::json trustedPhone(const std::string& serial, int deviceID = 0);

// A whole config: {"phones": [...]} with these phones in this order.
nlohmann::json configWith(const std::vector<nlohmann::json>& phones);

class Simulator {
 public:
  enum class Listen { Tcp, Local };

  // Writes `config` ({"phones": [...]}) and starts the simulator; waits for its address.
  // Without `keepLog` the simulator writes no log (benchmarks). Throws std::runtime_error
  // when it does not start (a test cannot go on without it).
  explicit Simulator(const nlohmann::json& config, Listen listen = Listen::Tcp, bool keepLog = true);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // The value for USBMUXD_SOCKET_ADDRESS: "127.0.0.1:port" or a socket path.
  const std::string& address() const;

  // Points this process's USBMUXD_SOCKET_ADDRESS at the simulator.
  void useInThisProcess() const;

  // Every log entry written so far, once each accepted connection has closed (waiting at most
  // a few seconds for the simulator to notice closes).
  std::vector<nlohmann::json> log() const;

  // A scratch folder that lives as long as the simulator.
  std::string folder() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace phonesim
