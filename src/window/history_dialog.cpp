// The dialog of the phones seen before: review them and remove those not connected.
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "window/application.h"
#include "window/lists.h"
#include "window/main_window.h"

namespace window {

void Application::showHistory() {
  QDialog dialog(window.get());
  dialog.setWindowTitle(QStringLiteral("Ранее подключённые iPhone"));
  dialog.setMinimumSize(550, 340);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("История не выбирается при запуске. Подключённые устройства определяются заново."), &dialog));
  auto* list = new QListWidget(&dialog);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setAccessibleName(QStringLiteral("Ранее подключённые iPhone"));
  layout->addWidget(list);
  auto* remove = new QPushButton(QStringLiteral("Удалить выбранное из истории"), &dialog);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), &dialog);
  layout->addWidget(remove);
  layout->addWidget(close);

  // Scans go on while the dialog is open and may re-sort or update the history, so the list
  // keeps the records it shows and a removal looks its record up again.
  std::vector<core::Phone> shown;
  auto fill = [&] {
    shown = services.history.records();
    list->clear();
    for (const core::Phone& phone : shown) list->addItem(historyText(phone));
  };
  fill();

  QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
    const QList<QListWidgetItem*> picked = list->selectedItems();
    if (picked.isEmpty()) return;
    const int position = list->row(picked.front());
    if (position < 0 || position >= static_cast<int>(shown.size())) return;
    const core::Phone record = shown[static_cast<std::size_t>(position)];
    const bool connected =
        std::any_of(phones.begin(), phones.end(), [&](const core::Phone& phone) { return phone.ID == record.ID; });
    if (connected) {
      services.dialogs.information(&dialog, QStringLiteral("Устройство подключено"),
                                   QStringLiteral("Отключите этот iPhone, чтобы убрать его из истории."));
      return;
    }
    services.history.remove(record);
    fill();
  });
  services.dialogs.run(dialog);
}

}  // namespace window
