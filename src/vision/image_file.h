// Image files: PNG and JPEG, told apart by their first bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "seam/bitmap.h"

namespace dunlin {

// Why an image was not read, where the caller tells the cases apart.
enum class ImageRefusal {
  unreadable,       // missing, not a regular file, too large, not a good PNG or JPEG
  dataBeyondImage,  // a PNG whose image data holds more than its rows
};

// The image of PNG or JPEG bytes, chosen by magic number (not by any name);
// nullopt for any other format and for a corrupt, truncated or oversized one,
// and for a PNG with image data beyond its rows (see png_extent.h). `why`,
// when given, learns which.
std::optional<Bitmap> decodeImage(std::span<const std::uint8_t> bytes, ImageRefusal* why = nullptr);

// The image of the file at `path`: a regular file of at most
// maxImageFileBytes, decoded as decodeImage does. nullopt when it cannot be
// opened or read, is not a regular file (a directory, a pipe, a device), or
// does not decode. Never blocks on a pipe.
std::optional<Bitmap> readImageFile(const std::string& path, ImageRefusal* why = nullptr);

}  // namespace dunlin
