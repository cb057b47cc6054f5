#include "store/output.h"

#include "store/scrub.h"
#include "core/utf8.h"

namespace store {
namespace {

// True when no bracket outside strings opens deeper than kMaxNesting. The parser itself
// copes with any depth, but turning a member into text walks it recursively.
bool shallowEnough(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxNesting) return false;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return true;
}

bool parseObject(std::string_view text, nlohmann::json& into) {
  // Most lines of a log are no object at all; they are passed over without starting a parser.
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{') return false;
  into = nlohmann::json::parse(text.data(), text.data() + text.size(), nullptr, /*allow_exceptions=*/false);
  return into.is_object() && shallowEnough(text);
}

}  // namespace

std::vector<nlohmann::json> Objects(std::string_view output) {
  std::vector<nlohmann::json> objects;
  nlohmann::json parsed;
  if (parseObject(output, parsed)) {
    objects.push_back(std::move(parsed));
    return objects;
  }
  std::size_t start = 0;
  while (start <= output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    if (parseObject(output.substr(start, end - start), parsed)) objects.push_back(std::move(parsed));
    start = end + 1;
  }
  return objects;
}

std::string Diagnostic(std::string_view output) {
  std::string joined;
  bool found = false;
  for (const auto& object : Objects(output)) {
    const auto error = object.find("error");
    if (error == object.end() || !error->is_string()) continue;
    if (found) joined += "; ";
    joined += error->get_ref<const std::string&>();
    found = true;
  }
  if (!found)
    return "Модуль Apple не передал безопасного описания ошибки. Проверьте вход в исходный аккаунт, интернет и "
           "доступность приложения.";
  return std::string(core::cutUtf8(core::collapseSpaces(scrub(std::move(joined))), kDescriptionLimit));
}

}  // namespace store
