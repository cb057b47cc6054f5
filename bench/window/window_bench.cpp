// The window's start to its first shown frame, and the search over a large application list.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBackingStore>
#include <QIcon>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "app/history.h"
#include "store/client.h"
#include "window/application.h"
#include "window/lists.h"
#include "window/main_window.h"

namespace {

// The window's own cost is measured: phones answer at once with an empty list.
class NoPhones final : public app::DeviceRunner {
 public:
  // Every request succeeds at once with an empty payload, whatever the token or the command.
  core::Expected<device::Payload> run(const core::Token&, const app::DeviceRequest&) const override { return device::Payload{}; }
};

// Every dialog returns without showing anything: questions answer no, pickers return no choice,
// and run returns 0, so no modal loop can block an iteration.
class QuietDialogs final : public window::Dialogs {
 public:
  bool question(QWidget*, const QString&, const QString&) override { return false; }
  void information(QWidget*, const QString&, const QString&) override {}
  void warning(QWidget*, const QString&) override {}
  void error(const QString&) override {}
  core::Expected<std::optional<QString>> pickFolder(QWidget*, const QString&) override { return std::nullopt; }
  core::Expected<std::optional<QStringList>> pickFiles(QWidget*, const QString&, const QString&) override {
    return std::nullopt;
  }
  int run(QDialog&) override { return 0; }
};

// C++ builds members in declaration order, so data comes first: client and history take paths from
// it, and services is built from the four members before it.
struct Environment {
  QTemporaryDir data;
  NoPhones phones;
  // The client's first path is inside the temporary directory and is never created.
  store::Client client{(data.path() + "/missing").toStdString(), data.path().toStdString(), std::string(64, '0')};
  app::History history{data.path().toStdString()};
  QuietDialogs dialogs;
  window::Services services{phones, client, history, dialogs};
};

// Names alternate between Latin and Cyrillic prefixes. For example, i = 19 gives identifier
// "com.example.app19", name "Приложение 19" and version "1.19".
std::vector<core::App> manyApps(int count) {
  std::vector<core::App> apps;
  apps.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    apps.push_back({"com.example.app" + n, (i % 2 ? "Приложение " : "Application ") + n, "1." + n, n, n});
  }
  return apps;
}

// Turns the event loop in 5 ms slices until no worker runs and no scan is under way.
void waitForWorkers(window::Application& app) {
  while (app.runningWorkers() > 0 || app.scanning) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_StartToFirstFrame(benchmark::State& state) {
  Environment environment;
  // Each iteration times a fresh Application through start, show, exposure and one repaint.
  for (auto _ : state) {
    window::Application app(environment.services, environment.data.path().toStdString(), QIcon(),
                            window::Application::Options{std::chrono::milliseconds(0)});
    app.start();
    app.window->show();
    // An unexposed window marks the run as failed, but the iteration still finishes.
    if (!QTest::qWaitForWindowExposed(app.window.get())) state.SkipWithError("the window was not shown");
    // The first frame is painted when the exposed window is flushed.
    app.window->repaint();
    // Waiting for the workers started by start() is left out of the time; it lets each Application
    // end with no work running before the next one is built.
    state.PauseTiming();
    waitForWorkers(app);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_FilterRules(benchmark::State& state) {
  // Filtering alone, with no widgets. SetItemsProcessed then reports applications per second.
  const auto apps = manyApps(static_cast<int>(state.range(0)));
  const QString search = QStringLiteral("  приложение 19 ");
  for (auto _ : state) benchmark::DoNotOptimize(window::filterApps(apps, search));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FilterRules)->Arg(20000)->Unit(benchmark::kMillisecond);

// The whole keystroke: the search field changes, the rows are chosen and the table is reset.
void BM_FilterInWindow(benchmark::State& state) {
  Environment environment;
  window::Application app(environment.services, environment.data.path().toStdString(), QIcon(),
                          window::Application::Options{std::chrono::milliseconds(0)});
  app.start();
  app.window->show();
  (void)QTest::qWaitForWindowExposed(app.window.get());
  // The list is replaced only after the start-up workers are done.
  waitForWorkers(app);
  app.apps = manyApps(static_cast<int>(state.range(0)));
  const QStringList searches = {QStringLiteral("ПРИЛОЖЕНИЕ 1"), QStringLiteral("com.example.app19"), QString()};
  int turn = 0;
  for (auto _ : state) {
    // The three searches take turns (turn % 3), so every setText changes the text, and one turn in
    // three clears it.
    app.search->setText(searches[turn++ % searches.size()]);
    app.window->repaint();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FilterInWindow)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // An existing platform choice is kept; otherwise Qt draws offscreen, so no display is needed.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  // The application object must exist before any benchmark builds widgets.
  QApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
