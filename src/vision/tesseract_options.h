// How an engine of this system reads: the model and the preparations of the
// picture.
#pragma once

#include <string>

namespace dunlin {

struct TesseractOptions {
  std::string languages = "chi_sim";  // "chi_sim+eng" reads English spaces, slower
  // Page segmentation: sparse text (scattered lines at any place) by default.
  int pageSegMode = 11;
  // Paint pictures (avatars, photos) over before recognition.
  bool hidePictures = true;
  // Stretch the luminance levels so that faint grey text reads as dark.
  bool stretchLevels = true;
  // Tell the engine the source resolution from the pixels per point.
  bool sourceResolution = true;
  // Load the model's word lists (dictionaries) with it.
  bool wordLists = true;
};

}  // namespace dunlin
