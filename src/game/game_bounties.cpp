// Paying out a settled bounty.

#include <algorithm>
#include <string>

#include "game/game.h"

namespace vh {

// Pays each known payee both parts of a share, then closes the bounty's account and writes one
// chronicle line. Call it once per settled bounty, with the status already changed, because it
// takes the whole reward out of escrow and reads the status for morale.
void Game::settle_bounty(const std::vector<Payout>& payouts, const Bounty& bounty, std::string_view word) {
    int64_t paid = 0;
    std::string list;
    for (const Payout& payout : payouts) {
        Hero* hero = world_.find_hero(payout.hero);
        if (!hero) continue;  // an unknown payee's share goes back with the rest
        const int64_t share = payout.even_share + payout.damage_share;
        hero->gold += share;
        hero->bounty_gold += share;
        ++hero->bounties;
        paid += share;
        if (!list.empty()) list += ", ";
        list += hero->name + " " + std::to_string(share);
    }

    Kingdom& k = world_.kingdom;
    k.escrow -= bounty.reward;
    // With 25 paid of a 100 gold reward, escrow drops by 100 and 75 return to the treasury.
    k.treasury += bounty.reward - paid;
    if (!payouts.empty() && bounty.status == BountyStatus::completed)
        k.morale = std::clamp(k.morale + world_.rules.morale_per_bounty, 0, 100);

    std::string outcome;
    if (!list.empty()) {
        outcome = "paid " + list;
        if (paid < bounty.reward) outcome += "; " + std::to_string(bounty.reward - paid) + " returned";
    } else {
        outcome = "nobody took part; " + std::to_string(bounty.reward) + " gold returned";
    }
    log("Bounty '" + bounty.title + "' " + std::string(word) + ": " + outcome + ".");
}

}  // namespace vh
