// The image decoder's own code, compiled here from its header: static,
// PNG and JPEG only, no file access.

#include <climits>
#include <cstdlib>

// Every buffer the decoder takes starts zeroed: what a stream that stops
// short leaves unset (the blocks after a restart interval whose marker is
// missing) reads as zero samples, not as whatever the heap held. No header
// shows that a scan stops short.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include "model/image_decode.h"

namespace vh::model {

DecodedPixels decode_pixels(const unsigned char* bytes, size_t size, int channels, int& width, int& height) {
    int found = 0;
    if (size > size_t(INT_MAX)) return DecodedPixels(nullptr, stbi_image_free);
    return DecodedPixels(stbi_load_from_memory(bytes, int(size), &width, &height, &found, channels), stbi_image_free);
}

}  // namespace vh::model
