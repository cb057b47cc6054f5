// Old OpenStep text form: every scalar is a string. Dictionaries { key = value; }, arrays
// ( a, b ), quoted strings with C-like escapes, unquoted words, <hex data>, and // or /* */
// comments. A top level of bare "key = value;" pairs (the strings-file layout) reads as a
// dictionary.
#include "plist/limits.h"
#include "plist/plist.h"
#include "plist/utf8.h"

namespace plist {
namespace {

using detail::kMaxDepth;

bool unquotedChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  Expected<Value> read() {
    Value value;
    if (!top(value)) {
      return std::unexpected(Error{"text property list: " + error_ + " at byte " + std::to_string(pos_)});
    }
    return value;
  }

 private:
  bool fail(std::string what) {
    error_ = std::move(what);
    return false;
  }

  // Every value is charged when it is made: a long run of tiny items such as "(a,a,a,…)" costs
  // far more in memory than in text.
  bool charge(std::uint64_t cost) {
    if (!budget_.charge(cost)) return fail("too many values");
    return true;
  }

  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  // Skips white space and comments; false when a block comment never ends.
  bool skip() {
    while (!atEnd()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        const auto end = text_.find_first_of("\r\n", pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
        const auto end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) return fail("unterminated comment");
        pos_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  bool top(Value& out) {
    if (!skip()) return false;
    if (atEnd()) return fail("empty document");
    const std::size_t start = pos_;
    if (!value(out, 0) || !skip()) return false;
    if (atEnd()) return true;
    // A word followed by "=" starts a dictionary without braces.
    if (out.is<std::string>() && peek() == '=') {
      pos_ = start;
      out = Dict{};
      return members(*out.get<Dict>(), 0, false);
    }
    return fail("unexpected text after the value");
  }

  bool value(Value& out, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    if (!charge(detail::kValueCost)) return false;
    if (!skip()) return false;
    if (atEnd()) return fail("value expected");
    switch (peek()) {
      case '{':
        ++pos_;
        out = Dict{};
        return members(*out.get<Dict>(), depth, true);
      case '(':
        ++pos_;
        out = Array{};
        return items(*out.get<Array>(), depth);
      case '<':
        ++pos_;
        out = Data{};
        return data(*out.get<Data>());
      default: {
        std::string text;
        if (!string(text)) return false;
        out = std::move(text);
        return true;
      }
    }
  }

  // Entries up to "}" (or to the end of the text for a dictionary without braces). The ";"
  // after the last entry may be left out.
  bool members(Dict& dict, int depth, bool braces) {
    std::string key;
    for (;;) {
      if (!skip()) return false;
      if (atEnd()) {
        if (braces) return fail("unterminated dictionary");
        return true;
      }
      if (braces && peek() == '}') {
        ++pos_;
        return true;
      }
      key.clear();
      if (!charge(detail::kEntryCost) || !string(key) || !skip()) return false;
      if (atEnd() || peek() != '=') return fail("\"=\" expected after a key");
      ++pos_;
      auto it = dict.try_emplace(dict.end(), std::move(key));  // a repeated key keeps the later value
      if (!value(it->second, depth + 1) || !skip()) return false;
      if (!atEnd() && peek() == ';') {
        ++pos_;
      } else if (!(braces && !atEnd() && peek() == '}')) {
        return fail("\";\" expected after a value");
      }
    }
  }

  // Items up to ")", separated by commas; a comma after the last item is allowed.
  bool items(Array& array, int depth) {
    for (;;) {
      if (!skip()) return false;
      if (atEnd()) return fail("unterminated array");
      if (peek() == ')') {
        ++pos_;
        return true;
      }
      if (!value(array.emplace_back(), depth + 1) || !skip()) return false;
      if (atEnd()) return fail("unterminated array");
      if (peek() == ',') {
        ++pos_;
      } else if (peek() != ')') {
        return fail("\",\" expected between items");
      }
    }
  }

  // Hex digit pairs up to ">", white space allowed between them.
  bool data(Data& out) {
    int high = -1;
    for (; !atEnd(); ++pos_) {
      const char c = peek();
      if (c == '>') {
        if (high >= 0) return fail("odd number of hex digits");
        ++pos_;
        return true;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      const int digit = hexDigit(c);
      if (digit < 0) return fail("bad hex digit in data");
      if (high < 0) {
        high = digit;
      } else {
        out.push_back(static_cast<std::uint8_t>(high << 4 | digit));
        high = -1;
      }
    }
    return fail("unterminated data");
  }

  bool string(std::string& out) {
    const char c = peek();
    if (c == '"' || c == '\'') return quoted(out, c);
    const std::size_t start = pos_;
    while (!atEnd() && unquotedChar(peek())) ++pos_;
    if (pos_ == start) return fail(std::string("unexpected character '") + c + "'");
    out.assign(text_.substr(start, pos_ - start));
    return true;
  }

  bool quoted(std::string& out, char quote) {
    ++pos_;
    // \U escapes are UTF-16 units, so a pair of them may form one character.
    detail::Utf16Decoder units(out);
    for (;;) {
      const std::size_t run = text_.find_first_of(quote == '"' ? "\"\\" : "'\\", pos_);
      if (run == std::string_view::npos) return fail("unterminated string");
      if (run > pos_) {
        units.finish();
        const std::string_view plain = text_.substr(pos_, run - pos_);
        if (!detail::validUtf8(plain)) return fail("text is not UTF-8");
        out.append(plain);
      }
      pos_ = run;
      if (peek() == quote) {
        units.finish();
        ++pos_;
        return true;
      }
      ++pos_;  // the backslash
      if (atEnd()) return fail("unterminated string");
      const char e = peek();
      if (e == 'U' || e == 'u') {
        ++pos_;
        unsigned unit = 0;
        int count = 0;
        for (; count < 4 && !atEnd() && hexDigit(peek()) >= 0; ++count, ++pos_) unit = unit << 4 | hexDigit(peek());
        if (count == 0) return fail("hex digits expected after \\U");
        units.unit(static_cast<char16_t>(unit));
        continue;
      }
      units.finish();
      if (e >= '0' && e <= '7') {
        // Up to three octal digits, taken as a character code as the GNUstep reader does.
        unsigned code = 0;
        for (int count = 0; count < 3 && !atEnd() && peek() >= '0' && peek() <= '7'; ++count, ++pos_) {
          code = code * 8 + static_cast<unsigned>(peek() - '0');
        }
        detail::appendUtf8(out, code);
        continue;
      }
      ++pos_;
      switch (e) {
        case 'a': out.push_back('\a'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'v': out.push_back('\v'); break;
        default: out.push_back(e); break;  // \\, \", \' and any other character stand for themselves
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  detail::Budget budget_;
  std::string error_;
};

}  // namespace

Expected<Value> parseText(std::string_view bytes) { return TextReader(bytes).read(); }

}  // namespace plist
