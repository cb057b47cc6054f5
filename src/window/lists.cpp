/*
 * Window-free helpers that turn phone, application and detail records into the texts and
 * selections the phone box, history dialog, application table and information box show.
 */
#include "window/lists.h"

namespace window {

QString phoneText(const core::Phone& phone) {
  if (phone.IOS.empty()) return QString::fromStdString(phone.Name);
  return historyText(phone);
}

QString historyText(const core::Phone& phone) {
  return QString::fromStdString(phone.Name) + QStringLiteral(" · iOS ") + QString::fromStdString(phone.IOS);
}

std::optional<int> choosePhone(const std::vector<core::Phone>& phones, const std::string& previous) {
  std::optional<int> chosen;
  for (std::size_t i = 0; i < phones.size(); ++i)
    if (!previous.empty() && phones[i].ID == previous) chosen = static_cast<int>(i);
  if (!chosen && phones.size() == 1) chosen = 0;
  return chosen;
}

std::vector<core::App> filterApps(const std::vector<core::App>& apps, const QString& search) {
  const QString needle = search.trimmed().toLower();
  // An empty or all-space search returns a full copy in the original order.
  if (needle.isEmpty()) return apps;
  std::vector<core::App> rows;
  QString key;
  for (const core::App& app : apps) {
    key = QString::fromStdString(app.Name);
    key += QLatin1Char(' ');
    key += QString::fromStdString(app.ID);
    // Name and ID are joined by a space, so a search may span both: "Maps" with "com.apple.Maps"
    // matches "maps com".
    if (key.toLower().contains(needle)) rows.push_back(app);
  }
  return rows;
}

QString detailsText(const std::vector<core::Detail>& details) {
  QString text;
  for (const core::Detail& detail : details)
    text += QString::fromStdString(detail.Label) + QStringLiteral(": ") + QString::fromStdString(detail.Value) +
            QStringLiteral("\r\n\r\n");
  return text;
}

}  // namespace window
