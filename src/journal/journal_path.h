// Where a user's journal of keyed sends lives.
#pragma once

#include <string>

namespace dunlin {

// The environment variable that names the journal file outright.
inline constexpr const char* journalEnv = "DUNLIN_JOURNAL";

// $DUNLIN_JOURNAL when set and not empty; else, on Linux and the like,
// $XDG_STATE_HOME/dunlin/journal.sqlite (the state home defaulting to
// ~/.local/state), and on macOS ~/Library/Application Support/dunlin/
// journal.sqlite. "" when there is no home folder to put it in.
std::string journalPathForUser();

}  // namespace dunlin
