#pragma once

// The interface's colours, each named once: those the panels draw with, and
// the Dear ImGui style built from them (apply_theme).

#include <imgui.h>

namespace vh::client {

namespace colour {

// Titles, headings, frames, gold amounts, key names, the pause notice; the
// frame and its ornaments take it at an alpha of their own.
inline const ImVec4 Gold{0.86f, 0.70f, 0.36f, 1.0f};
inline const ImVec4 BodyText{0.94f, 0.89f, 0.78f, 1.0f};  // text, bar captions
inline const ImVec4 Muted{0.68f, 0.62f, 0.52f, 1.0f};     // hints, disabled text, the beast's countdown
inline const ImVec4 Warning{0.95f, 0.42f, 0.38f, 1.0f};   // a lost connection, alarms, the lobby's failures
inline const ImVec4 Success{0.55f, 0.88f, 0.5f, 1.0f};
inline const ImVec4 HealthBar{0.72f, 0.17f, 0.16f, 1.0f};  // the hero's health, the palace's
inline const ImVec4 BeastBar{0.62f, 0.26f, 0.68f, 1.0f};
inline const ImVec4 ObjectiveTitle{1.0f, 0.55f, 0.9f, 1.0f};  // the objective's bounty on the hero's board

// Packed, for the draw lists.
inline constexpr ImU32 ModalBackdrop = IM_COL32(0, 0, 0, 110);
inline constexpr ImU32 BarTrough = IM_COL32(12, 8, 5, 230);
inline constexpr ImU32 DiamondOutline = IM_COL32(40, 25, 10, 255);
inline constexpr ImU32 TextShadow = IM_COL32(0, 0, 0, 220);
inline constexpr ImU32 NoticeBacking = IM_COL32(27, 21, 16, 245);
inline constexpr ImU32 FallenBanner = IM_COL32(240, 100, 90, 255);
inline constexpr ImU32 RespawnBanner = IM_COL32(240, 228, 200, 255);
inline constexpr ImU32 BannerBacking = IM_COL32(20, 14, 9, 205);

}  // namespace colour

// A colour at another alpha.
inline ImVec4 with_alpha(ImVec4 c, float alpha) {
    c.w = alpha;
    return c;
}

// Sets Dear ImGui's style: the kit's sizes at `scale` and the theme's colours.
void apply_theme(float scale);

}  // namespace vh::client
