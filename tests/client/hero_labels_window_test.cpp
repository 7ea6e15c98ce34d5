// The hero view's world labels in a busy scene, drawn by a real hero view:
// guards on their lair with prowlers about, a party walking on one spot and
// heroes idling at the palace never print over one another, and the death
// banner lies on its own backing above them.

#include "client/hero_fixture.h"

#include <cmath>
#include <algorithm>
#include <vector>

#include "client/drawn_text.h"
#include "client/hero/labels.h"
#include "client/scaled_text.h"
#include "client/hero/hero_panels.h"

namespace vh::client::testing {
namespace {

constexpr ImU32 SiteColour = IM_COL32(235, 215, 205, 255);
constexpr ImU32 TargetColour = IM_COL32(255, 215, 80, 255);
constexpr ImU32 HeroColour = IM_COL32(200, 225, 255, 255);
constexpr ImU32 BarFrame = IM_COL32(0, 0, 0, 190);
constexpr ImU32 BarFill = IM_COL32(220, 70, 60, 255);

class BusyLabels : public HeroViewTest {
protected:
    void SetUp() override {
        HeroViewTest::SetUp();
        if (HasFatalFailure())
            return;
        World& w = link.game;
        // Straight ahead of the camera (north at yaw 0): a lair with two guard
        // groups on it and prowlers beside it.
        w.sites.push_back(make_site(2, SiteKind::lair, "Troll bridge", Point{0, 14000}, 3));
        for (int32_t id : {3, 4}) {
            Site guard = make_site(id, SiteKind::group, "Troll bridge guards", Point{0, 14000}, 2);
            guard.role = GroupRole::guard;
            w.sites.push_back(guard);
        }
        Site prowlers = make_site(5, SiteKind::group, "Troll bridge prowlers", Point{900, 14600}, 2);
        prowlers.role = GroupRole::prowler;
        w.sites.push_back(prowlers);
        // A party walking on one spot, and heroes idling at the palace.
        int32_t id = 2;
        for (const char* name : {"Aldric", "Brenna", "Cedric"}) {
            Hero h = make_hero(id++, name, Point{2500, 8000});
            h.state = HeroState::travelling;
            w.heroes.push_back(h);
        }
        for (const char* name : {"Dagny", "Eamon", "Fenna", "Gisli"})
            w.heroes.push_back(make_hero(id++, name, Point{0, 300}));
    }

    std::vector<DrawnText> labels_frame() {
        // Labels keep off the panels of the frame before: let new fonts settle them first.
        hud_frame();
        settled_hud();
        return drawn_texts(ImGui::GetDrawData());
    }
};

TEST_F(BusyLabels, NoTwoLabelsPrintOverOneAnother) {
    make_view(scratch_dir("absent"));
    for (const float yaw : {0.0f, 0.25f, -0.3f}) {
        SCOPED_TRACE(yaw);
        view->yaw = yaw;
        const std::vector<DrawnText> drawn = labels_frame();
        const DrawnText* lair = nullptr;
        int guards = 0, party = 0;
        for (const DrawnText& t : drawn) {
            if (t.colour != SiteColour && t.colour != HeroColour)
                continue;
            if (t.text == "Trollbridge")
                lair = &t;
            guards += t.text == "Trollbridgeguards";
            party += t.text == "Aldric" || t.text == "Brenna" || t.text == "Cedric";
        }
        ASSERT_NE(lair, nullptr);
        EXPECT_EQ(overprinted(drawn, lair->list, {SiteColour, TargetColour, HeroColour}), "");
        EXPECT_GE(guards, 1);
        EXPECT_GE(party, 2);
    }
}

TEST_F(BusyLabels, TheDeathBannerLiesOnABackingAboveTheLabels) {
    Hero& me = link.game.heroes[0];
    me.state = HeroState::dead;
    me.respawn_at = 400;
    make_view(scratch_dir("absent"));
    const std::vector<DrawnText> drawn = labels_frame();
    const DrawnText* fallen = find_exact(drawn, "You have fallen");
    const DrawnText* countdown = find_exact(drawn, "Back on your feet at the palace in 21 s");
    ASSERT_TRUE(fallen && countdown);

    // On the background list: every label, then the backing, then the banner.
    const ImVector<ImDrawVert>& v = ImGui::GetBackgroundDrawList()->VtxBuffer;
    int last_label = -1, first_banner = -1, backing_first = -1, backing_last = -1;
    ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
    for (int i = 0; i < v.Size; ++i) {
        const ImU32 c = v[i].col;
        if (c == SiteColour || c == HeroColour || c == BarFrame || c == BarFill)
            last_label = i;
        if (c == IM_COL32(240, 100, 90, 255) && first_banner < 0)
            first_banner = i;
        if (c == IM_COL32(20, 14, 9, 205)) {
            if (backing_first < 0)
                backing_first = i;
            backing_last = i;
            lo = ImVec2(std::min(lo.x, v[i].pos.x), std::min(lo.y, v[i].pos.y));
            hi = ImVec2(std::max(hi.x, v[i].pos.x), std::max(hi.y, v[i].pos.y));
        }
    }
    ASSERT_GE(last_label, 0) << "the scene shows labels";
    ASSERT_GE(backing_first, 0) << "no backing";
    EXPECT_GT(backing_first, last_label);
    EXPECT_LT(backing_last, first_banner);
    for (const DrawnText* t : {fallen, countdown}) {
        EXPECT_LE(lo.x, t->min.x);
        EXPECT_LE(lo.y, t->min.y);
        EXPECT_GE(hi.x, t->max.x);
        EXPECT_GE(hi.y, t->max.y);
    }
}

// The own hero dead among the busy scene, seen from heights that bring the
// lair, its guards and the party across the banner's band: every label the
// frame draws keeps off the banner's backing, none lies half hidden under it.
TEST_F(BusyLabels, LabelsKeepOffTheDeathBanner) {
    Hero& me = link.game.heroes[0];
    me.state = HeroState::dead;
    me.respawn_at = 400;
    make_view(scratch_dir("absent"));
    int near_banner = 0;
    for (const float pitch : {0.1f, 0.2f, 0.3f, 0.45f, 0.6f}) {
        SCOPED_TRACE(pitch);
        view->pitch = pitch;
        const std::vector<DrawnText> drawn = labels_frame();
        const DrawnText* fallen = find_exact(drawn, "You have fallen");
        ASSERT_NE(fallen, nullptr);
        const DeathBanner banner = death_banner(width, height, respawn_line(link.game, link.game.heroes[0]));
        const ImRect backing(banner.min.x, banner.min.y, banner.max.x, banner.max.y);
        for (const DrawnText& t : drawn) {
            if (t.colour != SiteColour && t.colour != TargetColour && t.colour != HeroColour)
                continue;
            near_banner += t.min.x < backing.Max.x && backing.Min.x < t.max.x &&
                           std::fabs((t.min.y + t.max.y) / 2 - backing.GetCenter().y) < 150.0f;
            EXPECT_FALSE(backing.Overlaps(ImRect(t.min, t.max))) << t.spaced << " lies under the banner";
        }
        // Nor does a health bar.
        const ImVector<ImDrawVert>& v = ImGui::GetBackgroundDrawList()->VtxBuffer;
        for (int i = 0; i < v.Size; ++i) {
            if (v[i].col == BarFill) {
                EXPECT_FALSE(backing.Contains(v[i].pos)) << "a bar at " << v[i].pos.x << ", " << v[i].pos.y;
            }
        }
    }
    EXPECT_GT(near_banner, 3) << "the scene brings labels up to the banner";
}

// Sites strewn over the whole view, so labels fall everywhere on the screen,
// the party on one spot and heroes idling round the own hero among them, on
// the screens players have at their text sizes, seen from several heights and
// sides: every label is whole on the screen, clear of the panels, of the
// health bars and of every hero's figure but the one it names (none sits on
// the own hero); no two come nearer than the gap (touching names read as
// one); and each stands right above what it names.
TEST_F(BusyLabels, LabelsStandByWhatTheyNameWholeAndInSight) {
    World& w = link.game;
    int32_t id = 10;
    for (int x = -40; x <= 40; x += 8)
        for (int y = 6; y <= 46; y += 8) {
            Site group = make_site(id, SiteKind::group, "Raiders " + std::to_string(id), Point{x * 1000, y * 1000}, 1);
            ++id;
            w.sites.push_back(group);
        }
    // Heroes just beyond the own hero, where their names would fall on it.
    int32_t hero_id = 20;
    for (const Point at : {Point{0, 3500}, Point{700, 5000}, Point{-900, 6500}})
        w.heroes.push_back(make_hero(hero_id++, "Corwin " + std::to_string(hero_id), at));
    w.heroes[0].pos = Point{0, -6000};  // the own hero, away from the palace's spread
    make_view(scratch_dir("absent"));
    const std::vector<const char*> panels = {"##hero", "##objective", "##controls", "##bounties", "##chronicle"};
    struct Screen {
        float width, height, scale;
    };
    const Screen screens[] = {
        {1600, 900, 1.0f},  // 1920x1080 at 100 %
        {1126, 633, 0.85f}, // 1280x720
        {1689, 950, 1.5f},  // 1920x1080 at 150 %
        {2252, 1267, 2.0f}, // 2560x1440 at 200 %
    };
    int drawn_labels = 0;
    // Each screen with each set of faces.
    struct Run {
        FaceSet faces;
        Screen screen;
    };
    std::vector<Run> runs;
    for (const FaceSet& faces : face_sets())
        for (const Screen& screen : screens) runs.push_back({faces, screen});
    for (const auto& [faces, screen] : runs) {
        SCOPED_TRACE(faces.name);
        scaled_text(faces, ImVec2(screen.width, screen.height), screen.scale);
        const float gap = LabelGap * screen.scale;
        for (const float pitch : {0.1f, 0.3f, 0.6f}) {
            for (const float yaw : {0.0f, 0.5f, 2.8f}) {
                SCOPED_TRACE(std::to_string(int(screen.width)) + "x" + std::to_string(int(screen.height)) + " at " +
                             std::to_string(screen.scale) + ", pitch " + std::to_string(pitch) + ", yaw " +
                             std::to_string(yaw));
                view->pitch = pitch;
                view->yaw = yaw;
                const std::vector<DrawnText> drawn = labels_frame();
                const glm::mat4 vp = view->view_projection();
                std::vector<const DrawnText*> labels;
                for (const DrawnText& t : drawn)
                    if (t.colour == SiteColour || t.colour == TargetColour || t.colour == HeroColour)
                        labels.push_back(&t);
                drawn_labels += static_cast<int>(labels.size());
                // The bars' frames, one quad each.
                std::vector<ImRect> bars;
                const ImVector<ImDrawVert>& v = ImGui::GetBackgroundDrawList()->VtxBuffer;
                for (int i = 0; i + 3 < v.Size; ++i) {
                    if (v[i].col != BarFrame) continue;
                    bars.emplace_back(v[i].pos, v[i + 2].pos);
                    i += 3;
                }
                struct Figure {
                    std::string name;
                    ImRect rect;
                };
                std::vector<Figure> figures;
                for (const Hero& hero : w.heroes)
                    if (const std::optional<LabelBox> f = figure_box(vp, view->hero_position(hero), screen.width, screen.height))
                        figures.push_back({without_spaces(hero.name), ImRect(f->min.x, f->min.y, f->max.x, f->max.y)});
                for (size_t i = 0; i < labels.size(); ++i) {
                    const DrawnText& label = *labels[i];
                    const ImRect a(label.min, label.max);
                    EXPECT_TRUE(ImRect(0, 0, screen.width, screen.height).Contains(a)) << label.spaced << " is cut";
                    for (const char* id : panels) {
                        const ImGuiWindow* panel = ImGui::FindWindowByName(id);
                        ASSERT_TRUE(panel && panel->Active);
                        const ImRect r(panel->Pos, ImVec2(panel->Pos.x + panel->Size.x, panel->Pos.y + panel->Size.y));
                        EXPECT_FALSE(r.Overlaps(a)) << label.spaced << " lies under " << id;
                    }
                    for (const ImRect& bar : bars)
                        EXPECT_FALSE(bar.Overlaps(a)) << label.spaced << " lies over a bar";
                    for (const Figure& figure : figures)
                        EXPECT_TRUE(figure.name == label.text || !figure.rect.Overlaps(a))
                            << label.spaced << " sits on " << figure.name;
                    for (size_t j = i + 1; j < labels.size(); ++j) {
                        ImRect b(labels[j]->min, labels[j]->max);
                        b.Expand(gap - 0.5f);
                        EXPECT_FALSE(b.Overlaps(a)) << label.spaced << " touches " << labels[j]->spaced;
                    }
                    // What it names stands right below it: under its middle, at most a pile's height down.
                    const auto below = [&](glm::vec3 anchor_at) {
                        const std::optional<glm::vec2> at = label_anchor(vp, anchor_at, screen.width, screen.height);
                        const float width = label.max.x - label.min.x;
                        // A pile grows by five rows at most: a label's row is its line, its bar and the gap.
                        const float row = fonts().regular->FontSize + 11.0f * screen.scale + 1.0f + gap;
                        const float pile = 5.0f * row + 9.0f * screen.scale + 1.0f;
                        return at && std::fabs((label.min.x + label.max.x) / 2 - at->x) <= LabelSlide * width + 2.0f &&
                               label.max.y <= at->y && label.max.y >= at->y - pile;
                    };
                    bool stands_by = false;
                    for (const Site& site : w.sites)
                        if (label.text.rfind(without_spaces(site.name), 0) == 0)
                            if (const std::optional<SiteLabel> l = site_label(site, false, scene_point(w.heroes[0].pos)))
                                stands_by |= below(l->position);
                    for (const Hero& hero : w.heroes)
                        if (label.text == without_spaces(hero.name))
                            stands_by |= below(view->hero_position(hero) + glm::vec3(0.0f, 2.0f, 0.0f));
                    EXPECT_TRUE(stands_by) << label.spaced << " names nothing there";
                }
            }
        }
    }
    unscaled_text();
    EXPECT_GT(drawn_labels, 150) << "the scene shows labels";
}

}  // namespace
}  // namespace vh::client::testing
