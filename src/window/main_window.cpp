/*
 * Builds the main window's widget tree from top to bottom: a title and version line, the phone
 * row, the account row, three tab pages, an indeterminate progress bar and the status row with a
 * cancel button. Each control is created into a field of the Application object, which later reads
 * and changes it. Once every field is filled, orderFocus sets the tab order and wire connects the
 * signals to Application methods; both read those fields, so they must run last. MainWindow itself
 * only forwards its first showing and its closing to callbacks that Application may set.
 */
#include "window/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "app/self_test.h"
#include "window/application.h"
#include "window/help.h"

namespace window {

MainWindow::MainWindow() = default;

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // showEvent runs again each time the window is shown again; shown_ lets the first-show callback
  // fire only once.
  if (shown_) return;
  shown_ = true;
  // Queued, so the handler runs once the message loop turns with the window on screen.
  QTimer::singleShot(0, this, [this] {
    // Checked when the queued call runs, so the callback may be assigned any time before the first
    // show.
    if (onFirstShow) onFirstShow();
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (onClosing) onClosing();
  // Always accepted, so closing is never refused; onClosing only gets the chance to react first.
  event->accept();
}

namespace {

// The labels in this file are UTF-8 literals, so they are decoded as UTF-8.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Enter activates a focused button also outside dialogs, where Qt's default is Space only.
QPushButton* button(const char* label, QWidget* parent) {
  auto* result = new QPushButton(text(label), parent);
  result->setAutoDefault(true);
  return result;
}

QHBoxLayout* row(QBoxLayout* parent, bool margins) {
  auto* layout = new QHBoxLayout;
  // Without margins the row lines up with its neighbours in the parent layout; the row is added at
  // once, so rows appear in the order they are created.
  if (!margins) layout->setContentsMargins(0, 0, 0, 0);
  parent->addLayout(layout);
  return layout;
}

QPlainTextEdit* textBox(const QString& content, const char* accessibleName, QWidget* parent) {
  auto* box = new QPlainTextEdit(content, parent);
  box->setReadOnly(true);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setAccessibleName(text(accessibleName));
  // Tab moves on to the next control instead of being typed into a read-only box.
  box->setTabChangesFocus(true);
  return box;
}

// The version column always ends at the table's right edge: it takes the free width, and when
// the table is narrower than both columns' widths the name column gives way.
class ColumnFit final : public QObject {
 public:
  // Parented to the table, so it is deleted with it; the viewport is what gets resized as the
  // table's visible area changes.
  explicit ColumnFit(QTableView* table) : QObject(table), table_(table) { table->viewport()->installEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == table_->viewport()) {
      const int width = table_->viewport()->width();
      // With a 1000-pixel viewport the name column gets 1000-190=810, clamped to 620, and the
      // stretched version column fills the rest; at 300 pixels it gets 110, raised to 200.
      table_->setColumnWidth(0, std::clamp(width - kVersionWidth, kNameMinimum, kNameWidth));
    }
    // Returns false so the resize still reaches the viewport.
    return false;
  }

  static constexpr int kNameWidth = 620;
  static constexpr int kVersionWidth = 190;
  static constexpr int kNameMinimum = 200;

 private:
  QTableView* table_;
};

QWidget* applicationsPage(Application& app) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);

  app.search = new QLineEdit(page);
  app.search->setPlaceholderText(text("Поиск по названию приложения"));
  app.search->setAccessibleName(text("Поиск приложений"));
  layout->addWidget(app.search);

  app.table = new QTableView(page);
  // The table does not own the model; app.model must outlive the table.
  app.table->setModel(&app.model);
  app.table->setAlternatingRowColors(true);
  app.table->setSelectionMode(QAbstractItemView::SingleSelection);
  app.table->setSelectionBehavior(QAbstractItemView::SelectRows);
  app.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table instead of moving from cell to cell, so the focus chain in orderFocus
  // goes on to the checkbox.
  app.table->setTabKeyNavigation(false);
  app.table->verticalHeader()->hide();
  // Rows as tall as a line of text with a little air, so more applications fit on screen.
  app.table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  app.table->verticalHeader()->setDefaultSectionSize(app.table->fontMetrics().height() + 8);
  app.table->horizontalHeader()->setStretchLastSection(true);
  // Initial widths for before the first resize; ColumnFit takes over from then on.
  app.table->setColumnWidth(0, ColumnFit::kNameWidth);
  app.table->setColumnWidth(1, ColumnFit::kVersionWidth);
  // Not leaked: its parent is the table.
  new ColumnFit(app.table);
  app.table->setAccessibleName(text("Приложения на iPhone"));
  layout->addWidget(app.table);

  app.installed = new QCheckBox(text("Запрашивать версию, установленную на iPhone, если её номер доступен"), page);
  app.installed->setChecked(true);
  layout->addWidget(app.installed);

  auto* note = new QLabel(text("IPA загружается с серверов Apple. Нужен аккаунт, которым приложение получали ранее. "
                               "Доступность версии зависит от Apple."),
                          page);
  note->setWordWrap(true);
  layout->addWidget(note);

  // The first three buttons sit on the left; the stretch pushes install and uninstall to the right
  // edge.
  QHBoxLayout* buttons = row(layout, false);
  app.downloadButton = button("Загрузить IPA…", page);
  app.batchButton = button("Загрузить все…", page);
  app.installButton = button("Установить IPA…", page);
  app.versionsButton = button("Другие версии…", page);
  app.uninstallButton = button("Удалить с iPhone…", page);
  buttons->addWidget(app.downloadButton);
  buttons->addWidget(app.batchButton);
  buttons->addWidget(app.versionsButton);
  buttons->addStretch(1);
  buttons->addWidget(app.installButton);
  buttons->addWidget(app.uninstallButton);
  return page;
}

QWidget* devicePage(Application& app) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  app.infoButton = button("Получить сведения об iPhone", page);
  app.forgetButton = button("Забыть этот компьютер", page);
  QHBoxLayout* buttons = row(layout, false);
  buttons->addWidget(app.infoButton);
  buttons->addStretch(1);
  buttons->addWidget(app.forgetButton);
  app.info = textBox(text("Подключите iPhone кабелем, разблокируйте и подтвердите доверие компьютеру. Данные появятся "
                          "после выбора телефона."),
                     "Сведения об iPhone", page);
  layout->addWidget(app.info);
  return page;
}

QWidget* helpPage(Application& app) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  app.helpText = textBox(helpText(), "Справка", page);
  layout->addWidget(app.helpText);
  QHBoxLayout* links = row(layout, true);
  // Each button keeps its own copy of the address, and the connection's context is the button, so
  // it ends with the button.
  for (const HelpLink& link : helpLinks()) {
    QPushButton* linkButton = button(link.label, page);
    const QString address = text(link.address);
    QObject::connect(linkButton, &QPushButton::clicked, linkButton, [address] { openURL(address); });
    links->addWidget(linkButton);
    // Collected so orderFocus can put the link buttons in the chain after the help text.
    app.linkButtons.push_back(linkButton);
  }
  return page;
}

// Tab order follows the window from top to bottom, page by page.
void orderFocus(Application& app) {
  std::vector<QWidget*> chain = {app.phonesBox,   app.refreshButton,  app.historyButton, app.loginButton,
                                 app.logoutButton, app.tabs,          app.search,        app.table,
                                 app.installed,   app.downloadButton, app.batchButton,   app.versionsButton,
                                 app.installButton, app.uninstallButton,
                                 app.infoButton,  app.forgetButton,   app.info,          app.helpText};
  // The link buttons come after the help text, and the cancel button closes the chain.
  chain.insert(chain.end(), app.linkButtons.begin(), app.linkButtons.end());
  chain.push_back(app.cancelButton);
  // Each call links a widget to the next one, so every field must already hold its widget.
  for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void wire(Application& app) {
  using Index = void (QComboBox::*)(int);
  // Every lambda captures app by reference, and the window is the context object, so these
  // connections end when the window is destroyed.
  QObject::connect(app.phonesBox, static_cast<Index>(&QComboBox::currentIndexChanged), app.window.get(),
                   [&app](int) { app.selectPhone(); });
  // The refresh button calls scan with true; the two download buttons differ only in the flag
  // passed to download.
  QObject::connect(app.refreshButton, &QPushButton::clicked, app.window.get(), [&app] { app.scan(true); });
  QObject::connect(app.historyButton, &QPushButton::clicked, app.window.get(), [&app] { app.showHistory(); });
  QObject::connect(app.loginButton, &QPushButton::clicked, app.window.get(), [&app] { app.login(); });
  QObject::connect(app.logoutButton, &QPushButton::clicked, app.window.get(), [&app] { app.logout(); });
  QObject::connect(app.search, &QLineEdit::textChanged, app.window.get(), [&app] { app.filter(); });
  // The selection model exists only after setModel, which applicationsPage has already called.
  QObject::connect(app.table->selectionModel(), &QItemSelectionModel::currentRowChanged, app.window.get(),
                   [&app] { app.controls(); });
  QObject::connect(app.downloadButton, &QPushButton::clicked, app.window.get(), [&app] { app.download(false); });
  QObject::connect(app.batchButton, &QPushButton::clicked, app.window.get(), [&app] { app.download(true); });
  QObject::connect(app.installButton, &QPushButton::clicked, app.window.get(), [&app] { app.install(); });
  QObject::connect(app.versionsButton, &QPushButton::clicked, app.window.get(), [&app] { app.otherVersions(); });
  QObject::connect(app.uninstallButton, &QPushButton::clicked, app.window.get(), [&app] { app.uninstall(); });
  QObject::connect(app.infoButton, &QPushButton::clicked, app.window.get(), [&app] { app.deviceInfo(); });
  QObject::connect(app.forgetButton, &QPushButton::clicked, app.window.get(), [&app] { app.forgetComputer(); });
  QObject::connect(app.cancelButton, &QPushButton::clicked, app.window.get(), [&app] {
    // cancel may be empty when nothing can be cancelled, so it is checked on each click.
    if (app.cancel) app.cancel();
  });
}

}  // namespace

void buildMainWindow(Application& app, const QIcon& icon) {
  // The window is created first, since the other widgets are parented to it or to its central
  // widget.
  app.window = std::make_unique<MainWindow>();
  MainWindow* window = app.window.get();
  window->setWindowTitle(text("Вантрикс — Windows (пробный выпуск)"));
  if (!icon.isNull()) window->setWindowIcon(icon);
  window->resize(980, 700);
  window->setMinimumSize(820, 600);
  // Set on the window, so child widgets without their own font inherit it.
  window->setFont(QFont(QStringLiteral("Segoe UI"), 10));

  auto* content = new QWidget(window);
  window->setCentralWidget(content);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(10);

  auto* title = new QLabel(text("Вантрикс"), content);
  QFont titleFont(QStringLiteral("Segoe UI"), 25);
  titleFont.setBold(true);
  title->setFont(titleFont);
  QPalette titlePalette = title->palette();
  // A custom blue for the title text only.
  titlePalette.setColor(QPalette::WindowText, QColor(0x20, 0x4B, 0xB4));
  title->setPalette(titlePalette);
  layout->addWidget(title);

  layout->addWidget(new QLabel(text("Ваши приложения iPhone — под рукой. Windows x64 · ") + text(app::kVersion), content));

  QHBoxLayout* phoneRow = row(layout, false);
  auto* phoneLabel = new QLabel(text("iPhone:"), content);
  // Parented to the window but placed in the row; adding it to the layout moves it under the
  // content widget.
  app.phonesBox = new QComboBox(window);
  app.phonesBox->setEditable(false);
  app.phonesBox->setMinimumWidth(330);
  app.phonesBox->setAccessibleName(text("Подключённые iPhone"));
  // Ties the label to the phone box for keyboard and accessibility use.
  phoneLabel->setBuddy(app.phonesBox);
  app.refreshButton = button("Обновить", content);
  app.historyButton = button("История устройств…", content);
  phoneRow->addWidget(phoneLabel);
  phoneRow->addWidget(app.phonesBox, 1);
  phoneRow->addWidget(app.refreshButton);
  phoneRow->addWidget(app.historyButton);

  QHBoxLayout* accountRow = row(layout, false);
  app.account = new QLabel(text("Apple Account: вход не выполнен"), content);
  // A long text is cut at the window's edge instead of widening the window.
  app.account->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  app.loginButton = button("Войти…", content);
  app.logoutButton = button("Выйти", content);
  accountRow->addWidget(app.account, 1);
  accountRow->addWidget(app.loginButton);
  accountRow->addWidget(app.logoutButton);

  app.tabs = new QTabWidget(window);
  app.tabs->addTab(applicationsPage(app), text("Приложения"));
  app.tabs->addTab(devicePage(app), text("Устройство"));
  app.tabs->addTab(helpPage(app), text("Помощь"));
  layout->addWidget(app.tabs);

  app.progress = new QProgressBar(window);
  app.progress->setRange(0, 0);  // no value: the bar keeps moving
  app.progress->setTextVisible(false);
  app.progress->setAccessibleName(text("Выполняется операция"));
  app.progress->setMinimumHeight(8);
  app.progress->setMaximumHeight(12);
  // Starts hidden; nothing is running yet.
  app.progress->hide();
  layout->addWidget(app.progress);

  QHBoxLayout* statusRow = row(layout, false);
  app.status = new QLabel(text("Подключите iPhone кабелем и выберите его в списке."), content);
  // Like the account line, a long status is cut instead of widening the window.
  app.status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  app.cancelButton = button("Отменить", content);
  // Starts disabled: nothing is running yet to cancel.
  app.cancelButton->setEnabled(false);
  statusRow->addWidget(app.status, 1);
  statusRow->addWidget(app.cancelButton);

  orderFocus(app);
  wire(app);
}

}  // namespace window
