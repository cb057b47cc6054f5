#include "window/qt_texts.h"

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

// A resource linked from a static library is only kept when something names its initialiser,
// which must be called from outside any namespace.
static void initQtTranslations() { Q_INIT_RESOURCE(qt_translations); }

namespace window {

bool useRussianQtTexts(QCoreApplication& app) {
  initQtTranslations();
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral(":/translations/qtbase_ru.qm"))) {
    delete translator;
    return false;
  }
  return app.installTranslator(translator);
}

}  // namespace window
