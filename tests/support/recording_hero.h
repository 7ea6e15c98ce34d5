#pragma once
// Hero commands that only write down what was asked, for tests of what a view or a
// script asks of the game. Every command counts as done.
#include <cstdint>
#include <vector>

#include "game/commands.h"

namespace vh::test {

struct RecordingHero : HeroCommands {
    void set_input(const HeroInput& input) override { inputs.push_back(input); }
    bool sign_on(int32_t bounty) override {
        sign_ons.push_back(bounty);
        return true;
    }
    void leave_bounty() override { ++leaves; }
    bool buy_gear() override {
        ++purchases;
        return true;
    }

    std::vector<HeroInput> inputs;
    std::vector<int32_t> sign_ons;
    int leaves = 0;
    int purchases = 0;
};

}  // namespace vh::test
