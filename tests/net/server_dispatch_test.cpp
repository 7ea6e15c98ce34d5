// Client messages at a real server: who may send what (not joined, the ruler, a
// hero), exact lengths only, and hostile packets that are ignored while the
// connection stays open.
#include <gtest/gtest.h>

#include <random>

#include "net/server_fixture.h"

namespace vh::net::test {
namespace {

enum class Sender { not_joined, ruler, hero };

struct Command {
    const char* name;
    std::function<std::vector<uint8_t>(const World&)> bytes;
    bool reliable;
    bool for_hero;  // else for the ruler
    std::function<bool(const World&)> took_effect;
};

constexpr int32_t PlayerHero = 5;  // the first player's hero in a default world
constexpr int32_t Posted = 1;      // the bounty each case starts with

const Participant* participant(const World& w) {
    const Bounty* b = w.board.find(Posted);
    return b ? b->find_participant(PlayerHero) : nullptr;
}

std::vector<Command> commands() {
    return {
        {"Input", [](const World&) { return encode_input({7, -9, true}); }, false, true,
         [](const World& w) { return w.find_hero(PlayerHero)->input.dx == 7; }},
        {"SignOn", [](const World&) { return encode_argument(MsgId::SignOn, Posted); }, true, true,
         [](const World& w) { return participant(w) != nullptr; }},
        {"LeaveBounty", [](const World&) { return encode_bare(MsgId::LeaveBounty); }, true, true,
         [](const World& w) { return participant(w) && !participant(w)->active; }},
        {"BuyGear", [](const World&) { return encode_bare(MsgId::BuyGear); }, true, true,
         [](const World& w) { return w.find_hero(PlayerHero)->gear == 1; }},
        {"Build", [](const World&) { return encode_argument(MsgId::Build, 0); }, true, false,
         [](const World& w) { return w.kingdom.markets == 1; }},
        {"PostBounty",
         [](const World& w) {
             return encode_post_bounty(MsgId::PostBounty, {BountyKind::slay, w.objective, 50, true});
         }, true, false,
         [](const World& w) { return w.board.bounties.size() == 2; }},
        {"CancelBounty", [](const World&) { return encode_argument(MsgId::CancelBounty, Posted); }, true, false,
         [](const World& w) { return w.board.find(Posted)->status == BountyStatus::cancelled; }},
        {"Concede", [](const World&) { return encode_bare(MsgId::Concede); }, true, false,
         [](const World& w) { return w.outcome == Outcome::conceded; }},
    };
}

class Dispatch : public ServerTest {
public:
    // A ruler, a hero and a peer that never joined; one open bounty on the beast,
    // the hero signed on to it for the leave command, and free gear so that a
    // purchase shows.
    void setup(const Command& command) {
        ServerOptions options = quiet();
        options.rules.gear_price = 0;
        start(options);
        ruler = &join(RulerRole, "Queen");
        hero = &join(HeroRole, "Ann");
        stranger = &connect();
        ASSERT_EQ(hero->welcome()->hero_id, PlayerHero);
        ASSERT_EQ(server().game().post_bounty(0, world().objective, 100, true), Posted);
        if (std::string(command.name) == "LeaveBounty") {
            ASSERT_TRUE(server().game().sign_on(PlayerHero, Posted));
        }
    }
    TestClient& from(Sender s) { return s == Sender::ruler ? *ruler : s == Sender::hero ? *hero : *stranger; }
    // Sends and waits until the server has taken the packet.
    void send(TestClient& c, const std::vector<uint8_t>& bytes, bool reliable) {
        const uint64_t before = server().stats().packets_received;
        c.send(bytes, reliable);
        deliver(before + 1);
    }

    TestClient* ruler = nullptr;
    TestClient* hero = nullptr;
    TestClient* stranger = nullptr;
};

class Authorisation : public Dispatch, public ::testing::WithParamInterface<std::tuple<size_t, Sender>> {};

TEST_P(Authorisation, OnlyTheRightSenderWithTheExactLengthReachesTheGame) {
    const Command command = commands()[std::get<0>(GetParam())];
    const Sender sender = std::get<1>(GetParam());
    setup(command);
    TestClient& c = from(sender);
    const std::vector<uint8_t> bytes = command.bytes(world());

    std::vector<uint8_t> short_form(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> long_form = bytes;
    long_form.push_back(0);
    send(c, short_form, command.reliable);
    send(c, long_form, command.reliable);
    EXPECT_FALSE(command.took_effect(world())) << "a wrong length got through";

    send(c, bytes, command.reliable);
    const bool allowed = sender == (command.for_hero ? Sender::hero : Sender::ruler);
    EXPECT_EQ(command.took_effect(world()), allowed);

    // Nothing is answered and nobody is thrown out.
    round();
    EXPECT_TRUE(c.connected);
    EXPECT_FALSE(c.disconnected);
    EXPECT_EQ(c.count(MsgId::Refusal), 0u);
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<size_t, Sender>>& info) {
    static const char* const senders[] = {"NotJoined", "Ruler", "Hero"};
    return std::string(commands()[std::get<0>(info.param)].name) + "From" +
           senders[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Matrix, Authorisation,
                         ::testing::Combine(::testing::Range<size_t>(0, 8),
                                            ::testing::Values(Sender::not_joined, Sender::ruler, Sender::hero)),
                         case_name);

TEST_F(Dispatch, AnAttackByteOtherThanOneStillMeansHeld) {
    setup(commands()[0]);
    std::vector<uint8_t> input = encode_input({0, 1, false});
    input.back() = 7;
    send(*hero, input, false);
    EXPECT_TRUE(world().find_hero(PlayerHero)->input.attack);
    EXPECT_EQ(world().find_hero(PlayerHero)->input.dy, 1);
}

TEST_F(Dispatch, HostilePacketsAreIgnoredAndTheConnectionStays) {
    setup(commands()[0]);
    const std::vector<std::vector<uint8_t>> junk = {
        {},                                           // no id at all
        {0x00},                                       // no such message
        {0x0A, 1, 2, 3, 4},                           // just past the client's ids
        {0x40, 0, 0, 0, 0},                           // the server's own Welcome id
        {0x41, 1, 0, 0, 0, 'x'},                      // a Refusal
        {0x42},                                       // a Snapshot
        {0x43, 0, 0, 0, 0, 0, 0, 0, 0},               // a Log
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x07, 0, 0, 0, 0},                           // PostBounty cut short
        {0x03, 0xFF, 0xFF, 0xFF, 0x7F},               // SignOn to a bounty that does not exist
        {0x06, 0xFF, 0xFF, 0xFF, 0xFF},               // Build of kind -1
        {0x08, 0x39, 0x05, 0, 0},                     // CancelBounty of a bounty that does not exist
        std::vector<uint8_t>(4000, 0x02),             // a long run of Input ids
    };
    const World before = world();
    for (TestClient* c : {ruler, hero, stranger})
        for (const auto& packet : junk) send(*c, packet, true);

    EXPECT_EQ(world().kingdom.treasury, before.kingdom.treasury);
    EXPECT_EQ(world().kingdom.markets, 0);
    EXPECT_EQ(world().board.bounties.size(), 1u);
    EXPECT_EQ(world().outcome, Outcome::running);
    EXPECT_EQ(world().heroes.size(), 5u);
    EXPECT_EQ(world().find_hero(PlayerHero)->input.dx, 0);
    for (TestClient* c : {ruler, hero, stranger}) {
        EXPECT_TRUE(c->connected);
        EXPECT_EQ(c->count(MsgId::Refusal), 0u);
    }
    // The same peers still command the game afterwards.
    send(*ruler, encode_argument(MsgId::Build, 0), true);
    EXPECT_EQ(world().kingdom.markets, 1);
}

TEST_F(Dispatch, RandomPacketsFromEverySenderNeverCrashTheServerOrCostAConnection) {
    setup(commands()[0]);
    const uint64_t before = server().stats().packets_received;
    std::mt19937 rng(20261217);
    for (TestClient* c : {ruler, hero, stranger}) {
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> packet(rng() % 40);
            for (uint8_t& b : packet) b = static_cast<uint8_t>(rng());
            if (!packet.empty() && i % 2 == 0) packet[0] = static_cast<uint8_t>(1 + rng() % 9);  // real ids
            c->queue(packet, i % 3 != 0);
        }
        c->send({0x04}, true);  // flush
    }
    // Unreliable ones may be lost on the way; the reliable ones all arrive.
    pump_until([&] { return server().stats().packets_received >= before + 3 * 301; }, 2000);
    EXPECT_GE(server().stats().packets_received, before + 3 * 201);
    for (TestClient* c : {ruler, hero, stranger}) {
        EXPECT_TRUE(c->connected);
        EXPECT_FALSE(c->disconnected);
    }
    EXPECT_LE(world().heroes.size(), 6u);  // at most the stranger's Hello got through
}

TEST_F(Dispatch, AMalformedHelloGetsNoAnswerAndTheSameConnectionCanJoinAfterwards) {
    setup(commands()[0]);
    // The name claims 10 bytes while 3 and the token follow: the token read fails.
    std::vector<uint8_t> cut = {0x01, 4, 0, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0, 'B', 'o', 'b'};
    cut.insert(cut.end(), 8, 0);
    send(*stranger, cut, true);
    std::vector<uint8_t> trailing = encode_hello(Hello{4, Role::hero, "Bob", 0});
    trailing.push_back(0);
    send(*stranger, trailing, true);
    round();
    EXPECT_TRUE(stranger->received.empty());
    EXPECT_EQ(world().heroes.size(), 5u);

    hello(*stranger, HeroRole, "Bob");
    ASSERT_TRUE(stranger->welcome().has_value());
    EXPECT_EQ(stranger->welcome()->hero_id, 6);
}

TEST_F(Dispatch, PacketsFarBeyondAnyClientMessageAreNeverReassembled) {
    setup(commands()[0]);
    const uint64_t before = server().stats().packets_received;
    hero->send(std::vector<uint8_t>(64 * 1024, 0x02), true);
    // A small message on the other channel still arrives; the big one never does.
    hero->send(encode_input({2, 2, false}), false);
    deliver(before + 1);
    for (int i = 0; i < 50; ++i) round();
    EXPECT_EQ(server().stats().packets_received, before + 1);
    EXPECT_EQ(world().find_hero(PlayerHero)->input.dx, 2);
}

}  // namespace
}  // namespace vh::net::test
