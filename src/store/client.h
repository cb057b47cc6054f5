// The store client: every exchange with Apple is one run of the download tool, verified
// before it starts and bounded while it runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.h"
#include "core/error.h"
#include "core/records.h"

namespace store {

// What one run of the tool gave back. `output` is standard output followed directly by
// standard error (at most 2 MiB of each); it is empty when the tool never started.
// `status` carries either one of the runner's finished sentences (kind Sentence: tool
// missing, tool altered, stopped or timed out) or any other failure (kind Other: reading the
// tool file, starting it, a non-zero exit), which callers describe with Diagnostic(output).
struct Outcome {
  std::string output;
  core::Status status;
};

// The error a store operation reports for a failed run: the runner's sentence unchanged,
// anything else described by the tool's own (scrubbed) words, led by a Russian sentence
// where they show a known failure.
core::Error describe(const Outcome& failed);

struct Client {
  std::string Executable;   // full UTF-8 path of the download tool
  std::string State;        // the data folder; the tool keeps its sign-in and cache below it
  std::string ExpectedSHA;  // SHA-256 of the tool file, 64 lower-case hexadecimal digits

  // Verifies the tool file against ExpectedSHA, then runs it with "--format" "json"
  // "--non-interactive" and `words`, `input` on standard input, until it ends or `token`
  // ends (which kills it).
  Outcome Run(const core::Token& token, const std::vector<std::string>& words, std::string_view input = {}) const;

  // Signs in; `code` may be empty. The credentials reach the tool only on standard input.
  core::Status Login(const core::Token& token, std::string_view email, std::string_view password,
                     std::string_view code) const;
  // Login's second half: sends already serialised credentials and overwrites `serialised`
  // with zeros before it returns, on every way out.
  core::Status signIn(const core::Token& token, std::string& serialised) const;
  // The signed-in account's name.
  core::Expected<std::string> Account(const core::Token& token) const;
  core::Status Logout(const core::Token& token) const;

  // `app` with StoreID filled in from the account's purchases when it had no usable one and
  // the lookup finds it; otherwise `app` unchanged. Never fails.
  core::App Resolve(const core::Token& token, core::App app) const;
  // Downloads the IPA of `app` into `folder` under its safe name and returns the full path.
  // With `installed`, asks for the version installed on the phone when its identifier is known.
  core::Expected<std::string> Download(const core::Token& token, std::string_view folder, bool installed,
                                       core::App app) const;
};

}  // namespace store
