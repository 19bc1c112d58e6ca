// From the element tree of the reception window to a Reception record.
#pragma once

#include <string_view>

#include "reception/reception.h"
#include "seam/platform.h"

namespace dunlin {

// Never fails: what cannot be read is simply missing from the record.
Reception inspect(Platform& p, const Element& win, std::string_view title);

// Appends the non-empty static texts and the titled buttons of `sheet`, in
// walk order, and makes it the record's sheet.
void readSheet(Platform& p, const Element& sheet, Reception& into);

}  // namespace dunlin
