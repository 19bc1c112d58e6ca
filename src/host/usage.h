// What `dunlin --help` prints.
#pragma once

#include <string>

namespace dunlin {

// The run modes, then every command word with the parameters it takes.
std::string usageText();

}  // namespace dunlin
