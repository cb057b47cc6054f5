// XML form: pugixml builds the element tree (a document type is skipped, never loaded), then the
// tree becomes values. References in text are resolved here rather than by pugixml, which would
// cut a string short at &#0; and pass on references to no character and unknown entities as
// they stand: only the five standard entities and references to characters XML allows are read,
// and text must be UTF-8, as in any reader that follows the XML rules.
#include <pugixml.hpp>

#include <cstring>

#include "plist/base64.h"
#include "plist/date.h"
#include "plist/limits.h"
#include "plist/number.h"
#include "plist/plist.h"
#include "plist/utf8.h"
#include "plist/xml_text.h"

namespace plist {
namespace {

using detail::kMaxDepth;

Error failure(std::string what) { return Error{"XML property list: " + std::move(what)}; }

class XmlReader {
 public:
  Expected<Value> read(const pugi::xml_node& root) {
    Value value;
    if (!element(root, value, 0)) return std::unexpected(failure(error_));
    return value;
  }

 private:
  bool fail(std::string what) {
    error_ = std::move(what);
    return false;
  }

  bool charge(std::uint64_t cost) {
    if (!budget_.charge(cost)) return fail("too many values");
    return true;
  }

  // Text of a leaf element: its text and CDATA children joined; an element inside is an error.
  // The common case, one text child without references, is read where pugixml left it; the
  // view is valid until the next call.
  bool text(const pugi::xml_node& node, std::string_view& out) {
    const pugi::xml_node first = node.first_child();
    if (!first) {
      out = {};
      return true;
    }
    if (!first.next_sibling() && first.type() == pugi::node_pcdata) {
      out = first.value();
      if (out.find('&') == std::string_view::npos) return true;
    }
    scratch_.clear();
    for (pugi::xml_node child = first; child; child = child.next_sibling()) {
      switch (child.type()) {
        case pugi::node_element:
          return fail(std::string("element inside <") + node.name() + ">");
        case pugi::node_pcdata:
          if (!detail::appendResolved(child.value(), scratch_)) return fail(std::string("bad reference in <") + node.name() + ">");
          break;
        case pugi::node_cdata:
          scratch_ += child.value();
          break;
        default:
          break;
      }
    }
    out = scratch_;
    return true;
  }

  // Text of a string or key, which must be UTF-8.
  bool utf8Text(const pugi::xml_node& node, std::string_view& out) {
    if (!text(node, out)) return false;
    if (!detail::validUtf8(out)) return fail(std::string("text in <") + node.name() + "> is not UTF-8");
    return true;
  }

  // Next element child, skipping white space; other text between elements is an error.
  bool nextElement(pugi::xml_node& child, const pugi::xml_node& parent) {
    for (; child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element) return true;
      if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) && !detail::isXmlSpace(child.value())) {
        return fail(std::string("text inside <") + parent.name() + ">");
      }
    }
    return true;
  }

  bool array(const pugi::xml_node& node, Value& out, int depth) {
    Array& items = *out.get<Array>();
    pugi::xml_node child = node.first_child();
    for (;; child = child.next_sibling()) {
      if (!nextElement(child, node)) return false;
      if (!child) return true;
      if (!element(child, items.emplace_back(), depth + 1)) return false;
    }
  }

  bool dict(const pugi::xml_node& node, Value& out, int depth) {
    Dict& members = *out.get<Dict>();
    pugi::xml_node child = node.first_child();
    for (;; child = child.next_sibling()) {
      if (!nextElement(child, node)) return false;
      if (!child) return true;
      if (std::strcmp(child.name(), "key") != 0) return fail(std::string("<") + child.name() + "> where a key belongs");
      std::string_view key;
      if (!utf8Text(child, key)) return false;
      // A repeated key keeps the later value.
      if (!charge(detail::kEntryCost + key.size())) return false;
      auto it = members.try_emplace(members.end(), std::string(key));
      child = child.next_sibling();
      if (!nextElement(child, node)) return false;
      if (!child) return fail("key \"" + it->first + "\" without a value");
      if (!element(child, it->second, depth + 1)) return false;
    }
  }

  // A leaf whose text `decode` turns into a value (an optional of it, empty when malformed).
  template <class Decode>
  bool leaf(const pugi::xml_node& node, Value& out, Decode decode) {
    std::string_view content;
    if (!text(node, content)) return false;
    auto value = decode(content);
    if (!value) return fail(std::string("malformed <") + node.name() + ">");
    out = std::move(*value);
    return true;
  }

  // The plist element wraps exactly one value; it may also be left out.
  bool wrapper(const pugi::xml_node& node, Value& out, int depth) {
    pugi::xml_node child = node.first_child();
    if (!nextElement(child, node)) return false;
    if (!child) return fail("empty <plist>");
    pugi::xml_node after = child.next_sibling();
    if (!nextElement(after, node)) return false;
    if (after) return fail("more than one value inside <plist>");
    return element(child, out, depth + 1);
  }

  bool element(const pugi::xml_node& node, Value& out, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    if (!charge(detail::kValueCost)) return false;
    const std::string_view name = node.name();
    if (name == "string") {
      std::string_view content;
      if (!utf8Text(node, content) || !charge(content.size())) return false;
      out = std::string(content);
      return true;
    }
    if (name == "dict") {
      out = Dict{};
      return dict(node, out, depth);
    }
    if (name == "array") {
      out = Array{};
      return array(node, out, depth);
    }
    if (name == "integer") return leaf(node, out, detail::integerFromText);
    if (name == "real") return leaf(node, out, detail::realFromText);
    if (name == "data") return leaf(node, out, detail::dataFromBase64);
    if (name == "date") return leaf(node, out, detail::dateFromText);
    if (name == "true" || name == "false") {
      out = name == "true";
      return true;
    }
    if (name == "plist" && depth == 0) return wrapper(node, out, depth);
    return fail("unknown element <" + std::string(name) + ">");
  }

  std::string scratch_;
  detail::Budget budget_;
  std::string error_;
};

}  // namespace

Expected<Value> parseXml(std::string_view bytes) {
  // pugixml copies the bytes once and parses that copy in place. No DOCTYPE node, comments or
  // processing instructions are kept; line ends are normalised as XML requires; white-space-only
  // text alone in an element is kept so that <string> </string> keeps its content; white space
  // between elements makes no nodes.
  constexpr unsigned options = pugi::parse_eol | pugi::parse_cdata | pugi::parse_ws_pcdata_single;
  // pugixml passes over text before and after the root element; a document must not hold any.
  const std::string_view trimmed = detail::trimSpace(bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes);
  if (!trimmed.starts_with('<') || !trimmed.ends_with('>')) {
    return std::unexpected(failure("text outside the root element"));
  }
  // pugixml builds the whole element tree before any of it can be checked.
  if (detail::tooManyElements(bytes)) return std::unexpected(failure("too many elements"));
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
  if (!parsed) {
    return std::unexpected(failure(std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset)));
  }
  pugi::xml_node root;
  for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_element) {
      if (root) return std::unexpected(failure("more than one root element"));
      root = child;
    } else if (child.type() != pugi::node_pcdata || !detail::isXmlSpace(child.value())) {
      return std::unexpected(failure("text outside the root element"));
    }
  }
  if (!root) return std::unexpected(failure("no root element"));
  return XmlReader().read(root);
}

}  // namespace plist
