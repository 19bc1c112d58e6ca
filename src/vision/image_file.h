// Image files: PNG and JPEG, told apart by their first bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "seam/bitmap.h"

namespace dunlin {

// The image of PNG or JPEG bytes, chosen by magic number (not by any name);
// nullopt for any other format and for a corrupt, truncated or oversized one.
std::optional<Bitmap> decodeImage(std::span<const std::uint8_t> bytes);

// The image of the file at `path`: a regular file of at most
// maxImageFileBytes, decoded as decodeImage does. nullopt when it cannot be
// opened or read, is not a regular file (a directory, a pipe, a device), or
// does not decode. Never blocks on a pipe.
std::optional<Bitmap> readImageFile(const std::string& path);

}  // namespace dunlin
