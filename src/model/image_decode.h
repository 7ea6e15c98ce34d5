#pragma once

// One image decoded into a mip chain within a load's budgets. The decoder
// (stb_image) is compiled into this library (stb_image.cpp), so that the
// sanitizer and fuzzing builds instrument it too.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/image_header.h"
#include "model/model.h"
#include "render/mesh_data.h"

namespace vh::model {

// Texture sides above this are halved away before upload.
inline constexpr int32_t MaxTextureSide = 1024;
// A PNG's data may inflate to more than its rows take (the decoder ignores
// the rest), up to this many times that; real encoders write no more.
inline constexpr uint64_t MaxInflatedPerRowByte = 2;

// Pixels the decoder gives, freed by it.
using DecodedPixels = std::unique_ptr<unsigned char, void (*)(void*)>;
// The decoder itself (stb_image, PNG and JPEG only, its buffers zeroed):
// `channels` 8-bit samples a pixel, null when it fails.
DecodedPixels decode_pixels(const unsigned char* bytes, size_t size, int channels, int& width, int& height);

// The image's mip chain, when its header has no fault, its chain fits in
// `texture_bytes_left` and decoding it fits what `work` has left; else
// empty, and `left_out` says why when a budget or a fault of its header
// left it out (an image that cannot be decoded leaves it empty). What
// counting and decoding cost is charged to `work` whether the image is kept
// or not.
std::vector<render::MipLevel> decode_texture(const unsigned char* bytes, size_t size, const ImageHeader& header,
                                             LoadWork& work, uint64_t texture_bytes_left, std::string& left_out);

}  // namespace vh::model
