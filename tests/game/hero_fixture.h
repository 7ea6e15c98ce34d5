#pragma once
// A game emptied down to what a hero test needs: hero 1 ("Aldric") alone at the
// palace with traits 50 and full health, no sites, no bounties, needs that do
// not grow unless a test sets their periods, and the tick on a second.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game_access.h"

namespace vh {

inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

class HeroTest : public ::testing::Test {
protected:
    HeroTest() : w(GameAccess::world(game)) {
        w.sites.clear();
        w.objective = 0;
        w.heroes.resize(1);
        w.heroes.reserve(16);
        Hero& h = w.heroes[0];
        h.traits = Traits{};
        h.pos = w.kingdom.palace;
        w.rules.hunger_seconds = 0;
        w.rules.fatigue_seconds = 0;
        w.rules.boredom_seconds = 0;
        w.tick = 1000;
        seen_ = w.log.size();
    }

    Hero& hero(int32_t id = 1) { return *w.find_hero(id); }

    // A computer-run hero like hero 1, with the next id.
    Hero& add_hero(Point pos, HeroState state = HeroState::idle) {
        Hero h = w.heroes[0];
        h.id = w.heroes.back().id + 1;
        h.name = "Hero" + std::to_string(h.id);
        h.pos = pos;
        h.state = state;
        h.bounty = 0;
        h.target = 0;
        h.player = false;
        w.heroes.push_back(h);
        return w.heroes.back();
    }

    int32_t add_site(SiteKind kind, std::string name, Point pos, int32_t hp, int32_t attack) {
        Site s;
        s.id = next_site_++;
        s.kind = kind;
        s.name = std::move(name);
        s.pos = pos;
        s.hp = s.max_hp = hp;
        s.attack = attack;
        s.discovered = true;
        s.area_attack = kind == SiteKind::beast;
        w.sites.push_back(s);
        return s.id;
    }
    // A fresh monster group: 60 hp, attack 5, loot 12.
    int32_t add_group(Point pos, std::string name = "Wolf pack") {
        const int32_t id = add_site(SiteKind::group, std::move(name), pos, 60, 5);
        site(id).loot = 12;
        return id;
    }
    Site& site(int32_t id) { return *w.find_site(id); }

    int32_t post(int32_t target, int64_t reward, bool objective = false) {
        return w.board.post(1, 0, target, "Slay " + site(target).name, reward, objective, w.tick);
    }

    void update(Hero& h, bool new_second) { GameAccess::update_hero(game, h, new_second); }

    // Chronicle lines written since the last call.
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (size_t i = seen_; i < w.log.size(); ++i) out.push_back(w.log[i].text);
        seen_ = w.log.size();
        return out;
    }

    Game game{Rules{}, 1};
    World& w;

private:
    int32_t next_site_ = 100;
    size_t seen_ = 0;
};

}  // namespace vh
