/*
 * Encodes progress events as one JSON line each and decodes them back, with a line splitter and a
 * rate limiter for the receiving side. progressLine cleans and cuts step and text before
 * serializing. readProgressLine accepts only that shape, within the same limits. ProgressReader
 * cuts arbitrary chunks into lines for readProgressLine, and ProgressPace holds back events that
 * come too fast until tick().
 */
#include "core/progress.h"

#include "core/records.h"
#include "core/utf8.h"

namespace core {

namespace {

// `text` with every byte that starts no UTF-8 character replaced, cut to `limit` bytes: what
// is cut is what the reader will count.
std::string wellFormed(std::string_view text, std::size_t limit) {
  std::string out;
  // Copying stops once out reaches limit, so even a huge input costs only a few bytes more than
  // limit before the final cut.
  for (std::size_t at = 0; at < text.size() && out.size() < limit;) {
    if (const auto c = decodeUtf8(text, at)) {
      out += text.substr(at, c->length);
      at += c->length;
    } else {
      out += "\xEF\xBF\xBD";
      ++at;
    }
  }
  // The last character appended may reach past limit; cutUtf8 drops it whole.
  return std::string(cutUtf8(out, limit));
}

}  // namespace

std::string progressLine(const Progress& progress) {
  json event{{"step", wellFormed(progress.step, kLongestStep)}, {"done", progress.done}, {"total", progress.total}};
  if (!progress.text.empty()) event["text"] = wellFormed(progress.text, kLongestProgressText);
  return json{{"progress", std::move(event)}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<Progress> readProgressLine(std::string_view line) {
  if (line.size() > kLongestProgressLine) return std::nullopt;
  const json value = json::parse(line, nullptr, false);
  if (!value.is_object() || !value.contains("progress")) return std::nullopt;
  const json& event = value["progress"];
  if (!event.is_object()) return std::nullopt;
  const auto step = event.find("step");
  const auto done = event.find("done");
  const auto total = event.find("total");
  const auto text = event.find("text");
  if (step == event.end() || !step->is_string() || done == event.end() || !done->is_number_unsigned() ||
      total == event.end() || !total->is_number_unsigned() || (text != event.end() && !text->is_string()))
    return std::nullopt;
  Progress progress{step->get<std::string>(), done->get<std::uint64_t>(), total->get<std::uint64_t>(),
                    text == event.end() ? std::string() : text->get<std::string>()};
  // A total of 0 means unmeasured, so done is unbounded then: done 5 with total 0 is accepted.
  if (progress.step.empty() || progress.step.size() > kLongestStep || progress.text.size() > kLongestProgressText ||
      (progress.total != 0 && progress.done > progress.total))
    return std::nullopt;
  return progress;
}

void ProgressReader::take(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::string_view piece = bytes.substr(0, end);
    if (!skipping_) {
      // The limit counts only bytes before the line feed. On overflow, the partial line is dropped
      // and everything up to the next line feed is ignored.
      if (line_.size() + piece.size() > kLongestProgressLine) {
        skipping_ = true;
        line_.clear();
      } else {
        line_ += piece;
      }
    }
    if (end == std::string_view::npos) return;
    if (!skipping_) {
      // Accepts lines ending in CRLF.
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      if (auto event = readProgressLine(line_)) sink_(*event);
    }
    line_.clear();
    skipping_ = false;
    bytes.remove_prefix(end + 1);
  }
}

void ProgressPace::take(const Progress& progress) {
  // The first event passes at once because last_ is empty. Later ones pass only when interval has
  // elapsed since the last event passed.
  if (!last_ || Clock::now() - *last_ >= interval_) {
    waiting_.reset();
    pass(progress);
  } else {
    waiting_ = progress;
  }
}

void ProgressPace::tick() {
  // Dereferencing last_ is sound: waiting_ is only filled by take() after some event has passed
  // and set last_.
  if (!waiting_ || Clock::now() - *last_ < interval_) return;
  const Progress progress = std::move(*waiting_);
  waiting_.reset();
  pass(progress);
}

void ProgressPace::pass(const Progress& progress) {
  last_ = Clock::now();
  sink_(progress);
}

}  // namespace core
