#include "desktop/title_tail.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

namespace dunlin {

bool endsWithWhole(std::string_view text, std::string_view tail) {
  if (!text.ends_with(tail)) return false;
  const std::size_t cut = text.size() - tail.size();
  if (cut == 0 || tail.empty()) return true;  // both ends of a text are boundaries
  UErrorCode status = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  std::unique_ptr<UText, decltype(&utext_close)> owned(ut, &utext_close);
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return false;
  it->setText(ut, status);
  if (U_FAILURE(status)) return false;
  // UTF-8 native indexes are byte offsets.
  return it->isBoundary(static_cast<int32_t>(cut)) != 0;
}

}  // namespace dunlin
