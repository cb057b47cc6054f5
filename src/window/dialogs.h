// Every blocking dialog of the window goes through this one seam, so tests can answer them
// and see what was asked. QtDialogs is the real one.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "core/error.h"

class QDialog;
class QMessageBox;
class QWidget;

namespace window {

// Caption of the program's failure boxes.
inline const char* const kCaption = "Вантрикс";

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Question box with Yes and No; true for Yes.
  virtual bool question(QWidget* owner, const QString& title, const QString& text) = 0;
  // Information box with one OK button (results, notices, the history's "Устройство подключено").
  virtual void information(QWidget* owner, const QString& title, const QString& text) = 0;
  // Operation failure: warning icon, caption "Вантрикс".
  virtual void warning(QWidget* owner, const QString& text) = 0;
  // Start-up failure: error icon, caption "Вантрикс", no owner window.
  virtual void error(const QString& text) = 0;
  // Folder and file pickers: a path, nothing when the user cancelled, or the picker's failure.
  // `filter` is in Qt's form, "Приложения iPhone (*.ipa)".
  virtual core::Expected<std::optional<QString>> pickFolder(QWidget* owner, const QString& title) = 0;
  // One or more existing files at once; never an empty list.
  virtual core::Expected<std::optional<QStringList>> pickFiles(QWidget* owner, const QString& title,
                                                                const QString& filter) = 0;
  // Runs a modal dialog of the program's own (history, sign-in) until it closes; returns its
  // result code.
  virtual int run(QDialog& dialog) = 0;
};

// The question box QtDialogs shows, not yet shown: buttons Yes and No, No the default.
std::unique_ptr<QMessageBox> questionBox(QWidget* owner, const QString& title, const QString& text);

class QtDialogs final : public Dialogs {
 public:
  bool question(QWidget* owner, const QString& title, const QString& text) override;
  void information(QWidget* owner, const QString& title, const QString& text) override;
  void warning(QWidget* owner, const QString& text) override;
  void error(const QString& text) override;
  core::Expected<std::optional<QString>> pickFolder(QWidget* owner, const QString& title) override;
  core::Expected<std::optional<QStringList>> pickFiles(QWidget* owner, const QString& title,
                                                        const QString& filter) override;
  int run(QDialog& dialog) override;
};

}  // namespace window
