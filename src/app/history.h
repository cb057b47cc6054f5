// The phones seen before: devices.json in the data folder. Only a record for the user to
// review; the connected phones are always found anew by scanning.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"

namespace app {

inline constexpr long long kHistoryFileLimit = 1048576;  // a file this large or larger is not read

class History {
 public:
  // `folder` is the data folder (UTF-8); the file is devices.json inside it.
  explicit History(std::string folder);

  // Reads the file. A missing, oversized or undecodable file gives an empty history; nothing
  // is reported.
  void load();

  // Adds the phone, or overwrites the first record with its ID, then saves.
  void remember(const core::Phone& phone);

  // Removes the record the user picked from a list shown earlier, then saves: the record equal
  // to `shown`, else (a scan updated it meanwhile) the first with its ID. False when there is
  // none, and then nothing is written.
  bool remove(const core::Phone& shown);

  // Sorts by name (UTF-8 bytes) and writes the file; a failed write is ignored and leaves the
  // old file whole.
  void save();

  const std::vector<core::Phone>& records() const { return records_; }
  std::string path() const;

 private:
  std::string folder_;
  std::vector<core::Phone> records_;
};

// The compact JSON text of the file: [{"id":..,"name":..,"ios":..},...].
std::string encodeHistory(const std::vector<core::Phone>& records);
// Nothing when the text is not a JSON array of objects; unknown keys are ignored, missing ones
// leave fields empty.
bool decodeHistory(const std::string& text, std::vector<core::Phone>& records);

}  // namespace app
