#pragma once
// Flag pictures: a PNG read and resampled with the Lanczos filter into a Tk photo image.
#include <string>

namespace tk {

// Makes the photo image `name` from the picture file `path`, resized to exactly
// width × height whatever its own proportions. Throws when the file is missing or
// cannot be decoded.
void photo_from_file(const std::string& name, const std::string& path, int width, int height);

}  // namespace tk
