// Why a content file the show could not use failed, told from the file
// itself: the decoders' own errors ("Unsupported image format", "Could not
// demultiplex stream") do not tell an operator that the file is empty or a
// PNG picture saved under a .jpg name, which is what they need to mend it.
#pragma once

#include <cstddef>
#include <string>

// The kind of picture whose file starts with `head` ("PNG", "JPEG", "GIF",
// "WebP", "BMP", "TIFF", "HEIC", "AVIF"); "" when none of them.
std::string pictureKind(const unsigned char* head, size_t size);

// What is wrong with the file at `path` that the name does not say: the
// system's reason when it cannot be read, "empty file", or a picture of
// another kind than `expected` (the kind its name promises, "JPEG" or
// "BMP"; "" for a video): "a PNG picture under a .jpg name", "a PNG
// picture, not a video". "" when the file looks as its name says, and only
// the decoder can tell what is wrong inside.
std::string fileFaultReason(const std::string& path, const char* expected);
