#include "store/scrub.h"

#include <re2/re2.h>

#include <array>

namespace store {
namespace {

struct Rule {
  RE2 pattern;
  const char* replacement;
  Rule(const char* expression, const char* with) : pattern(expression), replacement(with) {}
};

// RE2 gives the meaning these patterns are written for: \s is tab, line feed, form feed,
// carriage return and space; \b is an ASCII word boundary; leftmost-first alternation.
const std::array<Rule, 4>& rules() {
  static const std::array<Rule, 4> compiled{
      Rule(R"re((?i)\b(?:https?|itms-services)://[^\s<>"']+)re", "[адрес скрыт]"),
      Rule(R"re((?i)[A-Z0-9._%+\-]+@[A-Z0-9.\-]+\.[A-Z]{2,})re", "[аккаунт скрыт]"),
      Rule(R"re((?i)(?:password|passwd|token|passwordToken|cookie|authorization|dsid|otp|verificationCode)\s*[:=]\s*[^\s,;]+)re",
           "[секрет скрыт]"),
      Rule(R"re([A-Za-z0-9_+/=.-]{48,})re", "[данные скрыты]"),
  };
  return compiled;
}

}  // namespace

std::string scrub(std::string text) {
  for (const Rule& rule : rules()) RE2::GlobalReplace(&text, rule.pattern, rule.replacement);
  return text;
}

}  // namespace store
