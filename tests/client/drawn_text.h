#pragma once
// Reads back the text of Dear ImGui's last frame from its draw data, with no
// renderer: every glyph quad is matched by its texture corners to a glyph of a
// font in the atlas. Spaces draw nothing, so texts are compared without them.
// Glyphs cut by a clip rectangle have other corners and are not read.

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <imgui.h>

namespace vh::client::testing {

// One unbroken stretch of glyphs of one colour in one draw list, in drawing
// order (a wrapped text stays one stretch across its lines).
struct DrawnText {
    std::string text;   // without spaces
    std::string spaced; // with the spaces read from the gaps between glyphs; a wrapped line break reads as one
    ImU32 colour = 0;
    ImVec2 min{0, 0}; // the bounds of its glyph quads on the screen
    ImVec2 max{0, 0};
    int list = 0; // index of its draw list in the draw data
    ImVec4 clip{0, 0, 0, 0}; // the clip rectangle of the command that drew its first glyph
    bool cut = false;        // some glyph reaches past the left or right edge of its clip rectangle
};

inline std::string without_spaces(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// One character of the font's (16-bit) range in UTF-8.
inline std::string utf8(unsigned int c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

inline std::vector<DrawnText> drawn_texts(const ImDrawData* data) {
    using Corners = std::tuple<float, float, float, float>;
    struct Glyph {
        std::string c; // the character in UTF-8
        float x0, advance, space; // offset from the pen, the pen's advance, and a space's in this font
    };
    std::map<Corners, Glyph> glyphs;
    for (ImFont* font : ImGui::GetIO().Fonts->Fonts) {
        const ImFontGlyph* blank = font->FindGlyphNoFallback(' ');
        const float space = blank ? blank->AdvanceX : font->FontSize / 4;
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) glyphs[{g.U0, g.V0, g.U1, g.V1}] = Glyph{utf8(g.Codepoint), g.X0, g.AdvanceX, space};
    }

    std::vector<DrawnText> out;
    if (!data) return out;
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& dl = *data->CmdLists[l];
        const ImVector<ImDrawVert>& v = dl.VtxBuffer;
        std::vector<ImVec4> clips(static_cast<size_t>(v.Size), ImVec4(0, 0, 0, 0));
        for (const ImDrawCmd& cmd : dl.CmdBuffer)
            for (unsigned e = cmd.IdxOffset; e < cmd.IdxOffset + cmd.ElemCount; ++e)
                clips[dl.IdxBuffer[static_cast<int>(e)] + cmd.VtxOffset] = cmd.ClipRect;
        bool open = false; // whether the last vertex read closed a glyph of the current stretch
        float pen = 0;     // where the next glyph would start without a space (fonts drawn at their own size)
        for (int i = 0; i + 3 < v.Size;) {
            const ImDrawVert& a = v[i];
            const ImDrawVert& b = v[i + 1];
            const ImDrawVert& c = v[i + 2];
            const ImDrawVert& d = v[i + 3];
            const bool quad = a.uv.x < b.uv.x && a.uv.y < c.uv.y && b.uv.y == a.uv.y && c.uv.x == b.uv.x &&
                              d.uv.x == a.uv.x && d.uv.y == c.uv.y && a.col == b.col && a.col == c.col &&
                              a.col == d.col;
            const auto found = quad ? glyphs.find({a.uv.x, a.uv.y, c.uv.x, c.uv.y}) : glyphs.end();
            if (found == glyphs.end()) {
                open = false;
                ++i;
                continue;
            }
            if (!open || out.back().colour != a.col) {
                DrawnText t;
                t.colour = a.col;
                t.min = a.pos;
                t.max = c.pos;
                t.list = l;
                t.clip = clips[static_cast<size_t>(i)];
                out.push_back(t);
            }
            DrawnText& t = out.back();
            const Glyph& g = found->second;
            const float at = a.pos.x - g.x0;
            if (!t.text.empty()) {
                if (at < pen - 0.5f) {
                    t.spaced += ' '; // the next line of a wrapped text
                } else {
                    for (int n = static_cast<int>((at - pen) / g.space + 0.5f); n > 0; --n) t.spaced += ' ';
                }
            }
            pen = at + g.advance;
            t.spaced += g.c;
            t.text += g.c;
            t.min = ImVec2(std::min(t.min.x, a.pos.x), std::min(t.min.y, a.pos.y));
            t.max = ImVec2(std::max(t.max.x, c.pos.x), std::max(t.max.y, c.pos.y));
            const ImVec4& clip = clips[static_cast<size_t>(i)];
            t.cut |= a.pos.x < clip.x - 0.5f || c.pos.x > clip.z + 0.5f;
            open = true;
            i += 4;
        }
    }
    return out;
}

// The first stretch whose text holds `wanted` (spaces aside), or null.
inline const DrawnText* find_text(const std::vector<DrawnText>& texts, std::string_view wanted) {
    const std::string w = without_spaces(wanted);
    for (const DrawnText& t : texts)
        if (t.text.find(w) != std::string::npos) return &t;
    return nullptr;
}

// The first stretch that is exactly `wanted` (spaces aside), or null.
inline const DrawnText* find_exact(const std::vector<DrawnText>& texts, std::string_view wanted) {
    const std::string w = without_spaces(wanted);
    for (const DrawnText& t : texts)
        if (t.text == w) return &t;
    return nullptr;
}

// The first stretch whose text, spaces included, holds `wanted`, or null.
inline const DrawnText* find_spaced(const std::vector<DrawnText>& texts, std::string_view wanted) {
    for (const DrawnText& t : texts)
        if (t.spaced.find(wanted) != std::string::npos) return &t;
    return nullptr;
}

// The first two stretches of draw list `list`, in colours among `colours`, whose
// glyphs overprint one another, as "first / second"; empty when none do.
inline std::string overprinted(const std::vector<DrawnText>& texts, int list, const std::vector<ImU32>& colours) {
    std::vector<const DrawnText*> chosen;
    for (const DrawnText& t : texts)
        if (t.list == list && std::find(colours.begin(), colours.end(), t.colour) != colours.end())
            chosen.push_back(&t);
    for (size_t i = 0; i < chosen.size(); ++i)
        for (size_t j = i + 1; j < chosen.size(); ++j) {
            const DrawnText& a = *chosen[i];
            const DrawnText& b = *chosen[j];
            if (a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y)
                return a.spaced + " / " + b.spaced;
        }
    return {};
}

} // namespace vh::client::testing
