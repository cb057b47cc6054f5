// The application object of the window mode: the controls of the main window, the whole state
// of the window, and the four services every workflow is built from (ui, fail, controls, work).
// Everything here is touched on the window thread only, except the closing flag.
#pragma once

#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "core/error.h"
#include "core/progress.h"
#include "core/records.h"
#include "store/versions.h"
#include "window/install_plan.h"
#include "window/services.h"
#include "window/table_model.h"

class QCheckBox;
class QComboBox;
class QIcon;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;

namespace window {

class MainWindow;

// What the window and its workers share: the closing flag, and a count of running workers so
// whoever ends the window mode knows whether any are still out.
struct Handoff {
  std::atomic<std::uint32_t> closed{0};
  std::atomic<int> workers{0};
};

// Hands a function to the window thread; dropped once the window began to close. Copyable,
// so a worker can keep one without touching the application object.
class Ui {
 public:
  explicit Ui(std::shared_ptr<Handoff> handoff) : handoff_(std::move(handoff)) {}
  void operator()(std::function<void()> f) const;

 private:
  std::shared_ptr<Handoff> handoff_;
};

class Application {
 public:
  struct Options {
    std::chrono::milliseconds rescan{5000};  // zero: no rescan timer (tests drive scans themselves)
  };

  // Builds the main window. `folder` is the data folder.
  Application(Services services, std::string folder, const QIcon& icon, Options options);
  Application(Services services, std::string folder, const QIcon& icon);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Attaches the closing and starting handlers, sets the first enabling of the controls and
  // starts the rescan timer. The caller then shows the window and runs the message loop.
  void start();

  // --- services ---
  void ui(std::function<void()> f) const { uiHandle()(std::move(f)); }
  Ui uiHandle() const { return Ui(handoff_); }
  void fail(const core::Error& error);
  void fail(const core::Status& status);
  void controls();
  void work(QString text, std::function<core::Status(const core::Token&)> worker, std::function<void()> done = {});
  // `work` for one device command; its result reaches `done` on the window thread, its
  // progress events reach `progress` on the worker's thread.
  void deviceWork(QString text, app::DeviceRequest request, std::function<void(device::Payload&)> done,
                  core::ProgressSink progress = {});
  // Shows how far the running operation has got: `text` in the status line and, with a total
  // above zero, a bar filled to done of total (a moving bar otherwise). Callable from any
  // thread; dropped once the operation has ended.
  void showProgress(QString text, std::uint64_t done = 0, std::uint64_t total = 0) const;
  // Runs `job` on a background worker of its own (scans, the account query).
  void spawn(std::function<void()> job) const;

  // --- phone and application lists ---
  void scan(bool manual);
  void selectPhone();
  void loadApps();
  void filter();
  // The application of the table's current row when the table shows that row; else nothing.
  const core::App* currentApp() const;
  // The name a connected phone gives itself, or "iPhone" (an untrusted phone keeps its name).
  QString phoneName(const std::string& id) const;

  // --- device history and information ---
  void showHistory();
  void deviceInfo();

  // --- trust (pair_flow.cpp) ---
  // The worker of a device command for `request` (its progress to `progress`): when the
  // selected phone turns out never to have been paired, it runs "pair" (the status line says
  // what the phone waits for) and then the request again with `text` back on the status line.
  std::function<core::Expected<device::Payload>(const core::Token&)> trusting(app::DeviceRequest request, QString text,
                                                                             core::ProgressSink progress);
  // After a scan changed the list: phones no longer connected may be asked to pair again.
  void pluggedIn();
  void forgetComputer();

  // --- workflows ---
  void login();
  void logout();
  void refreshAccount();
  void download(bool all);
  // Asks for the folder and downloads `list` as the download buttons do; `installedVersion`
  // stands for the check box when given.
  void saveIPAs(std::vector<core::App> list, std::optional<bool> installedVersion);
  void install();
  // Installs several IPA files: plans on the operation's worker, asks, then installs the plan.
  void installMany(std::vector<std::string> paths);
  void runInstallPlan(std::string phone, std::vector<PlannedIpa> plan);
  void uninstall();
  void otherVersions();

  // Closing handler: from now on nothing handed to `ui` runs, and the operation is cancelled.
  void closing();
  bool isClosed() const { return handoff_->closed.load() != 0; }
  // Background workers still running (scans, operations, account queries).
  int runningWorkers() const { return handoff_->workers.load(); }

  Services services;

 private:
  std::shared_ptr<Handoff> handoff_;

 public:
  // --- controls (filled in by the window builder) ---
  TableModel model;  // declared before the window, which shows it, so it outlives the table
  std::unique_ptr<MainWindow> window;
  QComboBox* phonesBox = nullptr;
  QLineEdit* search = nullptr;
  QTableView* table = nullptr;
  QLabel* status = nullptr;
  QLabel* account = nullptr;
  QProgressBar* progress = nullptr;
  QPushButton* cancelButton = nullptr;
  QCheckBox* installed = nullptr;
  QTabWidget* tabs = nullptr;
  QPushButton* downloadButton = nullptr;
  QPushButton* batchButton = nullptr;
  QPushButton* installButton = nullptr;
  QPushButton* uninstallButton = nullptr;
  QPushButton* versionsButton = nullptr;
  QPushButton* refreshButton = nullptr;
  QPushButton* loginButton = nullptr;
  QPushButton* logoutButton = nullptr;
  QPlainTextEdit* info = nullptr;
  // Further controls: the keyboard order, the accessibility names and tests reach them here.
  QPushButton* historyButton = nullptr;
  QPushButton* infoButton = nullptr;
  QPushButton* forgetButton = nullptr;
  QPlainTextEdit* helpText = nullptr;
  std::vector<QPushButton*> linkButtons;

  // --- state ---
  std::vector<core::Phone> phones;
  std::vector<core::App> apps;
  std::string folder;
  std::string selected;
  bool scanning = false;
  bool busy = false;
  std::function<void()> cancel;
  // What the store said about each version asked for, by bundle identifier and version
  // identifier: the answer does not change, so it is asked for once per run of the program.
  std::map<std::string, std::map<std::string, store::VersionFacts>> versionFacts;
  std::set<std::string> pairingTried;  // phones asked to pair since they were plugged in

 private:
  void scanned(bool manual, const core::Expected<device::Payload>& result);
  Options options_;
  QTimer rescan_;
};

}  // namespace window
