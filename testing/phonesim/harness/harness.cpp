/*
 * Builds simulator configs and runs the simulator program as a child process, one per Simulator
 * object. The constructor writes the config into a private temporary folder, starts the program
 * with --config, --listen and, when asked, --log pointing into that folder. It then takes the
 * first line of the program's standard output as the address. log() rereads the line-per-entry log
 * file until every "accept" has a matching "close". The destructor kills the process before the
 * folder is removed.
 */
#include "phonesim/harness/harness.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace phonesim {

nlohmann::json trustedPhone(const std::string& serial, int deviceID) {
  nlohmann::json usb{{"type", "USB"}};
  // With 0 the "deviceId" key is left out of the USB entry entirely.
  if (deviceID != 0) usb["deviceId"] = deviceID;
  return nlohmann::json{
      {"serial", serial},
      {"connections", nlohmann::json::array({usb})},
      {"values",
       {{"DeviceName", "iPhone Анны"},
        {"ProductType", "iPhone15,2"},
        {"ProductVersion", "17.5.1"},
        {"BuildVersion", "21F90"},
        {"SerialNumber", "F2LXK0ABCDEF"},
        {"ModelNumber", "MQ0T3"},
        {"RegionInfo", "RU/A"}}},
      {"domains",
       {{"com.apple.mobile.battery", {{"BatteryCurrentCapacity", 87}, {"BatteryIsCharging", true}}},
        {"com.apple.disk_usage", {{"TotalDiskCapacity", 127989493760}, {"TotalDataAvailable", 51234567890}}}}},
  };
}

nlohmann::json configWith(const std::vector<nlohmann::json>& phones) {
  nlohmann::json config = nlohmann::json::object();
  // The vector becomes a JSON array in the same order as given.
  config["phones"] = phones;
  return config;
}

// The folder holds the config, the log and any local socket; QTemporaryDir removes it when Impl is
// destroyed, which happens after the destructor body has killed the process.
struct Simulator::Impl {
  QTemporaryDir folder;
  QProcess process;
  std::string address;
  std::string logPath;
};

namespace {

QString local(const std::string& text) { return QString::fromStdString(text); }

// A line that does not parse, such as one cut short, is skipped rather than throwing. A missing
// file yields an empty vector.
std::vector<nlohmann::json> readLines(const std::string& path) {
  std::vector<nlohmann::json> entries;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded()) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

Simulator::Simulator(const nlohmann::json& config, Listen listen, bool keepLog) : impl_(std::make_unique<Impl>()) {
  if (!impl_->folder.isValid()) throw std::runtime_error("no temporary folder for the simulator");
  const std::string folder = impl_->folder.path().toStdString();
  const std::string configPath = folder + "/config.json";
  impl_->logPath = folder + "/log.jsonl";
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before the program starts and reads it.
  std::ofstream(configPath, std::ios::binary) << config.dump();

  // Port 0 lets the system choose a free port; the real one comes back on standard output. The
  // local socket lives in this instance's own folder.
  const std::string where = listen == Listen::Tcp ? "tcp:127.0.0.1:0" : "unix:" + folder + "/usbmuxd";
  // Keeping stderr separate means canReadLine below sees only stdout, so the first line is the
  // address; stderr is kept for the failure message.
  impl_->process.setProcessChannelMode(QProcess::SeparateChannels);
  QStringList arguments{"--config", local(configPath), "--listen", local(where)};
  // Without --log no log file exists, so log() returns an empty vector at once.
  if (keepLog) arguments << "--log" << local(impl_->logPath);
  // A start that fails outright is tried once more: under Wine one did, once, while other suites
  // were starting programs beside it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    impl_->process.start(local(PHONESIM_PROGRAM), arguments);
    if (impl_->process.waitForStarted(10000)) break;
    if (attempt == 1)
      throw std::runtime_error("the simulator did not start: " + impl_->process.errorString().toStdString());
  }
  // Waits up to 30 seconds for a whole line, giving up early if the program has already exited,
  // and reports what it wrote to stderr.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!impl_->process.canReadLine()) {
    if (std::chrono::steady_clock::now() > until || impl_->process.state() == QProcess::NotRunning)
      throw std::runtime_error("the simulator gave no address: " + impl_->process.readAllStandardError().toStdString());
    impl_->process.waitForReadyRead(100);
  }
  impl_->address = impl_->process.readLine().trimmed().toStdString();
}

Simulator::~Simulator() {
  // The process gets no chance to shut down on its own. waitForFinished reaps it before the folder
  // goes away.
  impl_->process.kill();
  impl_->process.waitForFinished(5000);
}

const std::string& Simulator::address() const { return impl_->address; }

// Only this process and children started after this call see the new value.
void Simulator::useInThisProcess() const { qputenv("USBMUXD_SOCKET_ADDRESS", QByteArray::fromStdString(impl_->address)); }

std::vector<nlohmann::json> Simulator::log() const {
  // The simulator notices a close only when its read fails, a moment after the client is done.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    auto entries = readLines(impl_->logPath);
    // open is accepts minus closes. For example, two accepts and one close give 1, so the file is
    // reread every 10 ms. After 5 seconds the entries are returned even if unbalanced.
    int open = 0;
    for (const auto& entry : entries) {
      const std::string event = entry.value("event", "");
      if (event == "accept") ++open;
      if (event == "close") --open;
    }
    if (open == 0 || std::chrono::steady_clock::now() > until) return entries;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string Simulator::folder() const { return impl_->folder.path().toStdString(); }

}  // namespace phonesim
