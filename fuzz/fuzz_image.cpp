// One image's bytes through what the loader does with a texture: its header
// read, its budgets checked, PNG data counted, then the decoder (compiled
// into this instrumented build) and the mip chain, within the budgets of a
// file of the image's size.

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/image_decode.h"
#include "model/image_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t walked = 0;
    const std::optional<vh::model::ImageHeader> header = vh::model::read_image_header(data, size, walked);
    if (!header || header->width > vh::model::MaxImageSide || header->height > vh::model::MaxImageSide) return 0;
    vh::model::LoadWork work;
    work.input_bytes = size;
    std::string left_out;
    (void)vh::model::decode_texture(data, size, *header, work, UINT64_MAX, left_out);
    return 0;
}
