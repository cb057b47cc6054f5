// Sign-in, account query and sign-out through the stand-in.
#include <gtest/gtest.h>

#include "store/credentials.h"
#include "tool_fixture.h"

namespace storetest {
namespace {

// Expected when the tool asks for a verification code. It differs from kNotConfirmed, which covers
// output that neither confirms success nor asks for a code.
const std::string kCodeNeeded =
    "Apple требует код подтверждения. Введите его с доверенного устройства и нажмите «Войти».";
const std::string kNotConfirmed = "Apple не подтвердила вход. Проверьте пароль и повторите запрос кода.";
const std::string kNotSignedIn = "Вход не выполнен";

class AccountTest : public ToolTest {};

// Joins the compact dump of each object with a newline after it, giving one object per line; an
// empty list gives an empty string.
std::string lines(std::initializer_list<json> objects) {
  std::string text;
  for (const auto& object : objects) text += object.dump() + "\n";
  return text;
}

// The first object carrying either a boolean true success or a code demand in its error or message
// decides, whatever follows and whatever the exit code. Text success, plain-text output and log
// lines count as nothing, and other errors are shown with the account hidden.
TEST_F(AccountTest, LoginDecidesByTheFirstObjectThatSpeaks) {
  struct Case {
    const char* what;
    std::string stdout_;
    int exit;
    std::string error;  // empty for success
  };
  const Case cases[] = {
      {"success", lines({{{"success", true}}}), 0, ""},
      {"success as text does not count", lines({{{"success", "true"}}}), 0, kNotConfirmed},
      {"invalid code, failed exit", lines({{{"error", "Invalid VERIFICATION Code"}}}), 1, kCodeNeeded},
      {"2FA in the message", lines({{{"message", "2FA required"}, {"success", false}}}), 0, kCodeNeeded},
      {"auth code in the error", lines({{{"error", "an Auth Code is needed"}}}), 1, kCodeNeeded},
      {"demand before success", lines({{{"error", "2fa"}}, {{"success", true}}}), 0, kCodeNeeded},
      {"success before demand", lines({{{"success", true}}, {{"error", "2fa"}}}), 1, ""},
      {"nothing at all, exit 0", "", 0, kNotConfirmed},
      {"log lines only, exit 0", "signing in\n", 0, kNotConfirmed},
      {"plain-text demand is no object", "2fa required\n", 1,
       "Модуль Apple не передал безопасного описания ошибки. Проверьте вход в исходный аккаунт, интернет и доступность "
       "приложения."},
      {"other failure described", lines({{{"error", "bad password for me@example.com"}}}), 1,
       "bad password for [аккаунт скрыт]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scenario(json::array({{{"when", {"auth", "login"}}, {"stdout", c.stdout_}, {"exit", c.exit}}}));
    // The empty fourth argument is the code, so the decision rests only on the scripted output.
    const core::Status status = client.Login(core::Token(), "me@example.com", "secret", "");
    if (c.error.empty()) {
      EXPECT_TRUE(status) << status.error().message;
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().message, c.error);
    }
  }
}

// The password carries a quote, a backslash and Cyrillic, so its JSON escaping on standard input
// is visible and exact.
TEST_F(AccountTest, CredentialsGoOnlyThroughStandardInput) {
  scenario(json::array({{{"stdout", "{\"success\":true}"}}}));
  const std::string password = "pa\"ss\\word Пароль";
  ASSERT_TRUE(client.Login(core::Token(), "me@example.com", password, "123456"));

  const auto all = runs();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(requests()[0], (std::vector<std::string>{"auth", "login", "--credentials-stdin"}));
  EXPECT_EQ(all[0]["stdin"].get<std::string>(),
            R"({"email":"me@example.com","password":"pa\"ss\\word Пароль","code":"123456"})");
  // Arguments and environment are dumped as JSON, so the password's quote would show there as
  // backslash-quote. Searching for that escaped form, the Cyrillic part and the code catches any
  // copy of the secrets outside stdin.
  const std::string seen = all[0]["args"].dump() + all[0]["env"].dump();
  for (const char* secret : {"pa\\\"ss", "Пароль", "123456"}) EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
}

// Holds for success, failure and a tool that cannot be started: signIn takes the serialised
// credentials by reference and leaves them the same size but all zero bytes.
TEST_F(AccountTest, TheSerialisedCredentialsReadAsZerosAfterwards) {
  struct Case {
    const char* what;
    json steps;
    bool toolThere;
  };
  const Case cases[] = {
      {"success", json::array({{{"stdout", "{\"success\":true}"}}}), true},
      {"failure", json::array({{{"stdout", "{\"error\":\"no\"}"}, {"exit", 1}}}), true},
      {"tool missing", json::array(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scenario(c.steps);
    // The third case points Executable at a path that does not exist, so the wipe must happen even
    // when no run starts.
    client.Executable = c.toolThere ? standIn().string() : (folder() / "missing").string();
    std::string serialised = store::serialise({"me@example.com", "secret-password", "654321"});
    const std::size_t size = serialised.size();
    (void)client.signIn(core::Token(), serialised);
    ASSERT_EQ(serialised.size(), size);
    EXPECT_EQ(serialised, std::string(size, '\0'));
  }
}

// serialise writes email, password and code in that order on one line. Control characters are
// escaped, and the stray byte 0xFF and the cut-short 0xC3 each become U+FFFD in the parsed text.
TEST(CredentialsTest, SerialisesThreeMembersInOrderAsOrdinaryJson) {
  EXPECT_EQ(store::serialise({"a@b.c", "p", ""}), R"({"email":"a@b.c","password":"p","code":""})");
  const std::string tricky = std::string("q\"\\/\n\r\t\b\f\x01\x1f") + "Пароль\xff" + "\xc3";
  const std::string text = store::serialise({"", tricky, "1"});
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const json parsed = json::parse(text);
  EXPECT_EQ(parsed["password"], "q\"\\/\n\r\t\b\f\x01\x1fПароль\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The account name comes from the first object that has boolean true success and a non-empty
// email. A numeric email is turned into its digits, and a run that exits 1 reports its error text
// instead.
TEST_F(AccountTest, AccountNeedsASuccessfulObjectWithAName) {
  struct Case {
    const char* what;
    std::string stdout_;
    int exit;
    std::string result;
    bool ok;
  };
  const Case cases[] = {
      {"name", lines({{{"success", true}, {"email", "me@example.com"}}}), 0, "me@example.com", true},
      {"first successful with a name", lines({{{"success", false}, {"email", "x@y.z"}}, {{"success", true}, {"email", ""}},
                                              {{"success", true}, {"email", "me@example.com"}}}),
       0, "me@example.com", true},
      {"number as text", lines({{{"success", true}, {"email", 79001234567}}}), 0, "79001234567", true},
      {"empty name", lines({{{"success", true}, {"email", ""}}}), 0, kNotSignedIn, false},
      {"no name", lines({{{"success", true}}}), 0, kNotSignedIn, false},
      {"failed run", lines({{{"error", "keychain locked"}, {"success", true}, {"email", "me@example.com"}}}), 1,
       "keychain locked", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scenario(json::array({{{"when", {"auth", "info"}}, {"stdout", c.stdout_}, {"exit", c.exit}}}));
    const auto account = client.Account(core::Token());
    ASSERT_EQ(account.has_value(), c.ok);
    EXPECT_EQ(c.ok ? *account : account.error().message, c.result);
  }
}

// Exit 0 counts as signed out even when stdout is not JSON; a non-zero exit reports the error read
// from stderr.
TEST_F(AccountTest, LogoutReportsOnlyAFailedRun) {
  scenario(json::array({{{"stdout", "not even json"}, {"exit", 0}}}));
  EXPECT_TRUE(client.Logout(core::Token()));
  scenario(json::array({{{"stderr", "{\"error\":\"keychain locked\"}"}, {"exit", 2}}}));
  const core::Status failed = client.Logout(core::Token());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "keychain locked");
  EXPECT_EQ(requests().back(), (std::vector<std::string>{"auth", "revoke"}));
}

// The stand-in's demo account keeps its sign-in in the data folder, like the real tool.
TEST_F(AccountTest, TwoFactorSignInOutlivesTheRunThatMadeIt) {
  // demoMode switches to the tool's demo account, whose sign-in persists between runs, so each
  // Account call sees the state left by the previous Login or Logout.
  demoMode();
  ASSERT_FALSE(client.Account(core::Token()));

  // The first Login has no code, so it ends with the code demand and stores no account.
  const core::Status first = client.Login(core::Token(), "me@example.com", "secret", "");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().message, kCodeNeeded);
  EXPECT_FALSE(client.Account(core::Token()));

  ASSERT_TRUE(client.Login(core::Token(), "me@example.com", "secret", "123456"));
  const auto account = client.Account(core::Token());
  ASSERT_TRUE(account);
  EXPECT_EQ(*account, "me@example.com");

  ASSERT_TRUE(client.Logout(core::Token()));
  EXPECT_FALSE(client.Account(core::Token()));
}

}  // namespace
}  // namespace storetest
