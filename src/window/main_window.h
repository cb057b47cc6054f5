// The main window: its controls are laid out by buildMainWindow into the fields of the
// application object; the window itself only reports its first showing and its closing.
#pragma once

#include <QMainWindow>

#include <functional>

class QIcon;

namespace window {

class Application;

// A QMainWindow so screen readers see a frame; its central widget holds the layout.
class MainWindow final : public QMainWindow {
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
