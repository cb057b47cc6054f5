// The versions the store serves for one application, newest first. Their numbers and dates
// are asked for in order from the top, 20 rows at a time, at most two tool runs at once; the
// answers are kept for the rest of the program's run. Closing the dialog ends the runs.
#pragma once

#include <QDialog>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/cancel.h"
#include "core/error.h"
#include "store/versions.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace window {

class VersionsDialog final : public QDialog {
 public:
  using Facts = core::Expected<store::VersionFacts>;
  using Answer = std::function<void(Facts)>;
  // Starts asking for the facts of version `id`, under `token`; `answer` is called later on
  // the window thread (it does nothing once the dialog is gone).
  using Fetch = std::function<void(const core::Token& token, const std::string& id, Answer answer)>;

  static constexpr std::size_t kRowsAtOnce = 20;
  static constexpr int kRunsAtOnce = 2;

  // `ids` newest first; `installedID` marks the phone's version; `known` holds the facts
  // already known for this application and takes the new ones.
  VersionsDialog(QWidget* owner, const QString& name, std::vector<std::string> ids, std::string installedID,
                 std::map<std::string, store::VersionFacts>& known, Fetch fetch);
  ~VersionsDialog() override;

  // The version identifier chosen with "Загрузить…"; nothing otherwise.
  const std::optional<std::string>& chosen() const { return chosen_; }

  void done(int result) override;

  QLabel* summary = nullptr;
  QTableWidget* table = nullptr;
  QPushButton* moreButton = nullptr;
  QPushButton* downloadButton = nullptr;
  QPushButton* closeButton = nullptr;

 private:
  void askMore();
  void startRuns();
  void answered(std::size_t row, Facts facts);
  void showFacts(std::size_t row, const QString& version, const QString& date);
  void updateButtons();

  std::vector<std::string> ids_;
  std::string installedID_;
  std::map<std::string, store::VersionFacts>& known_;
  Fetch fetch_;
  core::Token token_;
  std::size_t nextAsked_ = 0;      // rows above it were asked for
  std::deque<std::size_t> queue_;  // asked for, not started yet
  int running_ = 0;
  bool failureTold_ = false;
  std::optional<std::string> chosen_;
};

}  // namespace window
