// Outcomes: every command ends by throwing exactly one.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace dunlin {

using Outcome = nlohmann::json;  // an object; keys sort themselves

// The one error type of the system: the normal way out of every command.
struct Done {
  Outcome obj;
};

// Finish with this outcome, "ok" true included by the caller.
[[noreturn]] void emit(Outcome obj);

// Finish with "ok" false, "step" and then every entry of `extra`, in that order
// (so an extra "ok" or "step" wins).
[[noreturn]] void fail(const std::string& step, const Outcome& extra = Outcome::object());

}  // namespace dunlin
