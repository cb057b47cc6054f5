// Qt's own texts in Russian: the standard buttons of message boxes, the menu of text fields,
// the file dialogs. Qt's translation is built into the program, so no file has to ship with it.
#pragma once

class QCoreApplication;

namespace window {

// Installs Qt's Russian translation on `app`; false when it could not be loaded.
bool useRussianQtTexts(QCoreApplication& app);

}  // namespace window
