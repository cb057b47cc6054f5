// The download tool's failures that a user reads about in plain Russian: for each known case a
// sentence saying what happened and what to do, and the fragments of the tool's text that show it.
#pragma once

#include <string>
#include <vector>

namespace store {

struct KnownFailure {
  const char* sentence;
  // Lower case; found in any letter case, and only as whole words where they begin or end
  // with a letter or digit ("paid" is not found in "unpaid").
  std::vector<const char*> fragments;
};

// The cases in the order they are tried. The tool wraps its errors in outer context, so one
// text may hold fragments of two cases: the more specific case comes first.
const std::vector<KnownFailure>& knownFailures();

// A tool's failure description (Diagnostic) led by the sentence of the first case it shows:
// "<sentence> Подробности: <description>", cut to the description limit. A description of no
// known case is returned unchanged.
std::string explain(std::string description);

}  // namespace store
