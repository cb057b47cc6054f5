// Downloading one application or all of them in a real window: the phone simulator lists the
// applications, the download-tool stand-in delivers real IPA files.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "store/known_failures.h"
#include "window_fixture.h"
#include "workflows_tool.h"

using namespace window;
using namespace window::testing;
using json = nlohmann::json;

namespace {

// Row order matters to the tests below: row 0 is Альфа and row 1 is Бета, and a batch walks alpha,
// beta, gamma in this order, which the failure test relies on when it expects alpha saved and
// gamma never requested.
const std::vector<TestApp> kApps = {
    {"com.example.alpha", "Альфа", "1.0"},
    {"com.example.beta", "Бета", "2.0"},
    {"com.example.gamma", "Гамма", "3.0"},
};

const json kNoPurchases = {{"when", {"list-purchases"}}, {"stdout", "{\"apps\":[]}\n"}};
// Answers a download request with a package carrying version 4.5 and a success line on standard
// output; the IPA checks below only look at the saved file's name and count.
const json kDownload = {{"when", {"download"}}, {"ipa", {{"version", "4.5"}}}, {"stdout", "{\"success\":true}\n"}};

// The phone with its applications listed, a folder to save into, and the stand-in.
struct DownloadFixture {
  // Declared first on purpose: members are built in declaration order, and both tool and out read
  // f.data.path(), so the window fixture must already exist.
  WindowFixture f;
  StandIn tool{f.data.path()};
  QString out = f.data.path() + QStringLiteral("/Загрузки");

  explicit DownloadFixture(const json& steps, json phoneConfig = phone("SER-D", "iPhone Дины", "17.5", kApps)) {
    QDir().mkpath(out);
    tool.scenario(steps);
    f.client = tool.client();
    f.phones.connect({phoneConfig});
    f.openListed();
  }

  // Processing events after moving the current index lets the window react to the new selection,
  // which is what enables the download button checked right after.
  void selectRow(int row) {
    f.app->table->setCurrentIndex(f.app->model.index(row, 0));
    QCoreApplication::processEvents();
  }

  // Keeps only requests whose first word is "download", in the order they were made, so purchase
  // lookups and other runs do not count as downloads.
  std::vector<std::vector<std::string>> downloads() const {
    std::vector<std::vector<std::string>> found;
    for (const auto& words : tool.requests()) {
      if (!words.empty() && words[0] == "download") found.push_back(words);
    }
    return found;
  }

  // The bundle identifier each download asked for.
  std::vector<std::string> requested() const {
    std::vector<std::string> bundles;
    for (const auto& words : downloads()) {
      // Takes the word after --bundle-identifier, or an empty string when the flag is missing or
      // last, so the result still has exactly one entry per download request.
      const auto at = std::find(words.begin(), words.end(), "--bundle-identifier");
      bundles.push_back(at != words.end() && at + 1 != words.end() ? *(at + 1) : std::string());
    }
    return bundles;
  }

  // QVERIFY inside this helper returns only from the helper on failure; the calling test records
  // the failure but keeps running.
  void noneLeftBehind() const {
    QVERIFY(leftovers(out).empty());
    QVERIFY(tool.allEnded());
  }
};

}  // namespace

class DownloadTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The button stays disabled until a row is current; row 1 is Бета, so the single saved file must
  // start with that name and the only download must ask for com.example.beta.
  void savesTheSelectedApplication() {
    DownloadFixture d(json::array({kNoPurchases, kDownload}));
    Application& app = *d.f.app;
    QVERIFY(!app.downloadButton->isEnabled());  // no row yet
    d.selectRow(1);
    QVERIFY(app.downloadButton->isEnabled());

    d.f.dialogs.pickAnswers.push_back(std::optional<QString>(d.out));
    app.downloadButton->click();
    // Busy and the visible progress bar are checked straight after the click, before settling, so
    // the download must not have finished synchronously inside click().
    QVERIFY(app.busy);
    QVERIFY(app.progress->isVisible());
    d.f.settle();

    const auto saved = ipaFiles(d.out);
    QCOMPARE(saved.size(), std::size_t{1});
    // As the system writes paths: backslashes on Windows.
    const QString path = QDir::toNativeSeparators(d.out + QLatin1Char('/') + QString::fromStdString(saved[0]));
    QVERIFY(QString::fromStdString(saved[0]).startsWith(QStringLiteral("Бета")));
    QCOMPARE(app.status->text(), QStringLiteral("Сохранено IPA: 1. ") + path);
    const auto picks = d.f.dialogs.ofKind(QStringLiteral("pickFolder"));
    QCOMPARE(picks.size(), std::size_t{1});
    QCOMPARE(picks[0].title, QStringLiteral("Папка для сохранения IPA"));
    const auto boxes = d.f.dialogs.ofKind(QStringLiteral("information"));
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes[0].title, QStringLiteral("IPA сохранён"));
    QCOMPARE(boxes[0].text, QStringLiteral("Сохранено файлов: 1\nПапка: ") + QDir::toNativeSeparators(d.out));
    QCOMPARE(d.requested(), (std::vector<std::string>{"com.example.beta"}));
    d.noneLeftBehind();
  }

  void showsTheBytesReceivedWhileTheToolRuns() {
    // The stand-in has 3 MiB of the package on disk for a second and a half.
    json slow = kDownload;
    // 3 × 1048576 = 3145728 bytes on disk, which the status line is expected to show as "получено
    // 3 МБ" while the tool is still running.
    slow["partial"] = 3 * 1048576;
    slow["delay"] = 1.5;
    DownloadFixture d(json::array({kNoPurchases, slow}));
    Application& app = *d.f.app;
    d.selectRow(0);
    d.f.dialogs.pickAnswers.push_back(std::optional<QString>(d.out));
    app.downloadButton->click();
    // After its first second a measured speed may follow.
    QTRY_VERIFY2_WITH_TIMEOUT(app.status->text().startsWith(QStringLiteral("Загружаем Альфа… Сохранено: 0 · получено 3 МБ")),
                              qPrintable(app.status->text()), 20000);
    // A range of zero to zero makes QProgressBar show a busy indicator instead of a percentage, as
    // no total size is known.
    QCOMPARE(app.progress->maximum(), 0);  // no total: the bar keeps moving
    d.f.settle();
    QCOMPARE(ipaFiles(d.out).size(), std::size_t{1});
    d.noneLeftBehind();
  }

  // Three ways to stop before any download: a declined question, an accepted question with no
  // folder picked, and a picker that reports an error.
  void declinedQuestionOrPickerStartsNothing() {
    DownloadFixture d(json::array({kNoPurchases, kDownload}));
    Application& app = *d.f.app;
    const QString before = app.status->text();

    d.f.dialogs.questionAnswers.push_back(false);
    app.batchButton->click();
    const auto questions = d.f.dialogs.ofKind(QStringLiteral("question"));
    QCOMPARE(questions.size(), std::size_t{1});
    QCOMPARE(questions[0].title, QStringLiteral("Загрузить все приложения?"));
    QVERIFY(d.f.dialogs.ofKind(QStringLiteral("pickFolder")).empty());

    // No pick answer is queued for this click, so no folder comes back; status text, busy flag and
    // request list must all stay as they were.
    d.f.dialogs.questionAnswers.push_back(true);  // then the picker is cancelled
    app.batchButton->click();
    QCOMPARE(d.f.dialogs.ofKind(QStringLiteral("pickFolder")).size(), std::size_t{1});

    QVERIFY(!app.busy);
    QCOMPARE(app.status->text(), before);
    QVERIFY(d.downloads().empty());

    // A picker that fails shows its error.
    d.f.dialogs.questionAnswers.push_back(true);
    // A failing picker differs from a cancelled one: its message becomes the status line and also
    // appears in a warning box.
    d.f.dialogs.pickAnswers.push_back(std::unexpected(core::Error{"Диалог выбора папки недоступен."}));
    app.batchButton->click();
    QCOMPARE(app.status->text(), QStringLiteral("Диалог выбора папки недоступен."));
    QCOMPARE(d.f.dialogs.ofKind(QStringLiteral("warning")).size(), std::size_t{1});
    QVERIFY(!app.busy);
  }

  void batchStopsAtTheFirstFailureAndCountsWhatWasSaved() {
    // The failing step is keyed on beta's bundle identifier; its stderr carries an email address
    // so the check can see it replaced by "[аккаунт скрыт]".
    const json failBeta = {{"when", {"--bundle-identifier", "com.example.beta"}},
                           {"stderr", "{\"error\":\"no license for me@example.com\"}\n"},
                           {"exit", 1}};
    DownloadFixture d(json::array({kNoPurchases, failBeta, kDownload}));
    Application& app = *d.f.app;
    // The search shows one application; the batch still takes the whole list.
    app.search->setText(QStringLiteral("Гамма"));
    QTRY_COMPARE(app.model.RowCount(), 1);

    d.f.dialogs.questionAnswers.push_back(true);
    d.f.dialogs.pickAnswers.push_back(std::optional<QString>(d.out));
    app.batchButton->click();
    d.f.settle();

    // The count before the failure (alpha, 1) and the scrubbed tool error form one text, shown
    // both as status and in the single warning; no information box appears for a failed batch.
    const QString expected =
        QStringLiteral("Сохранено IPA: 1. Загрузка не выполнена. no license for [аккаунт скрыт]");
    QCOMPARE(app.status->text(), expected);
    const auto warnings = d.f.dialogs.ofKind(QStringLiteral("warning"));
    QCOMPARE(warnings.size(), std::size_t{1});
    QCOMPARE(warnings[0].text, expected);
    QVERIFY(d.f.dialogs.ofKind(QStringLiteral("information")).empty());
    // The first file stays, the third was never tried.
    const auto saved = ipaFiles(d.out);
    QCOMPARE(saved.size(), std::size_t{1});
    QVERIFY(QString::fromStdString(saved[0]).startsWith(QStringLiteral("Альфа")));
    QCOMPARE(d.requested(), (std::vector<std::string>{"com.example.alpha", "com.example.beta"}));
    d.noneLeftBehind();
  }

  void cancelWhileTheToolRunsKillsIt() {
    RunningMarker running;
    const json slow = {{"when", {"download"}}, {"ready", running.path()}, {"delay", 60}, {"ipa", json::object()}};
    DownloadFixture d(json::array({kNoPurchases, slow}));
    Application& app = *d.f.app;
    d.f.dialogs.questionAnswers.push_back(true);
    d.f.dialogs.pickAnswers.push_back(std::optional<QString>(d.out));
    app.batchButton->click();
    // Waiting for the marker makes sure the cancel reaches a running tool, not a request that has
    // not started yet.
    QVERIFY(running.wait());
    QTRY_COMPARE(app.status->text(), QStringLiteral("Загружаем Альфа… Сохранено: 0"));
    app.cancelButton->click();
    d.f.settle();
    QCOMPARE(app.status->text(), QStringLiteral("Сохранено IPA: 0. Загрузка не выполнена. Операция остановлена или "
                                               "превысила время ожидания."));
    QVERIFY(ipaFiles(d.out).empty());
    QCOMPARE(d.downloads().size(), std::size_t{1});
    d.noneLeftBehind();
  }

  void theCheckBoxCountsAsItWasWhenTheFolderWasChosen() {
    // The phone knows the installed version's identifier, so the box decides whether to ask for it.
    json config = phone("SER-D", "iPhone Дины", "17.5", {kApps[0]});
    // itemId 123 becomes --app-id 123, and softwareVersionExternalIdentifier 456 becomes
    // --external-version-id 456 only when the box was ticked as the folder was chosen.
    config["apps"][0]["iTunesMetadata"] = {{"$plist", {{"itemId", 123}, {"softwareVersionExternalIdentifier", 456}}}};
    for (const bool tickedAtChoice : {true, false}) {
      RunningMarker running;
      const json slow = {{"when", {"download"}}, {"ready", running.path()}, {"delay", 1}, {"ipa", {{"bundle", "com.example.alpha"}}}};
      DownloadFixture d(json::array({slow}), config);
      Application& app = *d.f.app;
      d.selectRow(0);
      app.installed->setChecked(tickedAtChoice);
      d.f.dialogs.pickAnswers.push_back(std::optional<QString>(d.out));
      app.downloadButton->click();
      // Flipping the box after the click must not change the request, so its state is taken at the
      // moment the download starts.
      app.installed->setChecked(!tickedAtChoice);  // changed while the download runs
      QVERIFY(running.wait());
      d.f.settle();
      QCOMPARE(ipaFiles(d.out).size(), std::size_t{1});
      const auto words = d.downloads();
      QCOMPARE(words.size(), std::size_t{1});
      // The --output value is copied from the request itself, so every other word is compared
      // exactly.
      std::vector<std::string> expected{"download", "--platform", "iphone", "--output", words[0][4], "--app-id", "123"};
      if (tickedAtChoice) expected.insert(expected.end(), {"--external-version-id", "456"});
      QCOMPARE(words[0], expected);
    }
  }

  void theToolsKnownFailuresReadInRussian() {
    DownloadFixture d(json::array({kNoPurchases}));
    Application& app = *d.f.app;
    d.selectRow(0);
    // What the tool printed (a wrapped error with an account name in it), and the status line.
    const auto download = [&](const std::string& error) {
      // The scenario is replaced before each click, so every attempt meets a fresh failing
      // download step.
      d.tool.scenario(json::array({kNoPurchases, {{"when", {"download"}}, {"fail", error}}}));
      d.f.dialogs.pickAnswers.push_back(std::optional<QString>(d.out));
      app.downloadButton->click();
      d.f.settle();
      return app.status->text();
    };
    const QString failed = QStringLiteral("Сохранено IPA: 0. Загрузка не выполнена. ");
    std::size_t tried = 0;
    for (const auto& known : store::knownFailures()) {
      for (const std::string fragment : known.fragments) {
        // Every other one in capitals, as Apple's own messages come.
        const QString shownFragment = ++tried % 2 ? QString::fromStdString(fragment) : QString::fromStdString(fragment).toUpper();
        const QString status = download("failed to download file for maria@example.com: " + shownFragment.toStdString());
        QCOMPARE(status, failed + QString::fromUtf8(known.sentence) +
                             QStringLiteral(" Подробности: failed to download file for [аккаунт скрыт]: ") + shownFragment);
      }
    }
    // The loop must have covered at least 11 fragments across all known failures.
    QVERIFY(tried >= 11);
    // An unknown text is shown as the tool gave it, scrubbed.
    QCOMPARE(download("failed to download file for maria@example.com: something went wrong"),
             failed + QStringLiteral("failed to download file for [аккаунт скрыт]: something went wrong"));
    // One warning per failed attempt: each known fragment plus the final unknown text.
    QCOMPARE(d.f.dialogs.ofKind(QStringLiteral("warning")).size(), tried + 1);
    QVERIFY(ipaFiles(d.out).empty());
    d.noneLeftBehind();
  }
};

// QTEST_MAIN is used here rather than the guiless variant, because these tests create widgets and
// need a full application object.
QTEST_MAIN(DownloadTest)
#include "workflows_download_test.moc"
