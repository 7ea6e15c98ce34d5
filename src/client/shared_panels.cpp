#include "client/shared_panels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "client/game_time.h"
#include "client/ui_kit.h"

namespace vh::client {

namespace {

const ImVec4 warning_colour(0.95f, 0.42f, 0.38f, 1.0f);
const ImVec4 countdown_colour(0.68f, 0.62f, 0.52f, 1.0f);
const ImVec4 success_colour(0.55f, 0.88f, 0.5f, 1.0f);
const ImVec4 beast_bar_colour(0.62f, 0.26f, 0.68f, 1.0f);

std::string time_stamp(int64_t tick) { return format_game_time(std::max<int64_t>(0, tick)); }

// The height of one chronicle line as chronicle_list lays it out in a region
// `width` wide: the time, then the text wrapped at the region's edge.
float line_height(const LogEntry& line, float width, float font_size) {
    const float time_width = ImGui::CalcTextSize(time_stamp(line.tick).c_str()).x;
    const float wrap = std::max(width - time_width - ImGui::GetStyle().ItemSpacing.x, 1.0f);
    return std::max(ImGui::CalcTextSize(line.text.c_str(), nullptr, false, wrap).y, font_size);
}

} // namespace

float bar_fraction(int32_t hp, int32_t max_hp) {
    if (max_hp < 1) return 0.0f;
    return std::clamp(static_cast<float>(hp) / static_cast<float>(max_hp), 0.0f, 1.0f);
}

int64_t ticks_until(int64_t when, int64_t now) {
    if (when <= now) return 0;
    const uint64_t gap = static_cast<uint64_t>(when) - static_cast<uint64_t>(now);
    return gap > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(gap);
}

StatusLine objective_line(const World& world, const ObjectiveWords& words) {
    StatusLine line;
    if (const Site* beast = world.find_site(world.objective)) {
        if (!beast->alive) {
            line.text = "It is slain.";
            line.slain = true;
        } else if (beast->awake) {
            line.text = words.awake;
            line.warning = true;
        } else {
            const int64_t wake = int64_t{world.rules.beast_wake_seconds} * TicksPerSecond;
            line.text = "Wakes in " + format_game_time(ticks_until(wake, world.tick));
        }
    }
    if (words.time_and_treasury)
        line.text += "     Time " + time_stamp(world.tick) + "     Treasury " + std::to_string(world.kingdom.treasury);
    return line;
}

void objective_panel(const World& world, float view_w, const ObjectiveWords& words,
                     const std::function<void(const Site*)>& rest) {
    const Site* beast = world.find_site(world.objective);
    if (!beast && !words.untitled) return;
    const float m = panel_margin();
    begin_panel("##objective", beast ? "Slay " + beast->name : std::string(words.untitled), ImVec2(view_w / 2, m),
                ImVec2(0.5f, 0.0f), centre_panel_width(view_w, words.width, words.beside), 0.0f, 0.0f);
    if (beast) {
        char caption[48];
        std::snprintf(caption, sizeof caption, "%d / %d", std::max(0, beast->hp), beast->max_hp);
        progress_bar(bar_fraction(beast->hp, beast->max_hp), caption, beast_bar_colour, 1.05f * ImGui::GetFontSize());
    }
    const StatusLine line = objective_line(world, words);
    const ImVec4& colour = line.slain ? success_colour : line.warning ? warning_colour : countdown_colour;
    if (words.time_and_treasury) {
        // Too wide for the panel (a large treasury, a small text size), the line
        // breaks at its five-blank gaps rather than lose its end; each piece is centred.
        constexpr std::string_view gap = "     ";
        const float room = ImGui::GetContentRegionAvail().x;
        std::vector<std::string> rows;
        for (size_t at = 0; at <= line.text.size();) {
            const size_t next = std::min(line.text.find(gap, at), line.text.size());
            const std::string piece = line.text.substr(at, next - at);
            const std::string joined = rows.empty() ? piece : rows.back() + std::string(gap) + piece;
            if (!rows.empty() && (rows.back().empty() || ImGui::CalcTextSize(joined.c_str()).x <= room))
                rows.back() = joined;
            else
                rows.push_back(piece);
            at = next + gap.size();
        }
        ImGui::PushTextWrapPos(0.0f); // a piece wider than the panel still wraps
        for (const std::string& row : rows) {
            const float width = ImGui::CalcTextSize(row.c_str()).x;
            ImGui::SetCursorPosX(std::max((ImGui::GetWindowWidth() - width) / 2.0f, ImGui::GetCursorPosX()));
            ImGui::TextColored(colour, "%s", row.c_str());
        }
        ImGui::PopTextWrapPos();
    } else {
        ImGui::TextColored(colour, "%s", line.text.c_str());
    }
    rest(beast);
    end_panel();
}

void connection_line(const std::string& status) {
    if (status.empty()) return;
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(warning_colour, "Connection: %s", status.c_str());
    ImGui::PopTextWrapPos();
}

void chronicle_list(ChronicleLayout& layout, const std::vector<LogEntry>& log, size_t first) {
    const float s = ui_scale();
    if (ImGui::BeginChild("events", ImVec2(0.0f, 0.0f))) {
        const ImGuiStyle& style = ImGui::GetStyle();
        // Read before anything moves it: the player has scrolled up, or the list follows.
        const float scroll = ImGui::GetScrollY();
        const bool follow = scroll >= ImGui::GetScrollMaxY() - 40.0f * s;
        const float width = ImGui::GetContentRegionAvail().x;
        const float font_size = ImGui::GetFontSize();
        first = std::min(first, log.size());
        if (layout.tops.empty() || width != layout.width || font_size != layout.font_size ||
            ImGui::GetFont() != layout.font || style.ItemSpacing.x != layout.spacing.x ||
            style.ItemSpacing.y != layout.spacing.y || first < layout.base ||
            log.size() + 1 < layout.base + layout.tops.size()) {
            layout = ChronicleLayout{first, {0.0f}, width, font_size, ImGui::GetFont(), style.ItemSpacing};
        }
        // Only lines new since the last frame are measured.
        for (size_t i = layout.base + layout.tops.size() - 1; i < log.size(); ++i)
            layout.tops.push_back(layout.tops.back() + line_height(log[i], width, font_size) + style.ItemSpacing.y);

        std::vector<float>& tops = layout.tops;
        const size_t base = layout.base;
        const float origin = tops[first - base];
        const float y0 = ImGui::GetCursorPosY();
        // What is in sight, in the list's own coordinates (from the top of line `first`).
        const float sight_top = scroll - y0;
        const float sight_bottom = sight_top + ImGui::GetWindowHeight();
        // The first line whose bottom reaches into sight.
        const auto below = std::upper_bound(tops.begin() + static_cast<std::ptrdiff_t>(first - base) + 1, tops.end(),
                                            origin + sight_top);
        for (size_t i = base + static_cast<size_t>(below - tops.begin()) - 1;
             i < log.size() && tops[i - base] - origin < sight_bottom; ++i) {
            const float y = y0 + tops[i - base] - origin;
            ImGui::SetCursorPosY(y);
            ImGui::TextDisabled("%s", time_stamp(log[i].tick).c_str());
            ImGui::SameLine();
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(log[i].text.c_str());
            ImGui::PopTextWrapPos();
            // A line that wrapped otherwise than it was measured moves the lines below it.
            const float shift = (ImGui::GetCursorPosY() - y) - (tops[i + 1 - base] - tops[i - base]);
            if (std::fabs(shift) >= 0.5f * font_size)
                for (size_t k = i + 1 - base; k < tops.size(); ++k) tops[k] += shift;
        }
        // The whole list's height, so the scroll bar knows it.
        const float end = y0 + tops.back() - origin - (log.size() > first ? style.ItemSpacing.y : 0.0f);
        ImGui::SetCursorPosY(end);
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
        // Clamped to the bottom when the next frame begins.
        if (follow) ImGui::SetScrollY(end);
    }
    ImGui::EndChild();
}

} // namespace vh::client
