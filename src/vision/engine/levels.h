// A luminance levels stretch that makes faint text dark before recognition.
#pragma once

struct Pix;

namespace dunlin {

// In place on an 8-bit grey image: the page (the brightest common level) goes
// to white and levels well below it spread over the full range, so that light
// grey text on a light page becomes as dark as ordinary text. An image with
// no dominant light page (dark themes, photos) is left alone.
void stretchLevels(Pix& grey);

// The same with the page's level known (measured on the whole page, of which
// `grey` may be a part).
void stretchLevels(Pix& grey, int page);

}  // namespace dunlin
