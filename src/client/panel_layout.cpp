#include "client/panel_layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include <imgui_internal.h>

namespace vh::client {

namespace {

// Rounding of window places must not turn panels laid edge to edge into a clash.
constexpr float Slack = 0.01f;

// A panel beside others in a row too wide for the screen narrows to no less
// than this share of its width (nor below the rows it cannot break).
constexpr float NarrowestShare = 0.75f;

ScreenRect rect_at(ImVec2 min, ImVec2 size) { return ScreenRect{min, ImVec2(min.x + size.x, min.y + size.y)}; }

ImVec2 size_of(const ScreenRect& r) { return ImVec2(r.max.x - r.min.x, r.max.y - r.min.y); }

// The top-left corner of a box of `size` kept at its anchor.
ImVec2 rest_corner(PanelAnchor anchor, ImVec2 size, ImVec2 screen, float m) {
    switch (anchor) {
    case PanelAnchor::top_left: return ImVec2(m, m);
    case PanelAnchor::top_centre: return ImVec2((screen.x - size.x) / 2.0f, m);
    case PanelAnchor::top_right: return ImVec2(screen.x - m - size.x, m);
    case PanelAnchor::bottom_left: return ImVec2(m, screen.y - m - size.y);
    case PanelAnchor::bottom_right: return ImVec2(screen.x - m - size.x, screen.y - m - size.y);
    }
    return ImVec2(m, m);
}

bool on_top(PanelAnchor a) {
    return a == PanelAnchor::top_left || a == PanelAnchor::top_centre || a == PanelAnchor::top_right;
}

// The side a corner panel shares with the one above or below it.
int side(PanelAnchor a) {
    if (a == PanelAnchor::top_left || a == PanelAnchor::bottom_left) return 0;
    if (a == PanelAnchor::top_right || a == PanelAnchor::bottom_right) return 1;
    return -1;
}

} // namespace

bool apart(const ScreenRect& a, const ScreenRect& b, float gap) {
    return a.max.x + gap <= b.min.x + Slack || b.max.x + gap <= a.min.x + Slack || a.max.y + gap <= b.min.y + Slack ||
           b.max.y + gap <= a.min.y + Slack;
}

bool free_place(ImVec2 size, ImVec2 at, const std::vector<ScreenRect>& taken, ImVec2 screen, float margin,
                ImVec2& place) {
    // The best place touches the screen's edge or another rectangle, or is the one asked for.
    std::vector<float> xs{at.x, margin, screen.x - margin - size.x};
    std::vector<float> ys{at.y, margin, screen.y - margin - size.y};
    for (const ScreenRect& r : taken) {
        xs.push_back(r.max.x + margin);
        xs.push_back(r.min.x - margin - size.x);
        ys.push_back(r.max.y + margin);
        ys.push_back(r.min.y - margin - size.y);
    }
    bool found = false;
    float best = FLT_MAX;
    for (const float x : xs) {
        if (x < margin - Slack || x + size.x > screen.x - margin + Slack) continue;
        for (const float y : ys) {
            if (y < margin - Slack || y + size.y > screen.y - margin + Slack) continue;
            const ScreenRect box = rect_at(ImVec2(x, y), size);
            if (!std::all_of(taken.begin(), taken.end(), [&](const ScreenRect& r) { return apart(box, r, margin); }))
                continue;
            const float d = (x - at.x) * (x - at.x) + (y - at.y) * (y - at.y);
            if (d < best) {
                best = d;
                place = ImVec2(x, y);
                found = true;
            }
        }
    }
    return found;
}

std::vector<PanelPlace> arrange_panels(const std::vector<PanelAsk>& asks, size_t in_use, ImVec2 screen, float margin,
                                       const std::vector<KeepClear>& keep, std::vector<ImVec2>* kept) {
    const size_t n = asks.size();
    std::vector<PanelPlace> places(n);
    if (kept) {
        kept->clear();
        for (const KeepClear& box : keep) kept->push_back(box.at);
    }
    if (n == 0) return places;
    if (in_use >= n) in_use = 0;
    const float m = margin;
    const float tallest = std::max(screen.y - 2.0f * m, 0.0f);
    const float widest = std::max(screen.x - 2.0f * m, 0.0f);
    std::vector<bool> folded(n, false);
    float in_use_cap = tallest;

    for (size_t round = 0; round < 4 * n + 64; ++round) {
        // Widths: a row of open panels too wide for the screen narrows the ones not
        // in use, all by the same share of what they may give, as little as it takes.
        std::vector<float> w(n, 0.0f);
        for (size_t i = 0; i < n; ++i) w[i] = std::min(asks[i].size.x, widest);
        for (const bool top : {true, false}) {
            float fixed = m;
            float give = 0.0f;
            for (size_t i = 0; i < n; ++i) {
                if (folded[i] || on_top(asks[i].anchor) != top) continue;
                const float least_w = i == in_use ? w[i] : std::clamp(asks[i].least_width, 0.0f, w[i]);
                fixed += least_w + m;
                give += w[i] - least_w;
            }
            if (fixed + give <= screen.x + Slack) continue;
            const float share = give > 0.0f ? std::clamp((screen.x - fixed) / give, 0.0f, 1.0f) : 0.0f;
            for (size_t i = 0; i < n; ++i) {
                if (folded[i] || on_top(asks[i].anchor) != top || i == in_use) continue;
                const float least_w = std::clamp(asks[i].least_width, 0.0f, w[i]);
                w[i] = std::floor(least_w + share * (w[i] - least_w));
            }
        }

        // Heights: the whole panel where the screen holds it.
        std::vector<float> h(n, 0.0f);
        for (size_t i = 0; i < n; ++i) h[i] = std::min(asks[i].size.y, i == in_use ? in_use_cap : tallest);
        const auto least = [&](size_t i) { return i == in_use ? h[i] : std::min(h[i], asks[i].least); };
        // Two panels on one side share its height: the less important one (never the
        // one in use) scrolls first, then the other.
        for (int s = 0; s < 2; ++s) {
            size_t top = n, bottom = n;
            for (size_t i = 0; i < n; ++i) {
                if (folded[i] || side(asks[i].anchor) != s) continue;
                (on_top(asks[i].anchor) ? top : bottom) = i;
            }
            if (top == n || bottom == n) continue;
            const float room = screen.y - 3.0f * m;
            if (h[top] + h[bottom] <= room) continue;
            const bool top_first = bottom == in_use || (top != in_use && top > bottom);
            const size_t first = top_first ? top : bottom;
            const size_t second = top_first ? bottom : top;
            h[first] = std::max(least(first), room - h[second]);
            if (h[first] + h[second] > room) h[second] = std::max(least(second), room - h[first]);
        }
        for (size_t i = 0; i < n; ++i) {
            if (folded[i]) continue;
            const ImVec2 size(w[i], std::max(h[i], 0.0f));
            ImVec2 corner = rest_corner(asks[i].anchor, size, screen, m);
            if (asks[i].anchor == PanelAnchor::top_centre) {
                // Centred where it fits between its neighbours, else as near the centre as the gap allows.
                float from = m;
                float to = screen.x - m;
                for (size_t j = 0; j < n; ++j) {
                    if (folded[j]) continue;
                    if (asks[j].anchor == PanelAnchor::top_left) from = std::max(from, m + w[j] + m);
                    if (asks[j].anchor == PanelAnchor::top_right) to = std::min(to, screen.x - m - w[j] - m);
                }
                if (to - from >= size.x - Slack) corner.x = std::clamp(corner.x, from, to - size.x);
            }
            places[i].rect = rect_at(corner, size);
            places[i].form = size.y < asks[i].size.y - Slack ? PanelForm::shortened : PanelForm::whole;
        }

        // Two open panels too close: the less important of them folds, never the one in use.
        size_t victim = n;
        for (size_t i = 0; i < n && victim == n; ++i) {
            for (size_t j = i + 1; j < n && victim == n; ++j) {
                if (folded[i] || folded[j] || apart(places[i].rect, places[j].rect, m)) continue;
                victim = j == in_use ? i : j;
            }
        }
        if (victim < n) {
            folded[victim] = true;
            continue;
        }

        // The boxes to keep clear first, each where it asks or at the free place
        // nearest to that; then the title bars, which can narrow, each nearest its
        // own corner, around them.
        std::vector<ScreenRect> taken;
        for (size_t i = 0; i < n; ++i)
            if (!folded[i]) taken.push_back(places[i].rect);
        bool room_for_all = true;
        float bar_height = 0.0f;
        std::vector<ScreenRect> boxes;
        for (size_t i = 0; i < keep.size(); ++i) {
            const KeepClear& box = keep[i];
            if (box.size.x <= 0.0f || box.size.y <= 0.0f) continue;
            ImVec2 at = box.at;
            const ScreenRect rest = rect_at(box.at, box.size);
            const bool free_at_rest =
                std::all_of(taken.begin(), taken.end(), [&](const ScreenRect& r) { return apart(rest, r, m); });
            if (free_at_rest || free_place(box.size, box.at, taken, screen, m, at)) {
                boxes.push_back(rect_at(at, box.size));
            } else {
                room_for_all = false;
                bar_height = std::max(bar_height, box.size.y);
            }
            if (kept) (*kept)[i] = at;
        }
        taken.insert(taken.end(), boxes.begin(), boxes.end());
        for (size_t i = 0; i < n; ++i) {
            if (!folded[i]) continue;
            // Where its whole words find no room, a narrower bar with fewer of them may.
            ImVec2 size(std::min(asks[i].bar.x, widest), asks[i].bar.y);
            ImVec2 at = rest_corner(asks[i].anchor, size, screen, m);
            bool placed = false;
            for (;;) {
                placed = free_place(size, rest_corner(asks[i].anchor, size, screen, m), taken, screen, m, at);
                const float narrower = std::max(size.x * 0.85f, asks[i].bar_least);
                if (placed || narrower >= size.x - 1.0f) break;
                size.x = narrower;
            }
            if (!placed) {
                size.x = std::min(asks[i].bar.x, widest);
                at = rest_corner(asks[i].anchor, size, screen, m);
                room_for_all = false;
            }
            places[i] = PanelPlace{PanelForm::bar, rect_at(at, size)};
            taken.push_back(places[i].rect);
            bar_height = std::max(bar_height, size.y);
        }
        if (room_for_all) return places;

        // No room for them: the least important open panel folds too, and once
        // only the one in use is open, it gives up height a row at a time.
        size_t last = n;
        for (size_t i = 0; i < n; ++i)
            if (!folded[i] && i != in_use) last = i;
        if (last < n) {
            folded[last] = true;
            continue;
        }
        const float floor = std::max(std::min(asks[in_use].least, 0.5f * asks[in_use].size.y), bar_height);
        if (h[in_use] <= floor + Slack) return places;  // a screen too small for anything more
        in_use_cap = std::max(floor, h[in_use] - (bar_height + m));
    }
    return places;
}

PanelDeck::PanelDeck(std::vector<PanelSpec> specs, size_t in_use)
    : specs_(std::move(specs)), whole_(specs_.size(), 0.0f), scrolled_(specs_.size(), false),
      room_(specs_.size(), 0.0f), given_(specs_.size(), 0.0f), titles_(specs_.size()), present_(specs_.size(), true),
      notices_(specs_.size()), places_(specs_.size()), in_use_(in_use < specs_.size() ? in_use : 0) {}

void PanelDeck::use(size_t k) {
    if (k < specs_.size()) in_use_ = k;
}

void PanelDeck::set_present(size_t k, bool present) {
    if (k < specs_.size()) present_[k] = present;
}

void PanelDeck::set_notices(size_t k, std::vector<PanelNotice> notices) {
    if (k < specs_.size()) notices_[k] = std::move(notices);
}

void PanelDeck::arrange_once_a_frame() {
    if (frame_ != ImGui::GetFrameCount() || context_ != ImGui::GetCurrentContext()) arrange();
}

const PanelPlace& PanelDeck::place(size_t k) {
    arrange_once_a_frame();
    return places_[k];
}

bool PanelDeck::notices_on_top(size_t k) {
    return k < specs_.size() && place(k).form == PanelForm::shortened && !notices_[k].empty();
}

ImVec2 PanelDeck::kept(size_t i) {
    arrange_once_a_frame();
    return i < kept_.size() ? kept_[i] : ImVec2(0.0f, 0.0f);
}

void PanelDeck::arrange() {
    frame_ = ImGui::GetFrameCount();
    context_ = ImGui::GetCurrentContext();
    const float s = ui_scale();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImFont* heading = fonts().heading ? fonts().heading : ImGui::GetFont();
    std::vector<PanelAsk> asks;
    std::vector<size_t> which;
    size_t use_at = 0;
    for (size_t k = 0; k < specs_.size(); ++k) {
        if (!present_[k]) continue;
        const PanelSpec& spec = specs_[k];
        PanelAsk ask;
        ask.anchor = spec.anchor;
        // Not yet seen whole: as tall as it may be short, and measured once shown.
        const float unseen = std::min(spec.least, 120.0f);
        // As wide as its rows take in these fonts, at least; narrowed beside others,
        // never below the rows it cannot break. A pixel to spare: a row as wide as
        // its room wraps.
        const auto room_for = [&](float (*width)()) {
            return width ? std::ceil(width() + 2.0f * style.WindowPadding.x + 2.0f) : 0.0f;
        };
        const float lines = room_for(spec.line_width);
        // Measured heights are whole pixels: kept in units of the scale, they come
        // back a hair short, and a window that much too short shows a scroll bar.
        const float tall = spec.height > 0.0f ? spec.height * s
                           : whole_[k] > 0.0f ? std::round(whole_[k] * s)
                                              : unseen * s;
        ask.size = ImVec2(std::max(spec.width * s, lines), tall);
        ask.least = spec.least * s;
        ask.least_width = std::max(std::floor(spec.width * s * NarrowestShare), room_for(spec.least_line_width));
        const std::string& title = titles_[k].empty() ? std::string(spec.folded) : titles_[k];
        const float text = heading->CalcTextSizeA(heading->FontSize, FLT_MAX, 0.0f, title.c_str()).x;
        const float arrow = heading->FontSize * 0.6f + style.ItemInnerSpacing.x;
        // A pixel to spare, or rounding could cut the last letter.
        ask.bar = ImVec2(std::min(std::ceil(text + arrow + 2.0f * style.WindowPadding.x + 2.0f), ask.size.x),
                         std::ceil(heading->FontSize + style.WindowPadding.y));
        // Room for a letter or two and "..." beside the arrow.
        const float dots = heading->CalcTextSizeA(heading->FontSize, FLT_MAX, 0.0f, "W...").x;
        ask.bar_least = std::min(ask.bar.x, std::ceil(dots + arrow + 2.0f * style.WindowPadding.x));
        if (k == in_use_) use_at = asks.size();
        asks.push_back(ask);
        which.push_back(k);
    }
    const std::vector<PanelPlace> placed =
        arrange_panels(asks, use_at, ImGui::GetIO().DisplaySize, panel_margin(), keep_, &kept_);
    for (size_t i = 0; i < which.size(); ++i) places_[which[i]] = placed[i];
}

bool PanelDeck::begin(size_t k, std::string_view title) {
    const PanelPlace& p = place(k);
    titles_[k].assign(title.data(), title.size());
    if (p.form == PanelForm::bar) {
        draw_bar(k, title.empty() ? std::string_view(specs_[k].folded) : title);
        return false;
    }
    const PanelSpec& spec = specs_[k];
    const ImVec2 size = size_of(p.rect);
    ImVec2 pivot(0.0f, 0.0f);
    switch (spec.anchor) {
    case PanelAnchor::top_left: pivot = ImVec2(0.0f, 0.0f); break;
    case PanelAnchor::top_centre: pivot = ImVec2(0.5f, 0.0f); break;
    case PanelAnchor::top_right: pivot = ImVec2(1.0f, 0.0f); break;
    case PanelAnchor::bottom_left: pivot = ImVec2(0.0f, 1.0f); break;
    case PanelAnchor::bottom_right: pivot = ImVec2(1.0f, 1.0f); break;
    }
    const ImVec2 at(p.rect.min.x + size.x * pivot.x, p.rect.min.y + size.y * pivot.y);
    if (spec.height > 0.0f) {
        begin_panel(spec.id, title, at, pivot, size.x, size.y, 0.0f);
    } else {
        // Measured beside a scroll bar, a panel reads taller than it is: given more
        // room than then, it is laid out once without one, to learn its true height
        // (and keeps the scroll bar off where that fits).
        const bool probe = scrolled_[k] && size.y > room_[k] + 0.5f;
        given_[k] = size.y;
        begin_panel(spec.id, title, at, pivot, size.x, 0.0f, std::max(size.y, 1.0f),
                    probe ? ImGuiWindowFlags_NoScrollbar : 0);
    }
    // The panel in use says what the folded ones must not hide, and a panel cut
    // short says its own first, where no scrolling hides them.
    ImGui::PushTextWrapPos(0.0f);
    for (size_t j = 0; j < specs_.size(); ++j) {
        const bool folded = j != k && k == in_use_ && present_[j] && places_[j].form == PanelForm::bar;
        if (!folded && !(j == k && notices_on_top(k))) continue;
        for (const PanelNotice& notice : notices_[j]) ImGui::TextColored(notice.colour, "%s", notice.text.c_str());
    }
    ImGui::PopTextWrapPos();
    // A click anywhere in it, its child regions included, turns the player to it.
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
        (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)))
        in_use_ = k;
    return true;
}

void PanelDeck::end(size_t k) {
    if (specs_[k].height <= 0.0f) {
        // What the window would take to show all of it, as Dear ImGui sizes it to
        // fit, and a pixel to spare: it may fit a window a pixel short, which then
        // shows a scroll bar, which narrows the text, which then takes more rows.
        const ImGuiWindow* w = ImGui::GetCurrentWindow();
        const float contents =
            std::floor(std::max(w->DC.CursorMaxPos.y, w->DC.IdealMaxPos.y) - w->DC.CursorStartPos.y);
        whole_[k] = (std::ceil(contents + 2.0f * w->WindowPadding.y) + 1.0f) / ui_scale();
        scrolled_[k] = w->ScrollbarY;
        room_[k] = given_[k];
    }
    end_panel();
}

void PanelDeck::draw_bar(size_t k, std::string_view title) {
    const ScreenRect& r = places_[k].rect;
    const ImVec2 size = size_of(r);
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowPos(r.min, ImGuiCond_Always);
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, style.WindowPadding.y * 0.5f));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                       ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                       ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    ImGui::Begin(specs_[k].id, nullptr, flags);
    ImGui::PopStyleVar();

    ImFont* heading = fonts().heading ? fonts().heading : ImGui::GetFont();
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // The whole bar is the button that opens the panel.
    if (ImGui::InvisibleButton("##open", ImVec2(std::max(room.x, 1.0f), std::max(room.y, 1.0f)))) in_use_ = k;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (ImGui::IsItemHovered())
        dl->AddRectFilled(ImGui::GetWindowPos(), r.max, ImGui::GetColorU32(with_alpha(colour::Gold, 0.12f)));
    const ImU32 gold = ImGui::GetColorU32(colour::Gold);
    const float a = heading->FontSize * 0.3f;
    const ImVec2 mid(corner.x + a, corner.y + heading->FontSize * 0.5f);
    dl->AddTriangleFilled(ImVec2(mid.x - a * 0.6f, mid.y - a), ImVec2(mid.x + a * 0.8f, mid.y),
                          ImVec2(mid.x - a * 0.6f, mid.y + a), gold);
    const float text_x = corner.x + heading->FontSize * 0.6f + style.ItemInnerSpacing.x;
    ImGui::PushFont(heading);
    const std::string shown = fitted_text(title, corner.x + room.x - text_x);
    ImGui::PopFont();
    dl->AddText(heading, heading->FontSize, ImVec2(text_x, corner.y), gold, shown.c_str());
    end_panel();
}

} // namespace vh::client
