// A folder of its own under the system's temporary folder, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ipatest {

class TempFolder {
 public:
  TempFolder() {
    std::random_device random;
    do {
      path_ = std::filesystem::temp_directory_path() / ("vantorix-ipa-" + std::to_string(random()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Writes `bytes` to `utf8Name` (subfolders are made) and returns the file's UTF-8 path.
  std::string write(std::string_view utf8Name, std::string_view bytes) const {
    const auto file = path_ / platform::pathFromUtf8(utf8Name);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return platform::utf8FromPath(file);
  }
  std::string utf8(std::string_view name) const { return platform::utf8FromPath(path_ / platform::pathFromUtf8(name)); }

 private:
  std::filesystem::path path_;
};

}  // namespace ipatest
