// The dialog seam for tests: answers from a script and records every box that was asked.
#pragma once

#include <QDialog>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "window/dialogs.h"

namespace window::testing {

struct Asked {
  QString kind;  // "question", "information", "warning", "error", "pickFolder", "pickFiles", "run"
  QString title;
  QString text;
  QWidget* owner = nullptr;
};

class ScriptedDialogs final : public Dialogs {
 public:
  std::vector<Asked> asked;
  std::deque<bool> questionAnswers;                              // No when empty
  std::deque<core::Expected<std::optional<QString>>> pickAnswers;  // cancel when empty
  // Answers of the pickers of several files; when empty, the next pickAnswers entry as one file.
  std::deque<core::Expected<std::optional<QStringList>>> pickFilesAnswers;
  // Runs with each dialog of the program's own (find its controls, click, return a result);
  // without a script the dialog is closed at once.
  std::deque<std::function<int(QDialog&)>> dialogScripts;
  // Called as each warning opens, to see the window's state at that moment.
  std::function<void(const QString&)> onWarning;
  // Called as each dialog of any kind opens, likewise.
  std::function<void(const Asked&)> onAsked;

  bool question(QWidget* owner, const QString& title, const QString& text) override {
    ask({"question", title, text, owner});
    if (questionAnswers.empty()) return false;
    const bool answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
  }
  void information(QWidget* owner, const QString& title, const QString& text) override {
    ask({"information", title, text, owner});
  }
  void warning(QWidget* owner, const QString& text) override {
    ask({"warning", QString::fromUtf8(kCaption), text, owner});
    if (onWarning) onWarning(text);
  }
  void error(const QString& text) override { ask({"error", QString::fromUtf8(kCaption), text, nullptr}); }
  core::Expected<std::optional<QString>> pickFolder(QWidget* owner, const QString& title) override {
    ask({"pickFolder", title, {}, owner});
    return nextPick();
  }
  core::Expected<std::optional<QStringList>> pickFiles(QWidget* owner, const QString& title,
                                                        const QString& filter) override {
    ask({"pickFiles", title, filter, owner});
    if (!pickFilesAnswers.empty()) {
      auto answer = std::move(pickFilesAnswers.front());
      pickFilesAnswers.pop_front();
      return answer;
    }
    auto one = nextPick();
    if (!one) return core::fail(one.error());
    if (!*one) return std::nullopt;
    return QStringList{**one};
  }
  int run(QDialog& dialog) override {
    ask({"run", dialog.windowTitle(), {}, dialog.parentWidget()});
    if (dialogScripts.empty()) return QDialog::Rejected;
    auto script = std::move(dialogScripts.front());
    dialogScripts.pop_front();
    return script(dialog);
  }

  std::vector<Asked> ofKind(const QString& kind) const {
    std::vector<Asked> found;
    for (const Asked& a : asked)
      if (a.kind == kind) found.push_back(a);
    return found;
  }

 private:
  void ask(Asked a) {
    asked.push_back(a);
    if (onAsked) onAsked(a);
  }
  core::Expected<std::optional<QString>> nextPick() {
    if (pickAnswers.empty()) return std::nullopt;
    auto answer = std::move(pickAnswers.front());
    pickAnswers.pop_front();
    return answer;
  }
};

}  // namespace window::testing
