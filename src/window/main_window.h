// The main window: its controls are laid out by buildMainWindow into the fields of the
// application object; the window itself only reports its first showing and its closing.
#pragma once

#include <QWidget>

#include <functional>

class QIcon;

namespace window {

class Application;

class MainWindow final : public QWidget {
 public:
  MainWindow();

  std::function<void()> onFirstShow;  // once, when the message loop runs with the window shown
  std::function<void()> onClosing;    // when the window starts to close; never refuses

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool shown_ = false;
};

// Creates the window with every control, stores the controls in `app` and wires their events.
void buildMainWindow(Application& app, const QIcon& icon);

}  // namespace window
