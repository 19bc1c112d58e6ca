// The font machinery: the workbench's CJK font is really the one in use, and
// kits handed back are reused.
#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>

#include "render_fonts.h"
#include "render_text.h"

using namespace dunlin::sim;

TEST(RenderFonts, TheCjkFontIsInstalledAndChosen) {
  FontLease lease;
  PangoFontDescription* desc = pango_font_description_from_string(kFontFamily);
  pango_font_description_set_absolute_size(desc, 13 * PANGO_SCALE);
  PangoFont* font = pango_context_load_font(lease.kit().context(2), desc);
  ASSERT_NE(font, nullptr);
  PangoFontDescription* chosen = pango_font_describe(font);
  std::string family = pango_font_description_get_family(chosen);
  pango_font_description_free(chosen);
  // Every Han character the workbench shows must come from this font.
  PangoCoverage* coverage = pango_font_get_coverage(font, pango_language_from_string("zh-cn"));
  EXPECT_EQ(pango_coverage_get(coverage, 0x63a5), PANGO_COVERAGE_EXACT);  // 接
  EXPECT_EQ(pango_coverage_get(coverage, 0x725b), PANGO_COVERAGE_EXACT);  // 牛
  g_object_unref(coverage);
  g_object_unref(font);
  pango_font_description_free(desc);
  EXPECT_EQ(family, kFontFamily) << "is fonts-wqy-microhei installed? (scripts/setup.sh)";
}

TEST(RenderFonts, AReturnedKitIsLentAgain) {
  FontKit* first = nullptr;
  {
    FontLease lease;
    first = &lease.kit();
  }
  FontLease again;
  EXPECT_EQ(&again.kit(), first);
  FontLease another;  // the pool is empty now: a fresh kit
  EXPECT_NE(&another.kit(), first);
}
