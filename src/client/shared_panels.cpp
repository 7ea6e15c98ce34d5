#include "client/shared_panels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <imgui_internal.h>

#include "client/game_time.h"
#include "client/panel_layout.h"
#include "client/ui_kit.h"

namespace vh::client {

namespace {

std::string time_stamp(int64_t tick) { return format_game_time(std::max<int64_t>(0, tick)); }

// The digits of a time stamp's hours.
int hour_digits(int64_t tick) {
    const std::string stamp = time_stamp(tick);
    return static_cast<int>(stamp.find(':'));
}

// The widest a time stamp with that many digits of hours can be in the current font.
float stamp_width(int digits) {
    float widest = 0.0f;
    for (char d = '0'; d <= '9'; ++d) {
        const std::string stamp = std::string(static_cast<size_t>(digits), d) + ':' + d + d + ':' + d + d;
        widest = std::max(widest, ImGui::CalcTextSize(stamp.c_str()).x);
    }
    return widest;
}

// The height of one chronicle line as chronicle_list lays it out in a region
// `width` wide: the time, then the text from `text_x` on, wrapped at the region's edge.
float line_height(const LogEntry& line, float width, float text_x, float font_size) {
    const float wrap = std::max(width - text_x, 1.0f);
    return std::max(ImGui::CalcTextSize(line.text.c_str(), nullptr, false, wrap).y, font_size);
}

// Scrolls a window that has laid out nothing yet this frame to `y`, as though
// Dear ImGui had found it there when the window began: what follows is laid
// out at that scroll in this very frame.
void scroll_before_layout(ImGuiWindow* window, float y) {
    const float delta = y - window->Scroll.y;
    window->Scroll.y = y;
    window->DC.CursorStartPos.y -= delta;
    window->DC.CursorPos.y -= delta;
    window->DC.CursorPosPrevLine.y -= delta;
    window->DC.CursorMaxPos.y -= delta;
    window->DC.IdealMaxPos.y -= delta;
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
        } else if (world.outcome != Outcome::running) {
            // Over: it neither wakes nor marches any more, and no countdown says otherwise.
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

void objective_panel(const World& world, PanelDeck& deck, size_t k, const ObjectiveWords& words,
                     const std::function<void(const Site*)>& rest) {
    const Site* beast = world.find_site(world.objective);
    if (!beast && !words.untitled) return;
    if (!deck.begin(k, beast ? "Slay " + beast->name : std::string(words.untitled))) return;
    if (beast) {
        char caption[48];
        std::snprintf(caption, sizeof caption, "%d / %d", std::max(0, beast->hp), beast->max_hp);
        progress_bar(bar_fraction(beast->hp, beast->max_hp), caption, colour::BeastBar, 1.05f * ImGui::GetFontSize());
    }
    const StatusLine line = objective_line(world, words);
    const ImVec4& line_colour = line.slain ? colour::Success : line.warning ? colour::Warning : colour::Muted;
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
            ImGui::TextColored(line_colour, "%s", row.c_str());
        }
        ImGui::PopTextWrapPos();
    } else {
        ImGui::TextColored(line_colour, "%s", line.text.c_str());
    }
    rest(beast);
    deck.end(k);
}

std::string connection_text(const std::string& status) { return status.empty() ? status : "Connection: " + status; }

void connection_line(const std::string& status) {
    if (status.empty()) return;
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(colour::Warning, "%s", connection_text(status).c_str());
    ImGui::PopTextWrapPos();
}

void chronicle_list(ChronicleLayout& layout, const std::vector<LogEntry>& log, size_t first) {
    const float s = ui_scale();
    if (ImGui::BeginChild("events", ImVec2(0.0f, 0.0f))) {
        ImGuiWindow* window = ImGui::GetCurrentWindow();
        const ImGuiStyle& style = ImGui::GetStyle();
        // Read before anything moves it: the player has scrolled up, or the list
        // follows (still, or again from within 40 s pixels of the bottom).
        const float scroll = ImGui::GetScrollY();
        const bool follow = (layout.following && scroll >= layout.scroll_left - 0.5f) ||
                            scroll >= ImGui::GetScrollMaxY() - 40.0f * s;
        const float width = ImGui::GetContentRegionAvail().x;
        const float font_size = ImGui::GetFontSize();
        first = std::min(first, log.size());
        bool fresh = layout.tops.empty() || width != layout.width || font_size != layout.font_size ||
                     ImGui::GetFont() != layout.font || style.ItemSpacing.x != layout.spacing.x ||
                     style.ItemSpacing.y != layout.spacing.y || first < layout.base ||
                     log.size() + 1 < layout.base + layout.tops.size();
        // A stamp with more digits of hours than any before widens the column: all is measured again.
        int digits = fresh ? 1 : layout.hour_digits;
        for (size_t i = fresh ? first : layout.base + layout.tops.size() - 1; i < log.size(); ++i)
            digits = std::max(digits, hour_digits(log[i].tick));
        if (digits != layout.hour_digits) fresh = true;
        if (fresh) {
            layout = ChronicleLayout{first,  {0.0f}, width, font_size, ImGui::GetFont(), style.ItemSpacing,
                                     digits, stamp_width(digits)};
        }
        const float text_x = layout.stamp + style.ItemSpacing.x;
        // Only lines new since the last frame are measured.
        for (size_t i = layout.base + layout.tops.size() - 1; i < log.size(); ++i)
            layout.tops.push_back(layout.tops.back() + line_height(log[i], width, text_x, font_size) +
                                  style.ItemSpacing.y);

        std::vector<float>& tops = layout.tops;
        const size_t base = layout.base;
        const float origin = tops[first - base];
        const float y0 = ImGui::GetCursorPosY();
        const float x0 = ImGui::GetCursorPosX();
        // The whole list's bottom, so the scroll bar knows it.
        const auto list_end = [&] {
            return y0 + tops.back() - origin - (log.size() > first ? style.ItemSpacing.y : 0.0f);
        };
        // Following, the newest line sits whole at the bottom now, not a frame later
        // (at 64x new lines come every frame, and the last would always be cut).
        const auto bottom_scroll = [&](float content_bottom) {
            return std::max(0.0f, std::floor(content_bottom - y0) + 2.0f * window->WindowPadding.y -
                                      window->InnerRect.GetHeight());
        };
        if (follow) scroll_before_layout(window, bottom_scroll(list_end()));
        // What is in sight, in the list's own coordinates (from the top of line `first`).
        const float sight_top = window->Scroll.y - y0;
        const float sight_bottom = sight_top + ImGui::GetWindowHeight();
        // The first line whose bottom reaches into sight.
        const auto below = std::upper_bound(tops.begin() + static_cast<std::ptrdiff_t>(first - base) + 1, tops.end(),
                                            origin + sight_top);
        for (size_t i = base + static_cast<size_t>(below - tops.begin()) - 1;
             i < log.size() && tops[i - base] - origin < sight_bottom; ++i) {
            const float y = y0 + tops[i - base] - origin;
            ImGui::SetCursorPosY(y);
            ImGui::TextDisabled("%s", time_stamp(log[i].tick).c_str());
            ImGui::SameLine(x0 + text_x);
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(log[i].text.c_str());
            ImGui::PopTextWrapPos();
            // A line that wrapped otherwise than it was measured moves the lines below it.
            const float shift = (ImGui::GetCursorPosY() - y) - (tops[i + 1 - base] - tops[i - base]);
            if (std::fabs(shift) >= 0.5f * font_size)
                for (size_t k = i + 1 - base; k < tops.size(); ++k) tops[k] += shift;
        }
        ImGui::SetCursorPosY(list_end());
        ImGui::Dummy(ImVec2(0.0f, 0.0f));
        layout.following = follow;
        layout.scroll_left = window->Scroll.y;
    }
    ImGui::EndChild();
}
void chronicle_panel(const World& world, PanelDeck& deck, size_t k, ChronicleLayout& layout, size_t first) {
    if (!deck.begin(k, "Chronicle")) return;
    chronicle_list(layout, world.log, first);
    deck.end(k);
}

} // namespace vh::client
