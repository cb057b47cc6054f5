#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "window/dialogs.h"

namespace window {

// "Нет" is the default: a hasty Enter never starts what the question asks about. The buttons
// read "Да" and "Нет" through Qt's Russian translation, which the window mode loads.
std::unique_ptr<QMessageBox> questionBox(QWidget* owner, const QString& title, const QString& text) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
  box->setDefaultButton(QMessageBox::No);
  return box;
}

bool QtDialogs::question(QWidget* owner, const QString& title, const QString& text) {
  return questionBox(owner, title, text)->exec() == QMessageBox::Yes;
}

void QtDialogs::information(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox::information(owner, title, text);
}

void QtDialogs::warning(QWidget* owner, const QString& text) {
  QMessageBox::warning(owner, QString::fromUtf8(kCaption), text);
}

void QtDialogs::error(const QString& text) { QMessageBox::critical(nullptr, QString::fromUtf8(kCaption), text); }

// Qt's pickers report no failure of their own: an empty answer is a cancel.
core::Expected<std::optional<QString>> QtDialogs::pickFolder(QWidget* owner, const QString& title) {
  const QString folder = QFileDialog::getExistingDirectory(owner, title);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

core::Expected<std::optional<QStringList>> QtDialogs::pickFiles(QWidget* owner, const QString& title,
                                                                const QString& filter) {
  const QStringList files = QFileDialog::getOpenFileNames(owner, title, QString(), filter);
  if (files.isEmpty()) return std::nullopt;
  return files;
}

int QtDialogs::run(QDialog& dialog) { return dialog.exec(); }

}  // namespace window
