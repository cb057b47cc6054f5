#include "store/temp_folder.h"

#include <openssl/rand.h>

#include <array>
#include <string>
#include <system_error>

#include "core/bytes.h"
#include "platform/platform.h"

namespace store {
namespace {

constexpr int kAttempts = 16;

// Eight bytes from a secure source: nobody can guess the name to prepare a folder there.
core::Expected<std::string> randomName() {
  std::array<unsigned char, 8> bytes;
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return core::fail("RAND_bytes");
  return ".vantorix-" + core::hex(bytes);
}

}  // namespace

core::Expected<TempFolder> TempFolder::create(const std::filesystem::path& parent) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const auto name = randomName();
    if (!name) return core::fail(name.error());
    std::filesystem::path path = parent / platform::pathFromUtf8(*name);
    std::error_code error;
    // create_directory reports false for a name already taken, whatever it names.
    if (std::filesystem::create_directory(path, error)) return TempFolder(std::move(path));
    if (error && error != std::errc::file_exists) return core::fail(platform::systemMessage(error));
  }
  return core::fail(platform::systemMessage(std::make_error_code(std::errc::file_exists)));
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace store
