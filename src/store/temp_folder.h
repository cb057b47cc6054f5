// A folder of its own for one download, inside the folder the user chose, removed with
// everything in it when the download ends, whichever way it ends.
#pragma once

#include <filesystem>

#include "core/error.h"

namespace store {

class TempFolder {
 public:
  // Creates a new folder ".vantorix-" followed by random hexadecimal digits in `parent`;
  // never takes over a folder that already exists.
  static core::Expected<TempFolder> create(const std::filesystem::path& parent);

  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&&) = delete;
  TempFolder(const TempFolder&) = delete;
  ~TempFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit TempFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace store
