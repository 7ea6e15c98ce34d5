// A single peer flooding the server: token-less joins that would grow the world,
// more events than one update should take, commands that would swamp the chronicle,
// and a chronicle too long for one message.
#include <gtest/gtest.h>

#include <string>

#include "game/game_access.h"
#include "net/client_fixture.h"

namespace vh::net::test {
namespace {

using Flood = ServerTest;

// Drops the raw clients after the first `keep` and waits until the server has let them go:
// their connections lost, or closed on purpose as the game's client does.
void release(ServerTest& t, size_t keep, bool on_purpose = false) {
    if (on_purpose)
        for (size_t i = keep; i < t.clients_.size(); ++i) t.clients_[i]->disconnect(DeliberateLeave);
    EXPECT_TRUE(t.pump_until([&] { return !on_purpose || t.server().session_count() == keep; }));
    t.clients_.erase(t.clients_.begin() + static_cast<std::ptrdiff_t>(keep), t.clients_.end());
    EXPECT_TRUE(t.pump_until([&] { return t.server().session_count() == keep; }));
}

size_t player_heroes(const World& world) {
    size_t n = 0;
    for (const Hero& h : world.heroes) n += h.player;
    return n;
}

TEST_F(Flood, TokenlessJoinsPastTheHeroCapTakeOverHeroesWhosePlayersLeftSoTheWorldStopsGrowing) {
    start();
    TestClient& observer = join(HeroRole, "Watcher");
    const Welcome watcher = *observer.welcome();

    // Plain joins, wrong tokens and odd roles alike, 15 at a time.
    const int joins = 100;
    uint64_t broadcasts = 0;
    for (int done = 0; done < joins;) {
        std::vector<TestClient*> batch;
        for (int i = 0; i < 15 && done < joins; ++i, ++done) {
            TestClient& c = connect();
            c.send_hello(ProtocolVersion, done % 3 == 2 ? 7 : HeroRole, "Crowd", done % 3 == 1 ? 999 : 0);
            batch.push_back(&c);
        }
        ASSERT_TRUE(pump_until([&] {
            for (TestClient* c : batch)
                if (!c->welcome() && !c->refusal()) return false;
            return true;
        }));
        // Past the cap each takes over a hero whose player has left.
        for (TestClient* c : batch) {
            ASSERT_TRUE(c->welcome().has_value()) << c->refusal().value_or("");
            EXPECT_NE(c->welcome()->hero_id, watcher.hero_id);
        }
        ASSERT_TRUE(pump_until([&] { return server().session_count() == 1 + batch.size(); }));
        // The snapshots keep leaving through the crowd.
        advance(0.05);
        EXPECT_EQ(server().stats().snapshot_broadcasts, ++broadcasts);
        release(*this, 1, true);
    }
    // Snapshots are unreliable: a few more broadcasts make sure one arrives after the crowd.
    const size_t before = observer.count(MsgId::Snapshot);
    for (int i = 0; i < 20 && observer.count(MsgId::Snapshot) == before; ++i) {
        advance(0.05);
        pump_until([&] { return observer.count(MsgId::Snapshot) > before; }, 100);
    }
    ASSERT_GT(observer.count(MsgId::Snapshot), before);

    EXPECT_EQ(player_heroes(world()), MaxPlayerHeroes);
    const Snapshot last = observer.snapshots().back();
    EXPECT_EQ(last.heroes.size(), world().heroes.size());
    // 4 heroes of the kingdom and 64 players with short names, the sites, no bounties.
    for (auto it = observer.received.rbegin(); it != observer.received.rend(); ++it)
        if (it->id() == 0x42) {
            EXPECT_LT(it->bytes.size(), 16u * 1024);
            break;
        }

    // A full game still takes back its players by token.
    TestClient& back = join(HeroRole, "Watcher", watcher.token);
    ASSERT_TRUE(back.welcome().has_value());
    EXPECT_EQ(back.welcome()->hero_id, watcher.hero_id);
    EXPECT_EQ(player_heroes(world()), MaxPlayerHeroes);
}

TEST_F(Flood, OneAddressMakesAtMostTenHeroesAMinuteAndPastThatTakesOverOneLeftOrIsToldWhen) {
    ServerOptions options = quiet();
    options.loopback_exempt = false;
    start(options);
    std::vector<Welcome> made;
    for (int i = 0; i < NewHeroesPerAddressPerMinute; ++i) {
        TestClient& c = join(HeroRole, "Kin");
        ASSERT_TRUE(c.welcome().has_value()) << i;
        made.push_back(*c.welcome());
        release(*this, 0, i == 4);  // one leaves on purpose; the others' connections are lost
        advance(1);
    }
    // The eleventh gets the hero whose player left, under a token of its own.
    TestClient& over = join(HeroRole, "Kin");
    ASSERT_TRUE(over.welcome().has_value()) << over.refusal().value_or("");
    EXPECT_EQ(over.welcome()->hero_id, made[4].hero_id);
    EXPECT_NE(over.welcome()->token, made[4].token);
    release(*this, 0);
    // Every other player may still come back: the twelfth is told when the minute is up.
    EXPECT_EQ(join(HeroRole, "Kin").refusal(), "too many new heroes from this address; try again in 50 s");
    release(*this, 0);
    EXPECT_EQ(player_heroes(world()), static_cast<size_t>(NewHeroesPerAddressPerMinute));

    // A rejoin is not a new hero; once the minute is up new ones are made again.
    TestClient& back = join(HeroRole, "Kin", made.back().token);
    ASSERT_TRUE(back.welcome().has_value());
    EXPECT_EQ(back.welcome()->hero_id, made.back().hero_id);
    release(*this, 0);
    advance(49);
    EXPECT_EQ(join(HeroRole, "Kin").refusal(), "too many new heroes from this address; try again in 1 s");
    release(*this, 0);
    advance(1);
    EXPECT_TRUE(join(HeroRole, "Kin").welcome().has_value());
    EXPECT_EQ(player_heroes(world()), static_cast<size_t>(NewHeroesPerAddressPerMinute) + 1);
}

TEST_F(Flood, OneAddressMakesAtMostTwelveHeroesInAGameAndPastThatTakesOverOnesWhosePlayersCannotBeComingBack) {
    ServerOptions options = quiet();
    options.loopback_exempt = false;
    start(options);
    // One join every 6.1 s, under the rate a minute allows, each connection lost at once.
    std::vector<Welcome> made;
    for (int i = 0; i < NewHeroesPerAddressPerGame; ++i) {
        TestClient& c = join(HeroRole, "Kin", 0, "127.0.0.2");
        ASSERT_TRUE(c.welcome().has_value()) << i << ": " << c.refusal().value_or("");
        made.push_back(*c.welcome());
        release(*this, 0);
        advance(6.1);
    }
    // Later joins are told when the next player can no longer be on the way back, and then
    // take over the heroes left longest ago, in turn.
    for (size_t next = 0; next < 2; ++next) {
        const std::string refusal = join(HeroRole, "Kin", 0, "127.0.0.2").refusal().value_or("");
        EXPECT_EQ(refusal.rfind("too many new heroes from this address in this game; try again in ", 0), 0u) << refusal;
        release(*this, 0);
        const int64_t wait = seconds_in(refusal);
        ASSERT_GT(wait, 0);
        advance(static_cast<double>(wait));
        TestClient& c = join(HeroRole, "Kin", 0, "127.0.0.2");
        ASSERT_TRUE(c.welcome().has_value()) << c.refusal().value_or("");
        EXPECT_EQ(c.welcome()->hero_id, made[next].hero_id);
        release(*this, 0);
    }
    EXPECT_EQ(player_heroes(world()), static_cast<size_t>(NewHeroesPerAddressPerGame));
    // A hero nobody took over still rejoins by token, and other addresses still make heroes.
    TestClient& back = join(HeroRole, "Kin", made.back().token, "127.0.0.2");
    ASSERT_TRUE(back.welcome().has_value());
    EXPECT_EQ(back.welcome()->hero_id, made.back().hero_id);
    release(*this, 0);
    EXPECT_TRUE(join(HeroRole, "Other", 0, "127.0.0.3").welcome().has_value());
    EXPECT_EQ(player_heroes(world()), static_cast<size_t>(NewHeroesPerAddressPerGame) + 1);
}

TEST_F(Flood, OneUpdateHandlesABoundedNumberOfEventsSoEveryUpdateStillBroadcasts) {
    start();
    TestClient& observer = join(HeroRole, "Watcher");
    TestClient& flooder = join(HeroRole, "Flood");
    const int messages = 2000;
    for (int i = 0; i < messages; ++i) flooder.queue(encode_bare(MsgId::BuyGear));
    flooder.service();

    const uint64_t start_packets = server().stats().packets_received;
    uint64_t seen = start_packets;
    uint64_t broadcasts = server().stats().snapshot_broadcasts;
    bool bound_reached = false;
    for (int update = 0; update < 200 && seen < start_packets + messages; ++update) {
        advance(0.05);
        const uint64_t now = server().stats().packets_received;
        EXPECT_LE(now - seen, static_cast<uint64_t>(MaxEventsPerUpdate));
        bound_reached |= now - seen == static_cast<uint64_t>(MaxEventsPerUpdate);
        seen = now;
        EXPECT_EQ(server().stats().snapshot_broadcasts, ++broadcasts);
    }
    EXPECT_EQ(seen, start_packets + messages);
    EXPECT_TRUE(bound_reached);
    ASSERT_TRUE(pump_until([&] { return observer.count(MsgId::Snapshot) > 3; }));
}

size_t lines_with(const World& world, const std::string& text) {
    size_t n = 0;
    for (const LogEntry& e : world.log) n += e.text.find(text) != std::string::npos;
    return n;
}

TEST_F(Flood, SignOnSpamIsCutToTheCommandRateWhileAnHonestPaceLosesNothing) {
    start();
    TestClient& spammer = join(HeroRole, "Spam");
    TestClient& honest = join(HeroRole, "Fair");
    const int32_t bounty = server().game().post_bounty(0, world().objective, 100, true);
    ASSERT_GT(bounty, 0);

    // 2000 sign-ons, each followed by a leave, all at once.
    const int pairs = 2000;
    for (int i = 0; i < pairs; ++i) {
        spammer.queue(encode_argument(MsgId::SignOn, bounty));
        spammer.queue(encode_bare(MsgId::LeaveBounty));
    }
    spammer.service();
    const uint64_t expected = server().stats().packets_received + 2 * pairs;
    double seconds = 0;
    for (int i = 0; i < 400 && server().stats().packets_received < expected; ++i) {
        advance(0.05);
        seconds += 0.05;
    }
    ASSERT_GE(server().stats().packets_received, expected);
    const size_t spam_lines = lines_with(world(), "Spam signs on");
    EXPECT_GE(spam_lines, 1u);
    EXPECT_LE(static_cast<double>(spam_lines), (CommandBurst + CommandsPerSecond * seconds) / 2 + 1);

    // One command every 0.15 s: every sign-on writes its line.
    const int rounds = 30;
    for (int i = 0; i < rounds; ++i) {
        const uint64_t before = server().stats().packets_received;
        honest.send(i % 2 == 0 ? encode_argument(MsgId::SignOn, bounty) : encode_bare(MsgId::LeaveBounty));
        ASSERT_TRUE(pump_until([&] { return server().stats().packets_received > before; }));
        advance(0.15);
    }
    EXPECT_EQ(lines_with(world(), "Fair signs on"), static_cast<size_t>(rounds / 2));
}

TEST_F(Flood, PostAndCancelSpamNeverEndsPostingAndSnapshotsStopGrowing) {
    start();
    TestClient& ruler = join(RulerRole, "Queen");
    int32_t site = 0;
    for (const Site& s : world().sites)
        if (s.alive && s.discovered) site = s.id;
    ASSERT_NE(site, 0);
    // 1-gold posts, each cancelled at once, as fast as the command rate lets them through.
    int32_t next_id = 1;
    auto spam = [&](int pairs) {
        for (int i = 0; i < pairs; ++i) {
            PostBounty post;
            post.target = site;
            post.reward = 1;
            ruler.queue(encode_post_bounty(MsgId::PostBounty, post));
            ruler.queue(encode_argument(MsgId::CancelBounty, next_id++));
            ruler.service();
            advance(2 / CommandsPerSecond);
        }
    };
    // Far past both bounds: every post is taken, and only the last settled ones stay.
    const int pairs = static_cast<int>(MaxOpenBounties + SettledBountiesKept) + 400;
    spam(pairs);
    EXPECT_EQ(lines_with(world(), "Bounty posted: 'Slay"), static_cast<size_t>(pairs));
    EXPECT_EQ(world().board.next_id, pairs + 1);
    EXPECT_EQ(world().board.bounties.size(), SettledBountiesKept);
    EXPECT_EQ(world().kingdom.escrow, 0);  // every post was cancelled

    // The snapshots that follow carry the whole board and no more.
    const size_t before = ruler.count(MsgId::Snapshot);
    ASSERT_TRUE(pump_until([&] {
        if (ruler.count(MsgId::Snapshot) > before) return true;
        advance(0.05);
        return false;
    }));
    EXPECT_EQ(ruler.snapshots().back().board.bounties.size(), SettledBountiesKept);
    for (auto it = ruler.received.rbegin(); it != ruler.received.rend(); ++it)
        if (it->id() == static_cast<uint8_t>(MsgId::Snapshot)) {
            // Settled 1-gold bounties take about 60 bytes each on the wire.
            EXPECT_LT(it->bytes.size(), 48u * 1024);
            break;
        }
}

using LongChronicle = ClientServerTest;

// Lines written straight into the chronicle, `bytes` each.
void grow_chronicle(Server& server, size_t lines, size_t bytes) {
    auto& log = GameAccess::world(server.game()).log;
    for (size_t i = 0; i < lines; ++i) {
        std::string text = "Line " + std::to_string(i) + " ";
        text.resize(bytes, 'x');
        log.push_back(LogEntry{static_cast<int64_t>(i), std::move(text)});
    }
}

TEST_F(LongChronicle, ANewcomerGetsItInOrderInMessagesOfBoundedSize) {
    start();
    grow_chronicle(server(), 3000, 60);
    TestClient& raw = ServerTest::join(HeroRole, "Raw");
    ASSERT_TRUE(pump_until([&] {
        size_t n = 0;
        for (const LogMessage& m : raw.logs()) n += m.entries.size();
        return n >= world().log.size();
    }));
    uint64_t next = 0;
    size_t messages = 0;
    for (const Packet& p : raw.received)
        if (p.id() == 0x43) {
            EXPECT_LE(p.bytes.size(), MaxLogMessageBytes);
            ++messages;
        }
    EXPECT_GT(messages, 4u);
    for (const LogMessage& m : raw.logs()) {
        ASSERT_EQ(m.first, next);
        for (const LogEntry& e : m.entries) EXPECT_EQ(e.text, world().log[next++].text);
    }
    EXPECT_EQ(next, world().log.size());

    // The game's own client puts the pieces together in order.
    Client& newcomer = join(Role::hero, "Newcomer");
    ASSERT_EQ(newcomer.world().log.size(), world().log.size());
    for (size_t i = 0; i < world().log.size(); ++i) ASSERT_EQ(newcomer.world().log[i].text, world().log[i].text);
}

TEST_F(LongChronicle, OneLargerThanENetsPacketLimitStillReachesTheNewcomer) {
    start();
    grow_chronicle(server(), 34 * 1024, 1024);  // 34 MB, over ENet's 32 MB
    // A raw peer: the game's client takes no chronicle that long from any server.
    TestClient& newcomer = ServerTest::join(HeroRole, "Newcomer");
    const auto lines = [&] {
        size_t n = 0;  // each Log's entry count, read in place
        for (const Packet& p : newcomer.received)
            if (p.id() == 0x43 && p.bytes.size() >= 9)
                n += p.bytes[5] | p.bytes[6] << 8 | p.bytes[7] << 16 | uint32_t{p.bytes[8]} << 24;
        return n;
    };
    ASSERT_TRUE(pump_until([&] { return lines() >= world().log.size(); }));
    const std::vector<LogMessage> logs = newcomer.logs();
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs.back().first + logs.back().entries.size(), world().log.size());
    EXPECT_EQ(logs.back().entries.back().text, world().log.back().text);
}

}  // namespace
}  // namespace vh::net::test
