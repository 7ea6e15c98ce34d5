/*
 * Builds a complete Dear ImGui style on the side, then puts it in place of the one in use. The
 * dark style fills the colour slots first, the sizes are set for a scale of 1 and multiplied up,
 * and a table of slot and colour pairs goes over the dark colours last. Nothing is read back from
 * the style in use, so the theme can be applied again at each new scale.
 */
#include "client/theme.h"

namespace vh::client {

namespace {

// Rest, hover and press grow lighter step by step, and buttons, scroll bar grabs and headers share
// these steps; a slider's grab starts at the hovered brown.
const ImVec4 ButtonBrown{0.40f, 0.27f, 0.14f, 1.0f};
const ImVec4 HoveredBrown{0.55f, 0.38f, 0.19f, 1.0f};
const ImVec4 ActiveBrown{0.68f, 0.48f, 0.23f, 1.0f};
const ImVec4 TitleBrown{0.16f, 0.11f, 0.07f, 1.0f};

struct SlotColour {
    ImGuiCol slot;
    ImVec4 colour;
};

}  // namespace

void apply_theme(float scale) {
    // Every slot not listed keeps the dark style's colour.
    const SlotColour theme_colours[] = {
        {ImGuiCol_Text, colour::BodyText},
        {ImGuiCol_TextDisabled, colour::Muted},
        {ImGuiCol_WindowBg, {0.105f, 0.082f, 0.062f, 0.93f}},
        {ImGuiCol_ChildBg, {0, 0, 0, 0}},
        {ImGuiCol_PopupBg, {0.09f, 0.07f, 0.05f, 0.98f}},
        {ImGuiCol_Border, with_alpha(colour::Gold, 0.45f)},
        {ImGuiCol_BorderShadow, {0, 0, 0, 0}},
        {ImGuiCol_FrameBg, {0.05f, 0.04f, 0.03f, 0.85f}},
        {ImGuiCol_FrameBgHovered, {0.16f, 0.12f, 0.08f, 0.90f}},
        {ImGuiCol_FrameBgActive, {0.22f, 0.16f, 0.10f, 1.0f}},
        {ImGuiCol_TitleBg, TitleBrown},
        {ImGuiCol_TitleBgActive, TitleBrown},
        {ImGuiCol_TitleBgCollapsed, TitleBrown},
        {ImGuiCol_ScrollbarBg, {0, 0, 0, 0.20f}},
        {ImGuiCol_ScrollbarGrab, ButtonBrown},
        {ImGuiCol_ScrollbarGrabHovered, HoveredBrown},
        {ImGuiCol_ScrollbarGrabActive, ActiveBrown},
        {ImGuiCol_CheckMark, colour::Gold},
        {ImGuiCol_SliderGrab, HoveredBrown},
        {ImGuiCol_SliderGrabActive, ActiveBrown},
        {ImGuiCol_Button, ButtonBrown},
        {ImGuiCol_ButtonHovered, HoveredBrown},
        {ImGuiCol_ButtonActive, ActiveBrown},
        {ImGuiCol_Header, with_alpha(ButtonBrown, 0.60f)},
        {ImGuiCol_HeaderHovered, HoveredBrown},
        {ImGuiCol_HeaderActive, ActiveBrown},
        {ImGuiCol_Separator, with_alpha(colour::Gold, 0.35f)},
        {ImGuiCol_SeparatorHovered, colour::Gold},
        {ImGuiCol_SeparatorActive, colour::Gold},
        {ImGuiCol_ResizeGrip, {0, 0, 0, 0}},
        {ImGuiCol_PlotHistogram, colour::HealthBar},
        {ImGuiCol_TableHeaderBg, {0.20f, 0.14f, 0.09f, 1.0f}},
        {ImGuiCol_TableBorderStrong, with_alpha(colour::Gold, 0.25f)},
        {ImGuiCol_TableBorderLight, with_alpha(colour::Gold, 0.25f)},
        {ImGuiCol_TableRowBg, {0, 0, 0, 0}},
        {ImGuiCol_TableRowBgAlt, {1.0f, 0.9f, 0.7f, 0.04f}},
        {ImGuiCol_NavHighlight, colour::Gold},  // the keyboard-navigation cursor's slot in 1.86
        {ImGuiCol_ModalWindowDimBg, {0, 0, 0, 0.55f}},
    };
    // A fresh style on each call, because ScaleAllSizes multiplies the values it finds: going from
    // 1.5 to 2 on the style in use would give 3 times the sizes.
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(14, 12);
    style.WindowRounding = 3;
    // Dear ImGui draws no window border, as the kit's panels get their gold frame from
    // panel_frame.
    style.WindowBorderSize = 0;
    style.PopupRounding = 3;
    style.PopupBorderSize = 1;
    style.FramePadding = ImVec2(9, 5);
    style.FrameRounding = 3;
    // ScaleAllSizes leaves border sizes alone, so this stays one pixel while the paddings grow: 14
    // by 12 becomes 21 by 18 at 1.5.
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(9, 7);
    style.ItemInnerSpacing = ImVec2(7, 5);
    style.CellPadding = ImVec2(6, 4);
    style.ScrollbarSize = 12;
    style.ScrollbarRounding = 3;
    style.GrabRounding = 3;
    // Dear ImGui 1.86 has no separator-text style (its SeparatorText widget came later).
    style.ScaleAllSizes(scale);
    for (const SlotColour& c : theme_colours) style.Colors[c.slot] = c.colour;
    ImGui::GetStyle() = style;
}

}  // namespace vh::client
