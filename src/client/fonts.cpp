// The interface's fonts: the four faces loaded into Dear ImGui's atlas at a scale.

#include <cmath>
#include <fstream>
#include <system_error>
#include <vector>

#include <stb_truetype.h>

#include "client/ui_kit.h"

namespace vh::client {

namespace {

// Dear ImGui asserts on an empty or malformed font file instead of failing, so
// the file is checked first: it must hold a TrueType font that parses.
bool is_truetype_file(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > (64u << 20)) return false;
    std::vector<unsigned char> data(size);
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size))) return false;
    const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    if (offset < 0) return false;
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, data.data(), offset) != 0;
}

}  // namespace

FontSet& fonts() {
    static FontSet set;
    return set;
}

FontSizes font_sizes(float scale) {
    return FontSizes{std::round(20.0f * scale), std::round(20.0f * scale), std::round(21.0f * scale),
                     std::round(40.0f * scale)};
}

ImFont* load_font(const std::filesystem::path& fonts_dir, const char* file, float size_px) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const std::filesystem::path path = fonts_dir / file;
    if (is_truetype_file(path)) {
        ImFontConfig config;
        config.OversampleH = 2;
        config.PixelSnapH = false;
        if (ImFont* font = atlas->AddFontFromFileTTF(path.string().c_str(), size_px, &config)) return font;
    }
    ImFontConfig fallback;
    fallback.SizePixels = std::round(0.8f * size_px);
    return atlas->AddFontDefault(&fallback);
}

void build_fonts(const std::filesystem::path& fonts_dir, float scale) {
    ImGui::GetIO().Fonts->Clear();
    const FontSizes px = font_sizes(scale);
    FontSet& set = fonts();
    // The first font added becomes Dear ImGui's default.
    set.regular = load_font(fonts_dir, "AlegreyaSans-Regular.ttf", px.regular);
    set.bold = load_font(fonts_dir, "AlegreyaSans-Bold.ttf", px.bold);
    set.heading = load_font(fonts_dir, "Cinzel.ttf", px.heading);
    set.title = load_font(fonts_dir, "Cinzel.ttf", px.title);
    apply_theme(scale);
}

}  // namespace vh::client
