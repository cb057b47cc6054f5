// Feeds arbitrary text to Filename and component. Whatever the text, a piece is valid UTF-8 of
// bounded length with nothing Windows refuses in a name, and cleaning a clean piece changes
// nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/filename.h"
#include "plist/utf8.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void checkPiece(std::string_view text, std::string_view fallback, std::size_t limit) {
  const std::string piece = core::component(text, fallback, limit);
  require(plist::detail::validUtf8(piece));
  const std::string_view body = std::string_view(piece).substr(piece.starts_with('_') ? 1 : 0);
  if (body == fallback) return;
  require(!piece.empty() && piece.size() <= limit + 1);
  for (const unsigned char c : piece) require(c >= 0x20 && c != 0x7F && std::string_view("/\\:*?\"<>|").find(char(c)) == std::string_view::npos);
  require(piece.find("\xC2\x80") == std::string::npos && piece.find("  ") == std::string::npos);
  require(std::string_view(" .-").find(piece.back()) == std::string_view::npos);
  if (piece.size() <= limit) require(core::component(piece, fallback, limit) == piece);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // The first byte splits the rest into a name and a version.
  const std::size_t split = size ? std::min<std::size_t>(data[0], size - 1) : 0;
  const std::string_view rest = size ? input.substr(1) : input;
  const core::App app{"", std::string(rest.substr(0, split)), std::string(rest.substr(split)), "", ""};
  const std::string name = core::Filename(app);
  require(plist::detail::validUtf8(name) && name.size() <= 167 && name.ends_with(".ipa"));
  checkPiece(app.Name, "Приложение", 120);
  checkPiece(app.Version, "без версии", 40);
  checkPiece(input, "x", size % 7);
  return 0;
}
