#pragma once
// Finds a Dear ImGui item on screen the way a player would: by moving the mouse
// down a window until the item under it is the one asked for.
#include <string>
#include <variant>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "client/ui_kit.h"

namespace vh::client::testing {

// A Dear ImGui context without a window: no settings file, the built-in font's
// atlas built, the program's theme at scale 1.
inline void start_imgui(ImVec2 display) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    apply_theme(1.0f);
}

// The id path an item sits under inside its window: labels and PushID(int) values.
using ItemScope = std::vector<std::variant<std::string, int>>;

// The id the item `label` gets under `scope` inside `window`.
inline ImGuiID item_id(const ImGuiWindow& window, const ItemScope& scope, const char* label) {
    ImGuiID id = window.ID;
    for (const auto& part : scope) {
        if (const std::string* text = std::get_if<std::string>(&part))
            id = ImHashStr(text->c_str(), 0, id);
        else
            id = ImHashData(&std::get<int>(part), sizeof(int), id);  // as PushID(int) does
    }
    return ImHashStr(label, 0, id);
}

// Scans window `window` top to bottom at the fraction `across` of its width,
// running `frame(mouse)` at each point, until the item hovered is `label`.
template <class Frame>
bool find_hovered(const char* window, const ItemScope& scope, const char* label, float across, Frame&& frame,
                  ImVec2& at) {
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    if (!w) return false;
    const ImGuiID id = item_id(*w, scope, label);
    const float x = w->Pos.x + w->Size.x * across;
    for (float y = w->Pos.y + 1; y < w->Pos.y + w->Size.y; y += 3) {
        frame(ImVec2(x, y));
        if (ImGui::GetCurrentContext()->HoveredId == id) {
            at = ImVec2(x, y);
            return true;
        }
    }
    return false;
}

}  // namespace vh::client::testing
