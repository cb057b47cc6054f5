/*
 * Keeps the phones seen before in memory and mirrors them to devices.json. load() replaces the
 * list with what the file holds. remember() and remove() change the list and then call save(),
 * which sorts it by name and rewrites the whole file from memory. Encoding and decoding are free
 * functions, so the JSON form can be checked without touching disk.
 */
#include "app/history.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <algorithm>

namespace app {
namespace {

// A missing key leaves `field` as it was and still succeeds; a key holding anything but a string
// fails the whole entry.
bool textField(const core::json& object, const char* key, std::string& field) {
  const auto found = object.find(key);
  if (found == object.end()) return true;
  if (!found->is_string()) return false;
  field = found->get<std::string>();
  return true;
}

}  // namespace

std::string encodeHistory(const std::vector<core::Phone>& records) {
  core::json list = core::json::array();
  for (const auto& phone : records) list.push_back(core::json{{"id", phone.ID}, {"name", phone.Name}, {"ios", phone.IOS}});
  // Compact output (indent -1); invalid UTF-8 in a field is replaced instead of making dump throw.
  return list.dump(-1, ' ', false, core::json::error_handler_t::replace);
}

bool decodeHistory(const std::string& text, std::vector<core::Phone>& records) {
  const core::json value = core::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_array()) return false;
  // Entries are built in a separate vector, so one bad entry halfway through leaves `records`
  // untouched.
  std::vector<core::Phone> decoded;
  decoded.reserve(value.size());
  for (const auto& entry : value) {
    core::Phone phone;
    if (!entry.is_object() || !textField(entry, "id", phone.ID) || !textField(entry, "name", phone.Name) ||
        !textField(entry, "ios", phone.IOS))
      return false;
    decoded.push_back(std::move(phone));
  }
  records = std::move(decoded);
  return true;
}

History::History(std::string folder) : folder_(std::move(folder)) {}

std::string History::path() const { return folder_ + "/devices.json"; }

void History::load() {
  // Cleared first, so every early return below leaves an empty history.
  records_.clear();
  QFile file(QString::fromStdString(path()));
  if (!file.open(QIODevice::ReadOnly)) return;
  // Read one byte past the limit so an oversized file is known without reading it all.
  const QByteArray bytes = file.read(kHistoryFileLimit);
  // A file of exactly the limit also fills the read and is refused, matching "this large or
  // larger".
  if (bytes.size() >= kHistoryFileLimit || file.error() != QFileDevice::NoError) return;
  decodeHistory(bytes.toStdString(), records_);
}

void History::remember(const core::Phone& phone) {
  // Matched by ID alone, so a phone whose name or iOS version changed replaces its old record
  // instead of adding a second one.
  const auto found = std::find_if(records_.begin(), records_.end(), [&](const core::Phone& p) { return p.ID == phone.ID; });
  if (found != records_.end()) *found = phone;
  else records_.push_back(phone);
  save();
}

bool History::remove(const core::Phone& shown) {
  auto found = std::find(records_.begin(), records_.end(), shown);
  if (found == records_.end())
    found = std::find_if(records_.begin(), records_.end(), [&](const core::Phone& p) { return p.ID == shown.ID; });
  if (found == records_.end()) return false;
  records_.erase(found);
  save();
  return true;
}

void History::save() {
  // std::string compares as unsigned bytes, which is the order of UTF-8 code points.
  std::stable_sort(records_.begin(), records_.end(),
                   [](const core::Phone& a, const core::Phone& b) { return a.Name < b.Name; });
  const std::string text = encodeHistory(records_);
  // Written beside the old file and renamed over it, so a crash or a full disk never leaves
  // a truncated history behind.
  QSaveFile file(QString::fromStdString(path()));
  if (!file.open(QIODevice::WriteOnly)) return;
  // Readable and writable by the owner only.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    file.cancelWriting();
    return;
  }
  // If commit fails, QSaveFile leaves the old file in place.
  file.commit();
}

}  // namespace app
