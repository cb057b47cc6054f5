/*
 * Builds the help page's text and its link list from tables held in function-local statics, so
 * each is built once, on the first call, and every later call returns the same data. The link
 * addresses come from the VANTORIX_*_URL build settings rather than from the code. openURL hands
 * any string to Qt's desktop services and ignores whether the open worked, so a bad address shows
 * nothing to the user.
 */
#include "window/help.h"

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include "window/help_links.h"

namespace window {

// Returns the whole help page as one string, ready for a plain-text control.
QString helpText() {
  // A static local is initialised once, and C++ makes that first initialisation thread-safe, so
  // concurrent first calls still see one list.
  static const QStringList paragraphs = {
      QStringLiteral("Вантрикс для Windows — пробный выпуск."),
      QStringLiteral("Шаг 1. Распакуйте весь архив в одну папку и запустите исполняемый файл программы от имени "
                     "обычного пользователя, без прав администратора. Терминал и .NET не нужны."),
      QStringLiteral("Шаг 2. Установите драйверы Apple: для этого установите iTunes с официального сайта Apple. "
                     "Для Windows 7 SP1 и 8.1 подходит совместимая версия iTunes 12.10.11 для x64, для Windows 10 "
                     "и 11 — подходящая актуальная версия. Сначала убедитесь, что iTunes видит iPhone."),
      QStringLiteral("Шаг 3. Подключите iPhone кабелем, разблокируйте его и подтвердите доверие этому компьютеру. "
                     "Список приложений загрузится сам. Если подключено несколько телефонов, выберите нужный."),
      QStringLiteral("Шаг 4. Войдите в окне программы в Apple Account, через который приложения были получены "
                     "впервые, затем выберите приложение и папку для IPA. Имя файла содержит только название "
                     "приложения и его фактическую версию."),
      QStringLiteral("Шаг 5. Чтобы установить приложение, нажмите «Установить IPA». При первом запуске на iPhone "
                     "может понадобиться тот же Apple Account. Доступность удалённых приложений и старых версий "
                     "зависит от Apple."),
      QStringLiteral("Совместимость: Windows 7 SP1, 8.1, 10 и 11, только x64. Эта сборка для Windows ещё не "
                     "проверялась на реальном компьютере с iPhone. Старые драйверы Apple могут не поддерживать "
                     "новые модели iPhone и версии iOS. Windows XP, Vista и 32-разрядные системы не поддерживаются."),
      QStringLiteral("Для защищённого соединения нужны правильная дата и актуальные корневые сертификаты Windows. "
                     "Программа никогда не отключает проверку сертификатов."),
      QStringLiteral("Историю заменённых деталей не всегда удаётся прочитать по USB. Её можно посмотреть в "
                     "настройках iPhone; если по USB она не прочиталась, это не значит, что ремонта не было."),
      QStringLiteral("Обновления устанавливаются вручную со страницы программы. У программы нет цифровой подписи "
                     "Windows. Не отключайте антивирус и защиту системы; если запуск заблокирован, сообщите об этом "
                     "в поддержку."),
      QStringLiteral("Вантрикс — свободная программа под лицензией GNU GPL 3 или новее (LICENSE.txt рядом с "
                     "программой); библиотеки в её составе и их лицензии перечислены в THIRD-PARTY-NOTICES.txt."),
  };
  // Two CR LF pairs put one empty line between paragraphs and nothing after the last one: "A" and
  // "B" give "A\r\n\r\nB".
  return paragraphs.join(QStringLiteral("\r\n\r\n"));
}

// The reference stays valid for the whole run because the array is a static local; the size 3 in
// the type must match the three entries below.
const std::array<HelpLink, 3>& helpLinks() {
  // Each HelpLink only points at string literals and build-setting macros, so it owns nothing and
  // needs no cleanup.
  static const std::array<HelpLink, 3> links = {{
      {"Драйверы Apple / iTunes", VANTORIX_DRIVERS_URL},
      {"Поддержка в Telegram", VANTORIX_SUPPORT_URL},
      {"Страница и обновления", VANTORIX_HOMEPAGE_URL},
  }};
  // Always the same array, in the order the link buttons are meant to show it.
  return links;
}

// The shell's "open" verb on Windows, the desktop's URL handler elsewhere.
void openURL(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

}  // namespace window
