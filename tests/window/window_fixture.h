// A real main window over the real device command process and the phone simulator, with the
// scripted dialog seam. Each arrangement of connected phones is a simulator of its own, so a
// test plugs and unplugs phones by switching between them.
#pragma once

#include <QIcon>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/device_runner.h"
#include "app/history.h"
#include "phonesim/harness/harness.h"
#include "store/client.h"
#include "window/application.h"
#include "window/main_window.h"
#include "scripted_dialogs.h"

namespace window::testing {

struct TestApp {
  std::string id, name, version;
};

// A trusted phone with this name, system version and applications.
inline nlohmann::json phone(const std::string& serial, const std::string& name, const std::string& ios,
                            const std::vector<TestApp>& apps = {}) {
  nlohmann::json config = phonesim::trustedPhone(serial);
  config["values"]["DeviceName"] = name;
  if (ios.empty()) config["values"].erase("ProductVersion");
  else config["values"]["ProductVersion"] = ios;
  config["apps"] = nlohmann::json::array();
  for (const TestApp& app : apps)
    config["apps"].push_back({{"CFBundleIdentifier", app.id},
                              {"CFBundleDisplayName", app.name},
                              {"CFBundleShortVersionString", app.version}});
  return config;
}

class Phones final : public app::DeviceRunner {
 public:
  explicit Phones(std::string executable) : executable_(std::move(executable)) {}

  // These phones are connected from now on (a simulator of their own).
  void connect(const std::vector<nlohmann::json>& phones) {
    auto sim = std::make_unique<phonesim::Simulator>(phonesim::configWith(phones), phonesim::Simulator::Listen::Tcp, false);
    runners_.push_back(std::make_unique<app::ProcessDeviceRunner>(executable_, sim->address()));
    sims_.push_back(std::move(sim));
    current_ = runners_.back().get();
  }

  core::Expected<device::Payload> run(const core::Token& token, const app::DeviceRequest& request) const override {
    return run(token, request, {});
  }
  core::Expected<device::Payload> run(const core::Token& token, const app::DeviceRequest& request,
                                      const core::ProgressSink& progress) const override {
    if (request.command == app::DeviceCommand::Devices) ++scans;
    if (request.command == app::DeviceCommand::Pair) ++pairs;
    if (request.command == app::DeviceCommand::Install) {
      std::lock_guard lock(mutex_);
      installs_.push_back(request.ipa);
    }
    return current_.load()->run(token, request, progress);
  }

  // The IPA paths of the "install" commands started so far, in order.
  std::vector<std::string> installs() const {
    std::lock_guard lock(mutex_);
    return installs_;
  }
  // The simulator of the phones connected last.
  const phonesim::Simulator& simulator() const { return *sims_.back(); }

  mutable std::atomic<int> scans{0};  // "devices" commands run so far
  mutable std::atomic<int> pairs{0};  // "pair" commands run so far

 private:
  std::string executable_;
  std::vector<std::unique_ptr<phonesim::Simulator>> sims_;
  std::vector<std::unique_ptr<app::ProcessDeviceRunner>> runners_;
  std::atomic<const app::ProcessDeviceRunner*> current_{nullptr};
  mutable std::mutex mutex_;
  mutable std::vector<std::string> installs_;
};

class WindowFixture {
 public:
  QTemporaryDir data;
  Phones phones{VANTORIX_EXE};
  // No download tool: store runs fail at once, which leaves the account line signed out.
  store::Client client{(data.path() + "/tools/missing").toStdString(), data.path().toStdString(), std::string(64, '0')};
  app::History history{data.path().toStdString()};
  ScriptedDialogs dialogs;
  std::unique_ptr<Application> app;

  // Loads the history, builds and shows the window; its first automatic scan runs.
  // `rescan`: the period of automatic scans; none by default, tests scan themselves.
  void open(std::chrono::milliseconds rescan = std::chrono::milliseconds(0)) {
    build(rescan);
    show();
    settle();
  }

  // open() in two steps, for tests that watch the window from its first scan on.
  void build(std::chrono::milliseconds rescan = std::chrono::milliseconds(0)) {
    history.load();
    app = std::make_unique<Application>(Services{phones, client, history, dialogs}, data.path().toStdString(), QIcon(),
                                        Application::Options{rescan});
  }
  void show() {
    app->start();
    app->window->show();
  }

  // Waits until no scan, operation or worker is left and their results are shown.
  void settle(int timeoutMs = 40000) {
    QCoreApplication::processEvents();  // what was just posted (the first scan) starts now
    QTRY_VERIFY_WITH_TIMEOUT(app->runningWorkers() == 0 && !app->busy && !app->scanning, timeoutMs);
    QCoreApplication::processEvents();
  }

  // Opens the window and waits until the selected phone's applications are listed; a failure
  // is recorded for the test (callers may be constructors, which cannot return one).
  void openListed() {
    open();
    QTest::qVerify(QTest::qWaitFor([this] { return !app->apps.empty() && !app->busy; }, 40000),
                   "the phone's applications are listed", "", __FILE__, __LINE__);
    settle();
  }

  // The names the table shows, top to bottom.
  QStringList rowNames() const {
    QStringList names;
    for (int row = 0; row < app->model.RowCount(); ++row) names << app->model.Value(row, 0);
    return names;
  }

  std::string historyFile() const {
    QFile file(data.path() + "/devices.json");
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }

  ~WindowFixture() {
    if (!app) return;
    app->window->close();
    // Workers use the runner and the client; they must be done before those go.
    QTRY_VERIFY_WITH_TIMEOUT(app->runningWorkers() == 0, 40000);
    app.reset();
  }
};

}  // namespace window::testing
