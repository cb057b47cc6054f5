/*
 * Turns a command's outcome into the single JSON line the device command process prints, and reads
 * such a line back. fold maps the outcome onto a Result. writeResult streams the object through a
 * Sink, which batches pieces into 64 KiB blocks for a receiver, or only counts bytes when there is
 * none. fit uses that counting mode to measure the line and shortens the phone's texts until it
 * fits. readResult parses with the JSON library and refuses any key of the wrong type.
 */
#include "device/result.h"

#include "core/text.h"
#include "core/utf8.h"

namespace device {
namespace {

using core::json;

// Collects the line in pieces and hands them on in blocks; without a receiver it only counts.
class Sink {
 public:
  // The receiver is held by reference, so it must outlive the Sink; a block buffer is reserved
  // only when there is a receiver to hand blocks to.
  explicit Sink(const std::function<void(std::string_view)>& out) : out_(out) {
    if (out_) block_.reserve(kBlock);
  }
  // Hands on the buffered tail, so the last bytes reach the receiver when the writer's scope ends.
  ~Sink() { flush(); }
  Sink& operator+=(std::string_view text) {
    size_ += text.size();
    if (!out_) return *this;
    // Flushing first keeps the bytes in order: a piece of 65536 bytes or more is passed straight
    // on only after everything buffered before it.
    if (block_.size() + text.size() > kBlock) flush();
    if (text.size() >= kBlock) {
      out_(text);
    } else {
      block_ += text;
    }
    return *this;
  }
  Sink& operator+=(char c) { return *this += std::string_view(&c, 1); }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kBlock = 65536;
  void flush() {
    if (!block_.empty()) out_(block_);
    block_.clear();
  }
  const std::function<void(std::string_view)>& out_;
  std::string block_;
  // Counts every byte, receiver or not, which is what lets fit measure a line without building it.
  std::size_t size_ = 0;
};

// Appends one JSON string. Texts that need nothing but quotes go as they stand; the others go
// through the JSON library, so escapes and the replacement of invalid UTF-8 are its own.
void quoted(Sink& out, std::string_view text) {
  // Control characters, quote, backslash, "<", ">", "&" and any bytes core::decodeUtf8 rejects
  // send the text through the library; "Café" stays plain, "a<b" does not.
  bool plain = true;
  for (std::size_t at = 0; at < text.size() && plain;) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      plain = c >= 0x20 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
      ++at;
    } else if (const auto point = core::decodeUtf8(text, at)) {
      at += point->length;
    } else {
      plain = false;
    }
  }
  if (plain) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // "<", ">" and "&" only ever appear inside texts, so they are escaped here.
  for (const char c : json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace)) {
    // None of the escapes the library writes contains these three characters, so replacing them
    // one byte at a time cannot break an escape sequence.
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
}

// The key is written as it stands, unescaped, so it must be a plain literal; text must stay alive
// for the call.
struct Field {
  const char* key;
  const std::string* text;
};

// Writes the fields in the order given, for example {"label":"…","value":"…"} for a detail.
void object(Sink& out, std::initializer_list<Field> fields) {
  out += '{';
  bool first = true;
  for (const auto& [key, text] : fields) {
    if (!first) out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
    quoted(out, *text);
  }
  out += '}';
}

void fields(Sink& out, const core::Phone& phone) {
  object(out, {{"id", &phone.ID}, {"name", &phone.Name}, {"ios", &phone.IOS}});
}
void fields(Sink& out, const core::App& app) {
  object(out, {{"id", &app.ID},
               {"name", &app.Name},
               {"version", &app.Version},
               {"storeID", &app.StoreID},
               {"storeVersionID", &app.StoreVersionID}});
}
void fields(Sink& out, const core::Detail& detail) {
  object(out, {{"label", &detail.Label}, {"value", &detail.Value}});
}

// An empty list writes nothing. A written list ends with a comma, which the "success" key that
// writeResult always writes next makes valid.
template <class Record>
void list(Sink& out, const char* key, const std::vector<Record>& records) {
  if (records.empty()) return;
  out += '"';
  out += key;
  out += "\":[";
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i) out += ',';
    fields(out, records[i]);
  }
  out += "],";
}

// A missing or null key succeeds and leaves out untouched; a non-array fails; a null element
// becomes a default record; one element fromJson rejects fails the whole read.
template <class Record>
bool readList(const json& object, const char* key, std::vector<Record>& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  for (const auto& element : *it) {
    Record record;
    if (!element.is_null() && !core::fromJson(element, record)) return false;
    out.push_back(std::move(record));
  }
  return true;
}

void cut(std::string& text, std::size_t limit) { text.resize(core::cutUtf8(text, limit).size()); }

// Cuts every text the phone chose to `limit` bytes.
void cutPhoneTexts(Result& result, std::size_t limit) {
  // Phone IDs, app IDs and detail labels are never shortened here.
  for (core::Phone& phone : result.Phones) {
    cut(phone.Name, limit);
    cut(phone.IOS, limit);
  }
  for (core::App& app : result.Apps) {
    cut(app.Name, limit);
    cut(app.Version, limit);
    cut(app.StoreID, limit);
    cut(app.StoreVersionID, limit);
  }
  for (core::Detail& detail : result.Details) cut(detail.Value, limit);
}

}  // namespace

std::string phoneText(const plist::Value* value) { return core::Text(value, kLongestPhoneText); }

std::string phoneText(plist::Value&& value) {
  // A string within 256 bytes is moved out without a copy; a longer string or any other value
  // takes the general path, which cuts it.
  if (std::string* text = value.get<std::string>(); text && text->size() <= kLongestPhoneText) return std::move(*text);
  return phoneText(&value);
}

Result fold(core::Expected<Payload>&& outcome) {
  Result result;
  if (!outcome) {
    // A record with an empty error would read as success in the parent.
    result.Error = outcome.error().message.empty() ? "Неизвестная ошибка" : std::move(outcome.error().message);
    result.Unpaired = outcome.error().kind == core::ErrorKind::NotPaired;
    return result;
  }
  result.Phones = std::move(outcome->Phones);
  result.Apps = std::move(outcome->Apps);
  result.Details = std::move(outcome->Details);
  result.Success = true;
  return result;
}

// Because "success" is always written, an empty successful result gives {"success":true} and a
// line feed, 17 bytes.
std::size_t writeResult(const Result& result, const std::function<void(std::string_view)>& out) {
  Sink sink(out);
  sink += '{';
  list(sink, "phones", result.Phones);
  list(sink, "apps", result.Apps);
  list(sink, "details", result.Details);
  sink += result.Success ? "\"success\":true" : "\"success\":false";
  if (!result.Error.empty()) {
    sink += ",\"error\":";
    quoted(sink, result.Error);
  }
  if (result.Unpaired) sink += ",\"unpaired\":true";
  sink += "}\n";
  return sink.size();
}

std::string writeResult(const Result& result) {
  std::string line;
  writeResult(result, [&](std::string_view piece) { line += piece; });
  return line;
}

void fit(Result& result, std::size_t limit) {
  // Writing with no receiver only counts, so each measurement builds no text.
  const auto size = [&] { return writeResult(result, nullptr); };
  // The limits tried are 64, 16, 4 and then 1 byte, each applied only while the line is still too
  // long. IDs, labels and the error are not shortened, so they alone can keep the line above
  // limit.
  for (std::size_t longest = kLongestPhoneText / 4; size() > limit && longest > 0; longest /= 4)
    cutPhoneTexts(result, longest);
  if (size() > limit) cutPhoneTexts(result, 0);
}

std::optional<Result> readResult(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value instead of throwing.
  const json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  Result result;
  if (!readList(value, "phones", result.Phones) || !readList(value, "apps", result.Apps) ||
      !readList(value, "details", result.Details))
    return std::nullopt;
  // A null value counts as absent; a value of the wrong type rejects the whole line.
  if (const auto it = value.find("success"); it != value.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    result.Success = it->get<bool>();
  }
  if (const auto it = value.find("error"); it != value.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    result.Error = it->get<std::string>();
  }
  if (const auto it = value.find("unpaired"); it != value.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    result.Unpaired = it->get<bool>();
  }
  return result;
}

}  // namespace device
