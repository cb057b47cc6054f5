// The Apple Account sign-in dialog. One request to the download tool at a time; a request
// runs on its own worker under its own 10-minute limit, and closing the dialog stops it:
// nothing of a request that ends after the close reaches any control.
#pragma once

#include <QDialog>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/error.h"
#include "platform/platform.h"
#include "store/client.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace window {

// True when `text` holds a letter of the Cyrillic or Cyrillic Supplement blocks.
bool hasCyrillic(const QString& text);

struct SigninHooks {
  // Runs on the window thread after a successful sign-in, while the dialog is still open.
  std::function<void()> signedIn;
  // Runs whenever the password field takes the keyboard focus.
  std::function<void()> switchKeyboard = platform::englishKeyboard;
  // Starts a request's worker; a thread of its own when empty.
  std::function<void(std::function<void()>)> spawn;
};

class SigninDialog final : public QDialog {
 public:
  SigninDialog(const store::Client& store, QWidget* parent, SigninHooks hooks);
  ~SigninDialog() override;

  // Every way of closing ("Готово", the close box, Escape) comes through here.
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void signIn(bool resend);
  void finish(const core::Status& result);
  void setRunning(bool running);
  void shut();

  const store::Client store_;  // a copy: a request may outlive the dialog and its owner
  SigninHooks hooks_;
  QLineEdit* email_;
  QLineEdit* password_;
  QLineEdit* code_;
  QLabel* message_;
  QPushButton* signInButton_;
  QPushButton* resend_;

  bool running_ = false;  // window thread only
  // Set once when the dialog starts to close; shared with the request's worker.
  std::shared_ptr<std::atomic<std::uint32_t>> dead_;
  std::function<void()> cancel_;  // the latest request's cancel
};

}  // namespace window
