// The status-line texts of an installation and the version order of the install plan, without
// a window.
#include <gtest/gtest.h>

#include "window/install_plan.h"
#include "window/progress_text.h"

namespace {

using namespace std::chrono_literals;
using window::InstallLine;
using window::TransferMeter;

TEST(InstallPlan, VersionsCompareComponentByComponentAsNumbers) {
  const struct {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"1.10", "1.9", 1}, {"2.0", "10.0", -1}, {"1.0", "1", 0},  {"1.0.1", "1", 1},
      {"1.2", "1.2.0.0", 0}, {"1.b", "1.0", 0}, {"", "0", 0},    {"3.2.0", "3.10", -1},
  };
  for (const auto& c : cases) {
    const int got = window::compareVersions(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(ProgressText, TheFormsOfTheStatusLine) {
  const auto start = TransferMeter::Clock::time_point{};
  const std::uint64_t total = 980ull * 1048576 + 5;
  InstallLine batch(QStringLiteral("Навигатор"), 3, 12);
  EXPECT_EQ(batch.waiting(), QStringLiteral("Устанавливаем 3 из 12: Навигатор…"));
  // Within the first second: no speed yet.
  EXPECT_EQ(batch.line({"copy", 0, total, {}}, start),
            QStringLiteral("Устанавливаем 3 из 12: Навигатор — копирование 0 из 980 МБ"));
  EXPECT_EQ(batch.line({"copy", 10 * 1048576, total, {}}, start + 500ms),
            QStringLiteral("Устанавливаем 3 из 12: Навигатор — копирование 10 из 980 МБ"));
  // 21,3 МБ over the first second, 568 МБ left: 27 seconds.
  const auto second = static_cast<std::uint64_t>(21.3 * 1048576);
  InstallLine single(QStringLiteral("Навигатор"), 0, 0);
  single.line({"copy", 412 * 1048576 - second, total, {}}, start);
  EXPECT_EQ(single.line({"copy", 412 * 1048576, total, {}}, start + 1s),
            QStringLiteral("Устанавливаем Навигатор — копирование 412 из 980 МБ, 21,3 МБ/с, осталось 27 с"));
  EXPECT_EQ(batch.line({"install", 60, 100, "InstallingApplication"}, start),
            QStringLiteral("Устанавливаем 3 из 12: Навигатор — установка на iPhone, 60 %"));
  EXPECT_EQ(single.line({"install", 0, 0, {}}, start), QStringLiteral("Устанавливаем Навигатор — установка на iPhone"));
  // A download, whose total is unknown: the bytes, then the speed after the first second.
  TransferMeter received;
  received.take(0, start);
  EXPECT_EQ(window::receivedText(3 * 1048576, received), QStringLiteral("получено 3 МБ"));
  const auto fiveAndABit = static_cast<std::uint64_t>(5.2 * 1048576);
  received.take(fiveAndABit, start + 1s);
  EXPECT_EQ(window::receivedText(fiveAndABit, received), QStringLiteral("получено 5 МБ, 5,2 МБ/с"));
  EXPECT_EQ(window::timeLeftText(59.2), QStringLiteral("1 мин"));
  EXPECT_EQ(window::timeLeftText(12.1), QStringLiteral("13 с"));
  EXPECT_EQ(window::timeLeftText(600), QStringLiteral("10 мин"));
}

TEST(ProgressText, TheSpeedDoesNotJumpWithOneBlock) {
  TransferMeter meter;
  const auto start = TransferMeter::Clock::time_point{};
  meter.take(0, start);
  meter.take(10 * 1048576, start + 1s);  // 10 МБ a second
  ASSERT_TRUE(meter.bytesPerSecond());
  EXPECT_NEAR(*meter.bytesPerSecond(), 10.0 * 1048576, 1);
  // One tenth of a second at ten times the pace moves the estimate only a little.
  meter.take(20 * 1048576, start + 1100ms);
  EXPECT_LT(*meter.bytesPerSecond(), 16.0 * 1048576);
  EXPECT_GT(*meter.bytesPerSecond(), 10.0 * 1048576);
}

}  // namespace
