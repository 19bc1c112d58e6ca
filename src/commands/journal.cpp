// "journal": the keyed sends of this user, newest first, as the journal
// holds them, so that a restarted bot can see what it already did.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/outcome.h"
#include "base/params.h"
#include "commands/commands.h"
#include "commands/journal_access.h"
#include "commands/read_params.h"

namespace dunlin::commands {
namespace {

constexpr std::int64_t defaultCount = 20, maxCount = 1000;

}  // namespace

void journal(Context& ctx) {
  const nlohmann::json params = readParams(ctx);
  const std::optional<std::string> key = stringParam(params, "key");
  const std::int64_t from = std::max<std::int64_t>(0, integerParam(params, "from").value_or(0));
  const std::int64_t count =
      std::clamp<std::int64_t>(integerParam(params, "count").value_or(defaultCount), 0, maxCount);

  OpenJournal& j = journalOf(ctx);
  nlohmann::json sends = nlohmann::json::array();
  if (key) {
    if (std::optional<JournalEntry> e = journalDo([&] { return j.db->find(*key); }))
      sends.push_back(entryJSON(*e));
  } else {
    for (const JournalEntry& e :
         journalDo([&] { return j.db->list(from, static_cast<int>(count)); }))
      sends.push_back(entryJSON(e));
  }
  emit({{"ok", true}, {"path", j.db->path()}, {"sends", std::move(sends)}});
}

}  // namespace dunlin::commands
