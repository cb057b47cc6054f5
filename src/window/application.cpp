/*
 * Controls the main window: it builds the window, keeps the buttons in step with the busy state
 * and the selection, and runs long operations on detached threads. Workers reach the interface
 * only through Ui, which posts closures to the application instance and drops them once the shared
 * Handoff is marked closed. work lets only one operation run at a time, and its token lets Cancel
 * and closing stop that operation.
 */
#include "window/application.h"

#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QComboBox>
#include <QPushButton>
#include <QProgressBar>
#include <QTableView>

#include <algorithm>
#include <thread>

#include "window/main_window.h"

namespace window {

// f runs on the thread of the application instance, so it may touch the widgets.
void Ui::operator()(std::function<void()> f) const {
  if (handoff_->closed.load() != 0) return;
  // Posted to the application instance, which outlives every window; the flag is read again
  // on arrival because closing may have begun meanwhile.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [handoff = handoff_, f = std::move(f)] {
        if (handoff->closed.load() == 0) f();
      },
      Qt::QueuedConnection);
}

Application::Application(Services services, std::string folder, const QIcon& icon)
    : Application(services, std::move(folder), icon, Options{}) {}

Application::Application(Services services, std::string folder, const QIcon& icon, Options options)
    : services(services),
      handoff_(std::make_shared<Handoff>()),
      folder(std::move(folder)),
      options_(options) {
  // start must be called afterwards: it wires closing, the first-show scan and the rescan timer.
  buildMainWindow(*this, icon);
}

Application::~Application() {
  // A window destroyed without closing (tests) still drops whatever its workers hand back.
  closing();
  // The timer stops before the window goes, so no rescan runs against removed controls.
  rescan_.stop();
  // The controls go with the window; the fields must not point at them afterwards.
  window.reset();
}

void Application::start() {
  window->onClosing = [this] { closing(); };
  controls();
  window->onFirstShow = [this] {
    scan(false);
    refreshAccount();
  };
  // A zero or negative interval means no periodic rescan.
  if (options_.rescan.count() > 0) {
    rescan_.setInterval(options_.rescan);
    QObject::connect(&rescan_, &QTimer::timeout, window.get(), [this] {
      if (isClosed()) {
        rescan_.stop();
        return;
      }
      scan(false);
    });
    rescan_.start();
  }
}

void Application::closing() {
  // Every Ui handle sharing handoff_ now drops the results still on their way, and cancel stops
  // the running operation if there is one.
  handoff_->closed.exchange(1);
  if (cancel) cancel();
}

void Application::fail(const core::Error& error) {
  const QString message = QString::fromStdString(error.message);
  status->setText(message);
  services.dialogs.warning(window.get(), message);
}

void Application::fail(const core::Status& status) {
  if (!status) fail(status.error());
}

void Application::controls() {
  // Nothing happens while the window or the core controls are still missing.
  if (!window || !downloadButton || !batchButton || !table || !cancelButton) return;
  // For example, with something selected but no current row, Batch and Install are enabled and
  // Download is not.
  const bool ready = !busy && !selected.empty();
  const bool rowReady = ready && currentApp() != nullptr;
  downloadButton->setEnabled(rowReady);
  // Acting on the selected application needs no sign-in, just like choosing one to download.
  if (uninstallButton) uninstallButton->setEnabled(rowReady);
  if (versionsButton) versionsButton->setEnabled(rowReady);
  batchButton->setEnabled(ready && !apps.empty());
  installButton->setEnabled(ready);
  if (forgetButton) forgetButton->setEnabled(ready);
  refreshButton->setEnabled(!busy && !scanning);
  phonesBox->setEnabled(!busy);
  loginButton->setEnabled(!busy);
  logoutButton->setEnabled(!busy);
  cancelButton->setEnabled(busy);
  progress->setVisible(busy);
}

const core::App* Application::currentApp() const {
  const int row = table->currentIndex().row();
  // A row outside the model, such as -1 when no row is current, gives nullptr.
  if (row < 0 || row >= model.RowCount()) return nullptr;
  return &model.rows()[static_cast<std::size_t>(row)];
}

QString Application::phoneName(const std::string& id) const {
  const auto found = std::find_if(phones.begin(), phones.end(), [&](const core::Phone& phone) { return phone.ID == id; });
  // An unknown id and an empty name both fall back to "iPhone".
  return found == phones.end() || found->Name.empty() ? QStringLiteral("iPhone") : QString::fromStdString(found->Name);
}

void Application::spawn(std::function<void()> job) const {
  ++handoff_->workers;
  // The thread holds its own handoff pointer, so the worker count stays reachable after the
  // Application is gone.
  std::thread([handoff = handoff_, job = std::move(job)] {
    job();
    --handoff->workers;
  }).detach();
}

void Application::work(QString text, std::function<core::Status(const core::Token&)> worker,
                       std::function<void()> done) {
  // A second request while busy is ignored, not queued.
  if (busy) return;
  busy = true;
  status->setText(text);
  progress->setRange(0, 0);  // moving until the operation tells how far it has got
  const core::Token token;
  cancel = [token] { token.cancel(); };
  controls();
  spawn([this, ui = uiHandle(), token, worker = std::move(worker), done = std::move(done)]() mutable {
    core::Status result = worker(token);
    token.cancel();  // releases the token and whatever waits on it
    ui([this, result = std::move(result), done = std::move(done)] {
      // busy is cleared only on the interface side, so the controls never look idle while the
      // worker is still running.
      busy = false;
      cancel = nullptr;
      controls();
      // On failure, done is skipped and the error goes to both the status line and a warning
      // dialog.
      if (!result) {
        fail(result.error());
        return;
      }
      status->setText(QStringLiteral("Готово."));
      if (done) done();
    });
  });
}

void Application::showProgress(QString text, std::uint64_t done, std::uint64_t total) const {
  ui([this, text = std::move(text), done, total] {
    // A report arriving after the operation ended is ignored, so it cannot overwrite "Готово." or
    // the error.
    if (!busy) return;
    status->setText(text);
    constexpr int kSteps = 1000;
    // A zero total means the size is unknown, so the bar keeps moving without a value.
    if (total == 0) {
      progress->setRange(0, 0);
    } else {
      progress->setRange(0, kSteps);
      // done is clamped to total and scaled to 1000 steps: 250 of 1000 gives 250, and 3000 of 2000
      // gives 1000.
      progress->setValue(static_cast<int>(static_cast<double>(std::min(done, total)) / static_cast<double>(total) * kSteps));
    }
  });
}

void Application::deviceWork(QString text, app::DeviceRequest request, std::function<void(device::Payload&)> done,
                             core::ProgressSink progress) {
  // The payload is shared because the worker fills it on its own thread, and done reads it later
  // on the interface thread, only after success.
  auto payload = std::make_shared<device::Payload>();
  work(
      text,
      [run = trusting(std::move(request), text, std::move(progress)), payload](const core::Token& token) -> core::Status {
        auto result = run(token);
        // The error passes on unchanged, so work shows its message.
        if (!result) return std::unexpected(result.error());
        *payload = std::move(*result);
        return {};
      },
      [payload, done = std::move(done)] { done(*payload); });
}

}  // namespace window
