// Test processes that start dunlin take turns: every dunlin process of a user
// shares one capture lock, so two tests running at once would see each
// other's captures as busy.
#pragma once

namespace dunlin::testing {

// Held while alive; nests within one process.
class SerialSection {
 public:
  SerialSection();
  ~SerialSection();
  SerialSection(const SerialSection&) = delete;
  SerialSection& operator=(const SerialSection&) = delete;
};

}  // namespace dunlin::testing
