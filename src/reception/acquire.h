// The one way a command obtains the reception window.
#pragma once

#include <set>
#include <string>

#include "reception/reception.h"
#include "seam/platform.h"

namespace dunlin {

// The inspected reception window, with a modal dialog that has a titled
// button standing in as its sheet when it has none of its own. Otherwise ends
// the command: "no-ax-permission", "not-running", "ax-broken" (with
// "titles") or "no-reception-window" (with "titles"), in that order.
//
// A reading that met reads the workbench could not answer (failedRead) is
// made again, a few times within a few seconds; what is still not read whole
// then is in the record's `gaps` (and a window-list failure's outcome carries
// "partial":["titles"]). Readers report the gaps; they never pass as whole.
Reception reception(Platform& p);

// Ends the command unless this process may use the accessibility interface:
// "desktop-unreachable" (with "desktop", where it was looked for) when no
// desktop answered at all, else "no-ax-permission".
void requireTrust(Platform& p);

// The parts an acting command relies on.
inline const std::set<std::string> actingParts = {"convs", "header", "input", "sheet"};

// reception() for a command about to act on what it reads: a window that is
// still not read whole in any of `needed` after the re-readings ends the
// command with "read-incomplete" ("partial", "partialWhy", "tries"), so that
// nothing is ever pressed, written or keyed on a partial reading.
Reception receptionToAct(Platform& p, const std::set<std::string>& needed = actingParts);

}  // namespace dunlin
