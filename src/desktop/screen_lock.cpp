#include "desktop/screen_lock.h"

namespace dunlin {

bool screenLocked(Platform& desktop) {
  std::optional<nlohmann::json> dict = desktop.sessionDictionary();
  if (!dict || !dict->is_object()) return false;
  auto locked = dict->find("CGSSessionScreenIsLocked");
  if (locked != dict->end() && locked->is_boolean() && locked->get<bool>()) return true;
  auto console = dict->find("kCGSSessionOnConsoleKey");
  if (console != dict->end() && console->is_boolean()) return !console->get<bool>();
  return false;
}

}  // namespace dunlin
