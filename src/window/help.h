// The help page: its text and the web addresses of its link buttons (build settings).
#pragma once

#include <QString>

#include <array>

namespace window {

// Ten paragraphs separated by an empty line, CR LF line breaks.
QString helpText();

struct HelpLink {
  const char* label;
  const char* address;
};
const std::array<HelpLink, 3>& helpLinks();

// Opens a web address in the default browser; a failure shows nothing.
void openURL(const QString& address);

}  // namespace window
