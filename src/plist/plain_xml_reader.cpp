// The plain XML form: the standard declaration and document type, <plist version="1.0">, then
// elements without attributes written <name>, </name> or <name/>, white space (space, tab, line
// feed) between them and leaf text without markup. That is what the phone's services write.
// Within it this reader accepts exactly what the full reader accepts, with the same limits and
// the same decoding of leaves; at anything else (a comment, CDATA, a carriage return, a control
// character, an error) it gives up and leaves the document to the full reader.
#include "plist/base64.h"
#include "plist/date.h"
#include "plist/limits.h"
#include "plist/number.h"
#include "plist/select.h"
#include "plist/utf8.h"
#include "plist/xml_text.h"

namespace plist::detail {
namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kDocumentType =
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">";
constexpr std::string_view kPlistStart = "<plist version=\"1.0\">";
constexpr std::string_view kPlistEnd = "</plist>";

enum class Kind { Dict, Array, Key, String, Integer, Real, Data, Date, True, False };

struct Tag {
  Kind kind;
  std::string_view name;
  bool empty;  // written <name/>
};

constexpr std::pair<std::string_view, Kind> kKinds[] = {
    {"dict", Kind::Dict},       {"array", Kind::Array}, {"key", Kind::Key},   {"string", Kind::String},
    {"integer", Kind::Integer}, {"real", Kind::Real},   {"data", Kind::Data}, {"date", Kind::Date},
    {"true", Kind::True},       {"false", Kind::False}};

class PlainXmlReader {
 public:
  explicit PlainXmlReader(std::string_view text) : text_(text) {}

  std::optional<Value> document(const Selection& keep) {
    if (tooManyElements(text_)) return std::nullopt;
    if (!literal(kDeclaration)) return std::nullopt;
    space();
    if (!literal(kDocumentType)) return std::nullopt;
    space();
    // The plist element itself counts as a value, as in the full reader.
    if (!literal(kPlistStart) || !budget_.charge(kValueCost)) return std::nullopt;
    space();
    Value value;
    if (!element(&value, &keep, 1)) return std::nullopt;
    space();
    if (!literal(kPlistEnd)) return std::nullopt;
    space();
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  bool literal(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return false;
    at_ += expected.size();
    return true;
  }

  void space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n')) ++at_;
  }

  // "<name>" or "<name/>" of a known element.
  std::optional<Tag> openTag() {
    if (at_ >= text_.size() || text_[at_] != '<') return std::nullopt;
    const std::size_t end = text_.find('>', at_);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view inside = text_.substr(at_ + 1, end - at_ - 1);
    const bool empty = inside.ends_with('/');
    if (empty) inside.remove_suffix(1);
    for (const auto& [name, kind] : kKinds) {
      if (inside == name) {
        at_ = end + 1;
        return Tag{kind, name, empty};
      }
    }
    return std::nullopt;
  }

  // The text of a leaf up to its end tag, references resolved; valid until the next call.
  std::optional<std::string_view> content(const Tag& tag) {
    if (tag.empty) return std::string_view();
    const std::size_t end = text_.find('<', at_);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view raw = text_.substr(at_, end - at_);
    for (const char c : raw) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') return std::nullopt;
    }
    at_ = end;
    if (!literal("</") || !literal(tag.name) || !literal(">")) return std::nullopt;
    if (raw.find('&') == std::string_view::npos) return raw;
    scratch_.clear();
    if (!appendResolved(raw, scratch_)) return std::nullopt;
    return std::string_view(scratch_);
  }

  // Reads the element at the cursor into `out`, or only checks it when `out` is nullptr.
  // `keep` narrows what is built; nullptr builds the whole value.
  bool element(Value* out, const Selection* keep, int depth) {
    if (depth > kMaxDepth || !budget_.charge(kValueCost)) return false;
    const auto tag = openTag();
    if (!tag) return false;
    switch (tag->kind) {
      case Kind::Dict: return dict(*tag, out, keep, depth);
      case Kind::Array: return array(*tag, out, keep, depth);
      case Kind::String: {
        const auto text = content(*tag);
        if (!text || !validUtf8(*text) || !budget_.charge(text->size())) return false;
        if (out) *out = std::string(*text);
        return true;
      }
      case Kind::Integer: return leaf(*tag, out, integerFromText);
      case Kind::Real: return leaf(*tag, out, realFromText);
      case Kind::Data: return leaf(*tag, out, dataFromBase64);
      case Kind::Date: return leaf(*tag, out, dateFromText);
      case Kind::True:
      case Kind::False:
        if (!tag->empty) return false;
        if (out) *out = tag->kind == Kind::True;
        return true;
      case Kind::Key: return false;
    }
    return false;
  }

  template <class Decode>
  bool leaf(const Tag& tag, Value* out, Decode decode) {
    const auto text = content(tag);
    if (!text) return false;
    auto value = decode(*text);
    if (!value) return false;
    if (out) *out = std::move(*value);
    return true;
  }

  bool array(const Tag& tag, Value* out, const Selection* keep, int depth) {
    Array* items = nullptr;
    if (out) {
      *out = Array{};
      items = out->get<Array>();
    }
    if (tag.empty) return true;
    const Selection* each = keep ? keep->items : nullptr;
    for (;;) {
      space();
      if (literal("</array>")) return true;
      if (!element(items ? &items->emplace_back() : nullptr, each, depth + 1)) return false;
    }
  }

  // Members not kept are read and checked all the same. A repeated key keeps the later value.
  bool dict(const Tag& tag, Value* out, const Selection* keep, int depth) {
    Dict* members = nullptr;
    if (out) {
      *out = Dict{};
      members = out->get<Dict>();
    }
    if (tag.empty) return true;
    for (;;) {
      space();
      if (literal("</dict>")) return true;
      const auto keyTag = openTag();
      if (!keyTag || keyTag->kind != Kind::Key) return false;
      const auto key = content(*keyTag);
      if (!key || !validUtf8(*key) || !budget_.charge(kEntryCost + key->size())) return false;
      Value* slot = nullptr;
      const Selection* narrow = nullptr;
      if (members) {
        const Selection::Member* wanted = keep ? keep->member(*key) : nullptr;
        if (!keep || wanted) {
          slot = &(*members)[std::string(*key)];
          narrow = wanted ? wanted->keep : nullptr;
        }
      }
      space();
      if (!element(slot, narrow, depth + 1)) return false;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string scratch_;
  Budget budget_;
};

}  // namespace

std::optional<Value> readPlainXml(std::string_view bytes, const Selection& keep) {
  return PlainXmlReader(bytes).document(keep);
}

}  // namespace plist::detail
