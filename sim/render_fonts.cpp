#include "render_fonts.h"

#include <pango/pangocairo.h>

#include <vector>

#include "base/mutex.h"

namespace dunlin::sim {
namespace {

// More idle kits than this are dropped: one per render running at once is
// all that is ever reused.
constexpr std::size_t kMaxIdle = 8;

struct Pool {
  Mutex mutex;
  std::vector<std::unique_ptr<FontKit>> idle DUNLIN_GUARDED_BY(mutex);
};

Pool& pool() {
  static Pool instance;
  return instance;
}

}  // namespace

FontKit::FontKit()
    : map_(pango_cairo_font_map_new()), context_(pango_font_map_create_context(map_)) {
  cairo_font_options_t* options = cairo_font_options_create();
  // Grey anti-aliasing: sub-pixel rendering would fringe glyphs with colour.
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  // Unhinted metrics and unrounded positions keep a line's layout the same at
  // every scale, so ground truth does not depend on the pixel density.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context_, FALSE);
}

FontKit::~FontKit() {
  g_object_unref(context_);
  g_object_unref(map_);
}

PangoContext* FontKit::context(double scale) {
  if (scale != scale_) {
    PangoMatrix m = PANGO_MATRIX_INIT;
    m.xx = m.yy = scale;
    pango_context_set_matrix(context_, &m);
    scale_ = scale;
  }
  return context_;
}

FontLease::FontLease() {
  {
    Pool& p = pool();
    MutexLock lock(p.mutex);
    if (!p.idle.empty()) {
      kit_ = std::move(p.idle.back());
      p.idle.pop_back();
    }
  }
  if (!kit_) kit_ = std::make_unique<FontKit>();
}

FontLease::~FontLease() {
  Pool& p = pool();
  MutexLock lock(p.mutex);
  if (p.idle.size() < kMaxIdle) p.idle.push_back(std::move(kit_));
}

}  // namespace dunlin::sim

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUNLIN_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DUNLIN_LEAK_CHECKED 1
#endif
#ifdef DUNLIN_LEAK_CHECKED
// Fontconfig keeps a few bytes from parsing its configuration for the life of
// the process; they are not ours to free, and freeing them (FcFini) under a
// font map still in use elsewhere would be worse than the leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
