// The font machinery for drawing lines of text: a Pango font map and a layout
// context in the workbench's CJK font, with its glyph caches. Building one
// costs a good part of a render, so renders borrow them from a pool.
#pragma once

#include <pango/pango.h>

#include <memory>

namespace dunlin::sim {

class FontKit {
 public:
  FontKit();
  ~FontKit();
  FontKit(const FontKit&) = delete;
  FontKit& operator=(const FontKit&) = delete;

  // The context, its fonts made for `scale` pixels per point.
  PangoContext* context(double scale);

 private:
  PangoFontMap* map_;
  PangoContext* context_;
  double scale_ = 1;
};

// A kit for the lifetime of the lease. Pango font maps must not be used by two
// threads at once, so each lease holds a kit alone; idle kits wait in a
// process-wide pool, so that short-lived threads reuse warm caches.
class FontLease {
 public:
  FontLease();
  ~FontLease();
  FontLease(const FontLease&) = delete;
  FontLease& operator=(const FontLease&) = delete;

  FontKit& kit() { return *kit_; }

 private:
  std::unique_ptr<FontKit> kit_;
};

}  // namespace dunlin::sim
