// The background half of a download, without a window: the stop between two applications
// and the one time limit for the whole list, against the download-tool stand-in.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

#include "window/download_batch.h"
#include "workflows_tool.h"

using window::testing::StandIn;

namespace {

nlohmann::json download(const char* storeID, const char* bundle) {
  return {{"when", {"--app-id", storeID}}, {"ipa", {{"bundle", bundle}}}, {"stdout", "{\"success\":true}\n"}};
}

const nlohmann::json kDownloads =
    nlohmann::json::array({download("11", "com.example.first"), download("22", "com.example.second")});

std::vector<core::App> twoApps() {
  // Usable store identifiers: no purchase lookup, one tool run per application.
  return {{"com.example.first", "Первое", "1.0", "11", ""}, {"com.example.second", "Второе", "1.0", "22", ""}};
}

}  // namespace

class BatchTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void stopsBetweenTwoApplications() {
    QTemporaryDir data;
    StandIn tool(data.path());
    tool.scenario(kDownloads);
    const store::Client client = tool.client();

    const core::Token operation;
    window::DownloadTally tally;
    QStringList lines;
    std::vector<std::chrono::steady_clock::time_point> deadlines;
    const auto before = std::chrono::steady_clock::now();
    const core::Status result = window::downloadEach(
        operation, twoApps(), tally, [&](const QString& line) { lines << line; },
        [&](const core::Token& token, const core::App& app) {
          deadlines.push_back(token.deadline().value_or(before));
          auto saved = client.Download(token, data.path().toStdString(), false, app);
          operation.cancel();  // the cancel button, pressed while the first file is saved
          return saved;
        });

    QVERIFY(!result);
    QCOMPARE(QString::fromStdString(result.error().message), QStringLiteral("Загрузка остановлена."));
    QCOMPARE(tally.count, 1);
    QCOMPARE(lines, QStringList{QStringLiteral("Загружаем Первое… Сохранено: 0")});
    QCOMPARE(window::testing::ipaFiles(data.path()).size(), std::size_t{1});
    // The saved file is named as the system writes paths (backslashes on Windows).
    QCOMPARE(QString::fromStdString(tally.last),
             QDir::toNativeSeparators(data.path() + QLatin1Char('/') +
                                      QString::fromStdString(window::testing::ipaFiles(data.path())[0])));
    QCOMPARE(tool.requests().size(), std::size_t{1});  // the second was never tried
    QVERIFY(window::testing::leftovers(data.path()).empty());
    // The first application ran under the 30-minute limit of the whole batch.
    QCOMPARE(deadlines.size(), std::size_t{1});
    QVERIFY(deadlines[0] >= before + std::chrono::minutes(30));
    QVERIFY(deadlines[0] <= std::chrono::steady_clock::now() + std::chrono::minutes(30));
  }

  void oneLimitCoversTheWholeList() {
    QTemporaryDir data;
    StandIn tool(data.path());
    tool.scenario(kDownloads);
    const store::Client client = tool.client();

    window::DownloadTally tally;
    std::vector<std::optional<std::chrono::steady_clock::time_point>> deadlines;
    const core::Status result = window::downloadEach(
        core::Token(), twoApps(), tally, {}, [&](const core::Token& token, const core::App& app) {
          deadlines.push_back(token.deadline());
          return client.Download(token, data.path().toStdString(), false, app);
        });
    QVERIFY(result);
    QCOMPARE(tally.count, 2);
    QCOMPARE(deadlines.size(), std::size_t{2});
    QVERIFY(deadlines[0].has_value());
    QCOMPARE(deadlines[0], deadlines[1]);
  }

  void anEndedOperationStartsNothing() {
    QTemporaryDir data;
    StandIn tool(data.path());
    tool.scenario(kDownloads);
    window::DownloadBatch batch{twoApps(), data.path().toStdString(), false};
    const core::Token operation;
    operation.cancel();
    window::DownloadTally tally;
    QStringList lines;
    const core::Status result =
        window::downloadBatch(tool.client(), operation, batch, tally, [&](const QString& line) { lines << line; });
    QVERIFY(!result);
    QCOMPARE(QString::fromStdString(result.error().message), QStringLiteral("Загрузка остановлена."));
    QVERIFY(lines.isEmpty());
    QVERIFY(tool.runs().empty());
  }
};

QTEST_GUILESS_MAIN(BatchTest)
#include "workflows_batch_test.moc"
