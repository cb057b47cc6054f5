/*
 * Appends one JSON object per line to the log file, each carrying the connection number and its
 * TLS state. An empty path leaves the log off, and writes do nothing. Keys from the entry override
 * "conn" and "tls". The mutex serialises connection threads, and each line is flushed at once.
 */
#include <stdexcept>

#include "phonesim/simulator.h"

namespace phonesim {

JsonLog::JsonLog(const std::string& path) {
  if (!path.empty()) {
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_) throw std::runtime_error("cannot open the log " + path);
  }
}

JsonLog::~JsonLog() {
  if (file_) std::fclose(file_);
}

void JsonLog::write(const Connection& connection, json entry) {
  if (!file_) return;
  json line{{"conn", connection.number()}, {"tls", connection.tls()}};
  for (auto& [key, value] : entry.items()) line[key] = std::move(value);
  const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::lock_guard lock(mutex_);
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

}  // namespace phonesim
