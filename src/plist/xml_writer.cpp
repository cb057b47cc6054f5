// XML form with no indentation: the whole value on one line after the document type.
#include <charconv>
#include <type_traits>

#include "plist/base64.h"
#include "plist/date.h"
#include "plist/number.h"
#include "plist/plist.h"
#include "plist/utf8.h"

namespace plist {
namespace {

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">";
constexpr std::string_view kTail = "</plist>\n";

// Escapes markup characters. The document must stay well-formed whatever the text holds, so
// invalid UTF-8 and the control characters XML 1.0 cannot carry at all become U+FFFD, and a
// carriage return is written as a character reference because readers turn a raw one into a
// line feed.
void appendEscaped(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // start of the run not yet copied
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>') {
      ++i;
      continue;
    }
    std::size_t length = 1;
    const char* replacement = nullptr;
    switch (c) {
      case '&': replacement = "&amp;"; break;
      case '<': replacement = "&lt;"; break;
      case '>': replacement = "&gt;"; break;
      case '\r': replacement = "&#13;"; break;
      case '\t':
      case '\n': break;
      default:
        if (c < 0x20) {
          replacement = "\xEF\xBF\xBD";
        } else {
          length = detail::utf8SequenceLength(text.substr(i));
          if (length == 0) {
            length = 1;
            replacement = "\xEF\xBF\xBD";
          }
        }
    }
    if (replacement) {
      out.append(text.substr(plain, i - plain));
      out.append(replacement);
      plain = i + length;
    }
    i += length;
  }
  out.append(text.substr(plain));
}

template <class Integer>
void appendInteger(std::string& out, Integer value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void appendValue(std::string& out, const Value& value);

struct Writer {
  std::string& out;

  void operator()(const std::string& text) const {
    out += "<string>";
    appendEscaped(out, text);
    out += "</string>";
  }
  void operator()(std::int64_t number) const {
    out += "<integer>";
    appendInteger(out, number);
    out += "</integer>";
  }
  void operator()(std::uint64_t number) const {
    out += "<integer>";
    appendInteger(out, number);
    out += "</integer>";
  }
  void operator()(double number) const {
    out += "<real>";
    detail::appendReal(out, number);
    out += "</real>";
  }
  void operator()(bool flag) const { out += flag ? "<true/>" : "<false/>"; }
  void operator()(const Date& date) const {
    out += "<date>";
    detail::appendDate(out, date);
    out += "</date>";
  }
  void operator()(const Data& data) const {
    out += "<data>";
    detail::appendBase64(out, data);
    out += "</data>";
  }
  void operator()(const Uid& uid) const {
    // Keyed archives written as XML carry a reference this way.
    out += "<dict><key>CF$UID</key><integer>";
    appendInteger(out, uid.value);
    out += "</integer></dict>";
  }
  void operator()(const Array& items) const {
    container("array", items, [this](const Value& item) { appendValue(out, item); });
  }
  void operator()(const Dict& members) const {
    container("dict", members, [this](const auto& member) {
      out += "<key>";
      appendEscaped(out, member.first);
      out += "</key>";
      appendValue(out, member.second);
    });
  }

  // <name/> when empty, otherwise <name>, each member as `write` puts it, </name>.
  template <class Container, class Write>
  void container(std::string_view name, const Container& members, Write write) const {
    out += '<';
    out += name;
    if (members.empty()) {
      out += "/>";
      return;
    }
    out += '>';
    for (const auto& member : members) write(member);
    out += "</";
    out += name;
    out += '>';
  }
};

void appendValue(std::string& out, const Value& value) { std::visit(Writer{out}, value.storage()); }

}  // namespace

std::string toXml(const Value& value) {
  std::string out;
  out.reserve(256);
  out += kHead;
  appendValue(out, value);
  out += kTail;
  return out;
}

}  // namespace plist
