/*
 * Shows one row per version identifier and fetches each row's version number and release date in
 * batches. askMore takes the next 20 rows, fills those already in known_ at once and queues the
 * rest; startRuns keeps at most kRunsAtOnce fetches going, and answered fills a row, stores its
 * facts in known_ and starts the next queued one. A single token covers every fetch; done and the
 * destructor cancel it, so no run starts after closing.
 */
#include "window/versions_dialog.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace window {
namespace {

// kUnknown stands in a row until its answer arrives; kFailed marks a failed fetch, an empty
// version or a missing date.
const QString kUnknown = QStringLiteral("…");
const QString kFailed = QStringLiteral("—");
// A reason longer than this would crowd the list out of the dialog; the whole text is the
// tool's, shown again by a download that fails the same way.
constexpr int kLongestReason = 300;

// The moment is taken as UTC seconds and shown as a local date, so a release at 23:30 UTC can read
// as the next day in a zone east of UTC.
QString localDate(const std::optional<std::chrono::sys_seconds>& moment) {
  if (!moment) return kFailed;
  const auto seconds = static_cast<qint64>(moment->time_since_epoch().count());
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toLocalTime().date().toString(QStringLiteral("dd.MM.yyyy"));
}

QTableWidgetItem* cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  // Selectable but not editable: the text changes only through showFacts.
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

}  // namespace

VersionsDialog::VersionsDialog(QWidget* owner, const QString& name, std::vector<std::string> ids,
                               std::string installedID, std::map<std::string, store::VersionFacts>& known, Fetch fetch)
    : QDialog(owner), ids_(std::move(ids)), installedID_(std::move(installedID)), known_(known), fetch_(std::move(fetch)) {
  setWindowTitle(QStringLiteral("Версии «%1»").arg(name));
  setMinimumSize(560, 420);
  resize(640, 480);
  auto* layout = new QVBoxLayout(this);

  summary = new QLabel(QStringLiteral("Версий в App Store: %1. Номер и дата версии загружаются по очереди, "
                                      "начиная с новых.")
                           .arg(ids_.size()),
                       this);
  summary->setWordWrap(true);
  layout->addWidget(summary);

  table = new QTableWidget(static_cast<int>(ids_.size()), 3, this);
  table->setHorizontalHeaderLabels(
      {QStringLiteral("Версия"), QStringLiteral("Дата выпуска"), QStringLiteral("Номер в App Store")});
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setAlternatingRowColors(true);
  table->setTabKeyNavigation(false);
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setColumnWidth(0, 220);
  table->setColumnWidth(1, 140);
  table->setAccessibleName(QStringLiteral("Версии в App Store"));
  // Every row is made up front with its identifier, so a row number is the same index into ids_
  // for the dialog's whole life.
  for (std::size_t row = 0; row < ids_.size(); ++row) {
    const int at = static_cast<int>(row);
    table->setItem(at, 0, cell({}));
    table->setItem(at, 1, cell({}));
    table->setItem(at, 2, cell(QString::fromStdString(ids_[row])));
    showFacts(row, kUnknown, kUnknown);
  }
  layout->addWidget(table);

  auto* buttons = new QHBoxLayout;
  moreButton = new QPushButton(QStringLiteral("Показать ещё 20"), this);
  downloadButton = new QPushButton(QStringLiteral("Загрузить…"), this);
  closeButton = new QPushButton(QStringLiteral("Закрыть"), this);
  moreButton->setAutoDefault(false);
  // Enter presses "Загрузить…", which does nothing while no row is selected.
  downloadButton->setDefault(true);
  closeButton->setAutoDefault(false);
  buttons->addWidget(moreButton);
  buttons->addStretch(1);
  buttons->addWidget(downloadButton);
  buttons->addWidget(closeButton);
  layout->addLayout(buttons);

  connect(moreButton, &QPushButton::clicked, this, [this] { askMore(); });
  connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(downloadButton, &QPushButton::clicked, this, [this] {
    const int row = table->currentRow();
    // The current row and the selection are kept apart by the view, so both are checked.
    if (row < 0 || row >= static_cast<int>(ids_.size()) || !table->selectionModel()->hasSelection()) return;
    chosen_ = ids_[static_cast<std::size_t>(row)];
    accept();
  });
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateButtons(); });

  askMore();
}

VersionsDialog::~VersionsDialog() { token_.cancel(); }

void VersionsDialog::done(int result) {
  // Closing ends every run still going at once; their answers find no dialog.
  token_.cancel();
  QDialog::done(result);
}

void VersionsDialog::askMore() {
  // With 45 identifiers the first call asks rows 0–19, the second 20–39, the third 40–44;
  // nextAsked_ then equals the size and the button hides.
  const std::size_t end = std::min(ids_.size(), nextAsked_ + kRowsAtOnce);
  for (; nextAsked_ < end; ++nextAsked_) {
    const auto found = known_.find(ids_[nextAsked_]);
    if (found == known_.end()) {
      // Rows wait in order, so runs go from the newest version down.
      queue_.push_back(nextAsked_);
      continue;
    }
    const store::VersionFacts& facts = found->second;
    showFacts(nextAsked_, facts.Version.empty() ? kFailed : QString::fromStdString(facts.Version),
              localDate(facts.Released));
  }
  updateButtons();
  startRuns();
}

void VersionsDialog::startRuns() {
  // Once the token is cancelled, queued rows stay unasked.
  while (running_ < kRunsAtOnce && !queue_.empty() && !token_.cancelled()) {
    const std::size_t row = queue_.front();
    queue_.pop_front();
    ++running_;
    // The guarded pointer makes an answer that arrives after the dialog is gone do nothing.
    fetch_(token_, ids_[row], [self = QPointer<VersionsDialog>(this), row](Facts facts) {
      if (self) self->answered(row, std::move(facts));
    });
  }
}

void VersionsDialog::answered(std::size_t row, Facts facts) {
  // Freeing a slot before startRuns lets the next queued row start.
  --running_;
  if (facts) {
    known_[ids_[row]] = *facts;
    showFacts(row, facts->Version.empty() ? kFailed : QString::fromStdString(facts->Version),
              localDate(facts->Released));
  } else {
    // Not kept: the next time the dialog opens, this version is asked for again. The first
    // reason is told once under the count; the others are most likely the same.
    showFacts(row, kFailed, kFailed);
    if (!failureTold_) {
      failureTold_ = true;
      QString why = QString::fromStdString(facts.error().message);
      // A 500-character reason becomes its first 299 characters plus the ellipsis, 300 in all.
      if (why.size() > kLongestReason) why = why.left(kLongestReason - 1) + QStringLiteral("…");
      summary->setText(summary->text() + QStringLiteral("\nНе все версии удалось прочитать: ") + why);
    }
  }
  startRuns();
}

void VersionsDialog::showFacts(std::size_t row, const QString& version, const QString& date) {
  const int at = static_cast<int>(row);
  // An empty installedID_ marks no row at all.
  const bool onPhone = !installedID_.empty() && ids_[row] == installedID_;
  table->item(at, 0)->setText(onPhone ? version + QStringLiteral(" (на iPhone)") : version);
  table->item(at, 1)->setText(date);
}

void VersionsDialog::updateButtons() {
  moreButton->setVisible(nextAsked_ < ids_.size());
  downloadButton->setEnabled(table->selectionModel()->hasSelection());
}

}  // namespace window
