/*
 * Signs in to, queries and signs out of the store account, each by one Run of the download tool
 * with words under "auth". The tool's answer is read as JSON objects taken from the run's output.
 * Login serialises the credentials and passes them to signIn, which sends them on standard input
 * and wipes them. Sign-in and Account judge the objects in order before they look at the exit
 * status.
 */
#include <algorithm>

#include "core/text.h"
#include "store/client.h"
#include "store/credentials.h"
#include "store/output.h"
#include "store/wipe.h"

namespace store {
namespace {

bool succeeded(const nlohmann::json& object) {
  const auto success = object.find("success");
  // Only a boolean true counts; a missing member or a string "true" is failure.
  return success != object.end() && success->is_boolean() && success->get<bool>();
}

std::string member(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  return core::Text(found == object.end() ? nullptr : &*found);
}

bool asksForCode(const nlohmann::json& object) {
  // The space keeps a phrase from matching across the end of the message and the start of the
  // error, and the loop lowers ASCII letters only.
  std::string said = member(object, "message") + " " + member(object, "error");
  std::transform(said.begin(), said.end(), said.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  for (const char* demand : {"2fa", "auth code", "verification code"}) {
    // Plain substring search, so "2fa" also matches inside longer words.
    if (said.find(demand) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

core::Status Client::Login(const core::Token& token, std::string_view email, std::string_view password,
                           std::string_view code) const {
  // Credentials holds only views, so this string is the one copy signIn wipes.
  std::string serialised = serialise(Credentials{email, password, code});
  return signIn(token, serialised);
}

core::Status Client::signIn(const core::Token& token, std::string& serialised) const {
  // Made before Run so that every return below leaves `serialised` zeroed.
  const Wipe wipe(serialised);
  const Outcome outcome = Run(token, {"auth", "login", "--credentials-stdin"}, serialised);
  // The objects decide in their order, whatever the exit status was.
  for (const auto& object : Objects(outcome.output)) {
    // The first deciding object wins: a success listed before a code request signs in.
    if (succeeded(object)) return {};
    if (asksForCode(object))
      return core::fail("Apple требует код подтверждения. Введите его с доверенного устройства и нажмите «Войти».");
  }
  // Reached only when no object decided; a failed run is then described, otherwise the sign-in is
  // reported as unconfirmed.
  if (!outcome.status) return core::fail(describe(outcome));
  return core::fail("Apple не подтвердила вход. Проверьте пароль и повторите запрос кода.");
}

core::Expected<std::string> Client::Account(const core::Token& token) const {
  const Outcome outcome = Run(token, {"auth", "info"});
  if (!outcome.status) return core::fail(describe(outcome));
  for (const auto& object : Objects(outcome.output)) {
    if (!succeeded(object)) continue;
    std::string email = member(object, "email");
    // A successful object without an email does not end the search; later objects are tried.
    if (!email.empty()) return email;
  }
  return core::fail("Вход не выполнен");
}

core::Status Client::Logout(const core::Token& token) const {
  const Outcome outcome = Run(token, {"auth", "revoke"});
  // Only the run's status matters; the output is not read.
  if (!outcome.status) return core::fail(describe(outcome));
  return {};
}

}  // namespace store
