#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "window/dialogs.h"

namespace window {

bool QtDialogs::question(QWidget* owner, const QString& title, const QString& text) {
  return QMessageBox::question(owner, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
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

core::Expected<std::optional<QString>> QtDialogs::pickFile(QWidget* owner, const QString& title,
                                                           const QString& filter) {
  const QString file = QFileDialog::getOpenFileName(owner, title, QString(), filter);
  if (file.isEmpty()) return std::nullopt;
  return file;
}

core::Expected<std::optional<QStringList>> QtDialogs::pickFiles(QWidget* owner, const QString& title,
                                                                const QString& filter) {
  const QStringList files = QFileDialog::getOpenFileNames(owner, title, QString(), filter);
  if (files.isEmpty()) return std::nullopt;
  return files;
}

int QtDialogs::run(QDialog& dialog) { return dialog.exec(); }

}  // namespace window
