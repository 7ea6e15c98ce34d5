/*
 * Draws the start screen afresh each frame over a form the caller keeps, and turns a button press
 * into a play session. lobby_form fills the form from the options; the widgets in draw_lobby then
 * edit it in place, and the buttons below them read the edited values in the same frame. The
 * session's link decides the outcome: with one, the error text is cleared, and without one it
 * stays on show.
 */
#include "client/lobby.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include <imgui.h>

#include "client/ui_kit.h"

namespace vh::client {

namespace {

// Copies at most size - 1 bytes and always terminates.
template <size_t N>
void copy_cut(char (&out)[N], const std::string& text) {
    // One byte is held back for the terminator: a 40-byte name in a 32-byte array keeps its first
    // 31 bytes.
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Label, then a field stretched to the right edge, all rows aligned at x = label_width.
void row_label(const char* label, float label_width) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine(label_width);
    // Applies to the next widget only, so the field must follow this call directly.
    ImGui::SetNextItemWidth(-1.0f);
}

// The server's advice names the command-line option; here the port is the field above.
constexpr std::string_view OptionAdvice = "try another with --port";
constexpr std::string_view FieldAdvice = "try another in the Port field";

}  // namespace

std::string lobby_wording(const std::string& error) {
    const size_t at = error.rfind(OptionAdvice);
    // Only advice that ends the text is replaced; the same words further in leave the error as it
    // was.
    if (at == std::string::npos || at + OptionAdvice.size() != error.size()) return error;
    return error.substr(0, at) + std::string(FieldAdvice);
}

LobbyForm lobby_form(const Options& options) {
    LobbyForm form;
    copy_cut(form.name, options.name);
    copy_cut(form.host, options.host);
    form.port = options.port;
    // The input widget edits a signed int, so 4294967295 appears as -1, while 42 stays 42.
    form.seed = static_cast<int32_t>(static_cast<uint32_t>(options.seed & 0xFFFFFFFFu));
    return form;
}

PlaySession draw_lobby(LobbyForm& form, const Options& options) {
    PlaySession result;
    const float s = ui_scale();
    const float label_width = 110.0f * s;

    begin_modal("##lobby", "Varnholt", 540.0f * s);
    hint_text("One player rules the kingdom. Everyone else is one of its heroes. "
              "The kingdom wins or loses together.");
    ImGui::Spacing();

    row_label("Your name", label_width);
    ImGui::InputText("##name", form.name, sizeof form.name);
    const std::string name = form.name;

    // Two buttons and the gap between them fill one row: 500 units with a gap of 8 give 246 each.
    const float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2.0f;

    section_heading("Play on this computer");
    row_label("World seed", label_width);
    ImGui::InputInt("##seed", &form.seed, 1, 100);
    if (hud_button("Rule the kingdom", half)) result = make_local_session(1, options, name, lobby_seed(form.seed));
    ImGui::SameLine();
    if (hud_button("Play a hero", half)) result = make_local_session(2, options, name, lobby_seed(form.seed));
    hint_text("As a hero here, a scripted ruler runs the kingdom.");

    section_heading("Play together");
    row_label("Server", label_width);
    ImGui::InputText("##host", form.host, sizeof form.host);
    row_label("Port", label_width);
    ImGui::InputInt("##port", &form.port, 1, 100);
    // Clamped before the buttons, so a join started this frame already uses the corrected port.
    form.port = std::clamp(form.port, 1, 65535);
    // The clamp keeps this cast from wrapping: 70000 has become 65535 by now, not 4464.
    const auto port = static_cast<uint16_t>(form.port);
    if (hud_button("Join as ruler", half)) result = make_net_session(1, options, form.host, port, name, form.error);
    ImGui::SameLine();
    if (hud_button("Join as a hero", half))
        result = make_net_session(2, options, form.host, port, name, form.error);
    if (hud_button("Host a game here and rule it", -1.0f)) {
        result = make_hosted_session(options, port, lobby_seed(form.seed), name, form.error);
        // Only hosting gets the new wording; join errors are shown as they come.
        if (!result.link) form.error = lobby_wording(form.error);
    }

    ImGui::Spacing();
    hint_text("Ctrl + and Ctrl - change the text size.");
    // Drawn after the buttons, so a failure from this frame's press shows at once.
    if (!form.error.empty()) {
        ImGui::PushTextWrapPos(ImGui::GetWindowContentRegionMax().x);
        ImGui::TextColored(colour::Warning, "%s", form.error.c_str());
        ImGui::PopTextWrapPos();
    }
    end_panel();

    // Most frames start nothing and return an empty session; they must not wipe the last failure.
    if (result.link) form.error.clear();
    return result;
}

}  // namespace vh::client
