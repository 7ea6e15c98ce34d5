// The client's world mirror fed with encoded server messages on a clock the test
// moves: smoothing of displayed positions, the snapshot interval estimate, the
// chronicle merge, hostile packets, and the input resend rule.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "net/client.h"
#include "net/server_messages.h"
#include "net/snapshot.h"

namespace vh::net {
namespace {

constexpr int64_t Ms = 1'000'000;

class Mirror {
public:
    Mirror() : client([this] { return now; }) {}

    void feed(const std::vector<uint8_t>& bytes) { client.handle_packet(bytes.data(), bytes.size()); }
    void welcome(Role role = Role::hero, int32_t hero_id = 7) {
        Welcome w;
        w.role = role;
        w.hero_id = hero_id;
        w.token = 0x1234;
        feed(encode_welcome(MsgId::Welcome, w));
    }
    // A snapshot with heroes and sites at the given positions, ids from 1.
    void snapshot(const std::vector<Point>& heroes, const std::vector<Point>& sites = {}, int64_t tick = 1) {
        Snapshot s;
        s.tick = tick;
        for (size_t i = 0; i < heroes.size(); ++i) {
            Hero h;
            h.id = static_cast<int32_t>(i + 1);
            h.pos = heroes[i];
            s.heroes.push_back(h);
        }
        for (size_t i = 0; i < sites.size(); ++i) {
            Site site;
            site.id = static_cast<int32_t>(i + 1);
            site.pos = sites[i];
            s.sites.push_back(site);
        }
        feed(encode_snapshot(s));
    }
    Point hero(int32_t id) const { return client.world().find_hero(id)->pos; }
    Point site(int32_t id) const { return client.world().find_site(id)->pos; }
    // Moves the clock and lets the displayed positions follow.
    Point hero_after(int64_t ns, int32_t id = 1) {
        now += ns;
        client.interpolate();
        return hero(id);
    }

    int64_t now = 1000 * Ms;
    Client client;
};

TEST(ClientSmoothing, APositionGlidesFromWhereItWasShownToTheSnapshotOverOneInterval) {
    Mirror m;
    m.client.set_smoothing(true);
    m.snapshot({{0, 0}}, {{0, 0}});
    EXPECT_EQ(m.hero(1), (Point{0, 0}));

    m.now += 50 * Ms;  // keeps the estimate at 0.05 s
    m.snapshot({{1000, -2000}}, {{-400, 0}});
    EXPECT_DOUBLE_EQ(m.client.snapshot_interval(), 0.05);
    EXPECT_EQ(m.hero(1), (Point{0, 0}));  // shown where it was
    EXPECT_EQ(m.hero_after(0), (Point{0, 0}));
    EXPECT_EQ(m.hero_after(10 * Ms), (Point{200, -400}));
    EXPECT_EQ(m.site(1), (Point{-80, 0}));
    EXPECT_EQ(m.hero_after(15 * Ms), (Point{500, -1000}));

    // The next snapshot starts from the shown position, not the last snapshot's.
    m.snapshot({{2000, -1000}});
    EXPECT_NEAR(m.client.snapshot_interval(), 0.045, 1e-12);  // 0.2 x 0.025 + 0.8 x 0.05
    EXPECT_EQ(m.hero(1), (Point{500, -1000}));
    EXPECT_EQ(m.hero_after(9 * Ms), (Point{800, -1000}));  // t = 0.2
    // Never past the snapshot's position, however late the next one is.
    EXPECT_EQ(m.hero_after(36 * Ms), (Point{2000, -1000}));
    EXPECT_EQ(m.hero_after(5000 * Ms), (Point{2000, -1000}));
}

// A client that draws no oftener than snapshots come shows each one as it arrives: the
// glide starts where the last one stood at that moment, whenever it was last shown.
TEST(ClientSmoothing, ASnapshotGlidesOnFromWhereTheLastGlideStoodWhenItArrived) {
    Mirror m;
    m.client.set_smoothing(true);
    m.snapshot({{0, 0}});
    m.now += 50 * Ms;
    m.snapshot({{1000, 0}});

    // Half-way through that glide, with no pass in between, the next one arrives.
    m.now += 25 * Ms;
    m.snapshot({{2000, 0}});
    EXPECT_EQ(m.hero(1), (Point{500, 0}));

    // A pass per snapshot, each right after its snapshot: every frame shows the one before.
    for (int32_t k = 3; k <= 12; ++k) {
        m.now += 50 * Ms;
        m.snapshot({{1000 * k, 0}});
        m.client.interpolate();
        EXPECT_EQ(m.hero(1), (Point{1000 * (k - 1), 0})) << "snapshot " << k;
    }

    // Two in one pass: the glide heads for the newer from where it stood.
    m.now += 50 * Ms;
    m.snapshot({{13000, 0}});
    m.snapshot({{14000, 0}});
    m.client.interpolate();
    EXPECT_EQ(m.hero(1), (Point{12000, 0}));
    const Point midway = m.hero_after(20 * Ms);
    EXPECT_GT(midway.x, 12000);
    EXPECT_LT(midway.x, 14000);
    EXPECT_EQ(m.hero_after(50 * Ms), (Point{14000, 0}));
}

TEST(ClientSmoothing, AJumpOfMoreThanEightTilesIsShownAtOnce) {
    struct Case {
        Point to;
        bool snaps;
    };
    const Case cases[] = {
        {{8000, 0}, false},      // exactly eight tiles slides
        {{8001, 0}, true},
        {{0, -8001}, true},
        {{4801, 6400}, false},   // 8000.6 rounds down to 8000
        {{4802, 6400}, true},    // 8001.2
        {{-4800, -6400}, false},
    };
    for (const Case& c : cases) {
        Mirror m;
        m.client.set_smoothing(true);
        m.snapshot({{0, 0}});
        m.now += 50 * Ms;
        m.snapshot({c.to});
        const Point expected = c.snaps ? c.to : Point{0, 0};
        EXPECT_EQ(m.hero(1), expected) << c.to.x << "," << c.to.y;
        EXPECT_EQ(m.hero_after(50 * Ms), c.to) << c.to.x << "," << c.to.y;
    }
}

TEST(ClientSmoothing, ANewRecordStartsAtItsOwnPosition) {
    Mirror m;
    m.client.set_smoothing(true);
    m.snapshot({{0, 0}}, {});
    m.now += 50 * Ms;
    m.snapshot({{100, 0}, {30000, 30000}}, {{-5000, 7000}});
    EXPECT_EQ(m.hero(2), (Point{30000, 30000}));
    EXPECT_EQ(m.site(1), (Point{-5000, 7000}));
    m.hero_after(25 * Ms);
    EXPECT_EQ(m.hero(1), (Point{50, 0}));
    EXPECT_EQ(m.hero(2), (Point{30000, 30000}));
    EXPECT_EQ(m.site(1), (Point{-5000, 7000}));
}

TEST(ClientSmoothing, TheSameTargetGlidesOnAfterAReconnectAndANewOneStartsAfresh) {
    // The client is never serviced, so nothing leaves for these ports.
    Mirror m;
    m.client.set_smoothing(true);
    ASSERT_TRUE(m.client.connect("127.0.0.1", 40001, Role::hero, "Ann"));
    m.snapshot({{0, 0}});
    m.now += 50 * Ms;

    ASSERT_TRUE(m.client.connect("127.0.0.1", 40001, Role::hero, "Anna"));
    EXPECT_TRUE(m.client.has_snapshot());
    m.snapshot({{1000, 0}});
    EXPECT_EQ(m.hero(1), (Point{0, 0}));  // glides on from where it was shown
    m.now += 50 * Ms;

    ASSERT_TRUE(m.client.connect("127.0.0.1", 40002, Role::hero, "Anna"));
    EXPECT_FALSE(m.client.has_snapshot());
    m.snapshot({{3000, 0}});
    EXPECT_EQ(m.hero(1), (Point{3000, 0}));
    EXPECT_NEAR(m.client.snapshot_interval(), 0.05, 1e-12);  // the estimate persists
}

TEST(ClientSmoothing, TheIntervalEstimateFollowsTheGapsWithinItsBounds) {
    Mirror m;
    m.client.set_smoothing(true);
    m.now = 77'000 * Ms;  // the first snapshot sets no estimate, however late
    m.snapshot({{0, 0}});
    EXPECT_DOUBLE_EQ(m.client.snapshot_interval(), 0.05);
    for (int i = 0; i < 5; ++i) {
        m.now += 50 * Ms;
        m.snapshot({{0, 0}});
        EXPECT_NEAR(m.client.snapshot_interval(), 0.05, 1e-12);
    }
    m.now += 1000 * Ms;
    m.snapshot({{0, 0}});
    EXPECT_NEAR(m.client.snapshot_interval(), 0.24, 1e-12);
    m.now += 1000 * Ms;
    m.snapshot({{0, 0}});
    EXPECT_DOUBLE_EQ(m.client.snapshot_interval(), 0.25);  // 0.392 lowered to the top
    for (int i = 0; i < 20; ++i) m.snapshot({{0, 0}});   // no time between them
    EXPECT_DOUBLE_EQ(m.client.snapshot_interval(), 0.01);

    // Without smoothing the estimate is left alone.
    Mirror plain;
    plain.snapshot({{0, 0}});
    plain.now += 1000 * Ms;
    plain.snapshot({{0, 0}});
    EXPECT_DOUBLE_EQ(plain.client.snapshot_interval(), 0.05);
}

TEST(ClientSmoothing, WithoutSmoothingTheMirrorHoldsTheSnapshotsPositions) {
    Mirror m;
    m.snapshot({{0, 0}}, {{0, 0}});
    m.now += 50 * Ms;
    m.snapshot({{1000, 0}}, {{20000, 0}});
    EXPECT_EQ(m.hero(1), (Point{1000, 0}));
    EXPECT_EQ(m.site(1), (Point{20000, 0}));
    EXPECT_EQ(m.hero_after(10 * Ms), (Point{1000, 0}));
}

TEST(ClientSmoothing, LerpPointRoundsHalvesToEvenInThirtyTwoBits) {
    struct Case {
        Point from, to;
        double t;
        Point expected;
    };
    const Case cases[] = {
        {{0, 0}, {1, 3}, 0.5, {0, 2}},        // 0.5 -> 0, 1.5 -> 2
        {{0, 0}, {-1, -3}, 0.5, {0, -2}},     // -0.5 -> 0, -1.5 -> -2
        {{10, 10}, {15, 17}, 0.5, {12, 14}},  // 2.5 -> 2, 3.5 -> 4
        {{0, 0}, {1000, 1000}, 0.3337, {334, 334}},
        {{5, -5}, {9, 9}, 0.0, {5, -5}},
        {{5, -5}, {9, 9}, 1.0, {9, 9}},
        // The difference wraps to -1, so the ends are still reached exactly.
        {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, 1.0, {INT32_MAX, INT32_MIN}},
        {{INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}, 0.5, {INT32_MIN, INT32_MAX}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lerp_point(c.from, c.to, c.t), c.expected) << c.from.x << " " << c.to.x << " " << c.t;
    }
}

// The chronicle starts as a, b, c; each case is one Log message.
TEST(ClientChronicle, ALogAppendsOnlyLinesTheMirrorDoesNotHave) {
    struct Case {
        uint32_t first;
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {3, {"d"}, {"a", "b", "c", "d"}},
        {4, {"e"}, {"a", "b", "c"}},  // a gap: dropped whole
        {2, {"c", "d", "e"}, {"a", "b", "c", "d", "e"}},
        {0, {"a", "b", "c", "d"}, {"a", "b", "c", "d"}},
        {1, {"b"}, {"a", "b", "c"}},  // fewer lines than the overlap
        {0, {"a"}, {"a", "b", "c"}},
        {0, {}, {"a", "b", "c"}},
        {3, {}, {"a", "b", "c"}},
        {UINT32_MAX, {"z"}, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        Mirror m;
        m.welcome();
        LogMessage start;
        for (const char* t : {"a", "b", "c"}) start.entries.push_back({0, t});
        m.feed(encode_log(start));

        LogMessage msg;
        msg.first = c.first;
        for (const auto& t : c.lines) msg.entries.push_back({5, t});
        m.feed(encode_log(msg));
        std::vector<std::string> texts;
        for (const LogEntry& e : m.client.world().log) texts.push_back(e.text);
        EXPECT_EQ(texts, c.expected) << "first " << c.first;
    }
}

TEST(ClientChronicle, AWelcomeClearsTheChronicleSoARejoinHasNoDuplicates) {
    Mirror m;
    LogMessage early;  // taken even before any Welcome
    early.entries = {{0, "a"}, {1, "b"}};
    m.feed(encode_log(early));
    EXPECT_EQ(m.client.world().log.size(), 2u);

    m.welcome();
    EXPECT_TRUE(m.client.world().log.empty());
    LogMessage whole;
    whole.entries = {{0, "a"}, {1, "b"}, {2, "c"}};
    m.feed(encode_log(whole));
    ASSERT_EQ(m.client.world().log.size(), 3u);
    EXPECT_EQ(m.client.world().log[2].text, "c");
    EXPECT_EQ(m.client.world().log[2].tick, 2);
}

// Two Log messages; the chronicle may reach its bounds but not pass them.
TEST(ClientChronicle, AServerThatPassesTheChroniclesBoundIsLeftForGood) {
    constexpr size_t Lines = Client::MaxChronicleLines;
    constexpr size_t Text = Client::MaxChronicleTextBytes;
    struct Case {
        const char* what;
        size_t first_lines, first_bytes;  // lines in the first message, bytes of text in each
        size_t second_lines, second_bytes;
        bool broken;
    };
    const Case cases[] = {
        {"every line allowed", Lines - 1, 0, 1, 0, false},
        {"one line more", Lines - 1, 0, 2, 0, true},
        {"all the text allowed", 1, Text - 10, 1, 10, false},
        {"one byte more", 1, Text - 10, 1, 11, true},
    };
    for (const Case& c : cases) {
        Mirror m;
        m.client.set_auto_reconnect(true);
        m.welcome();
        uint32_t next = 0;
        const auto send = [&](size_t lines, size_t bytes) {
            LogMessage msg;
            msg.first = next;
            for (size_t i = 0; i < lines; ++i) msg.entries.push_back({0, std::string(bytes, 'x')});
            next += static_cast<uint32_t>(lines);
            m.feed(encode_log(msg));
        };
        send(c.first_lines, c.first_bytes);
        send(c.second_lines, c.second_bytes);
        if (c.broken) {
            EXPECT_EQ(m.client.world().log.size(), c.first_lines) << c.what;  // the last message is not taken
            EXPECT_EQ(m.client.state(), ClientState::failed) << c.what;
            EXPECT_EQ(m.client.error(), "the server sent more chronicle than any game writes (over 100000 lines or "
                                        "16 MiB of text); left it as broken")
                << c.what;
            EXPECT_FALSE(m.client.can_reconnect()) << c.what;
        } else {
            EXPECT_EQ(m.client.world().log.size(), c.first_lines + c.second_lines) << c.what;
            EXPECT_EQ(m.client.state(), ClientState::joined) << c.what;
        }
    }

    // A rejoin's Welcome starts the chronicle, and its bound, afresh.
    Mirror m;
    m.welcome();
    LogMessage whole;
    whole.entries.push_back({0, std::string(Text, 'x')});
    m.feed(encode_log(whole));
    m.welcome();
    m.feed(encode_log(whole));
    EXPECT_EQ(m.client.world().log.size(), 1u);
    EXPECT_EQ(m.client.state(), ClientState::joined);
}

TEST(ClientMessages, ASnapshotBeforeTheWelcomeIsAppliedAndTheWelcomeKeepsIt) {
    Mirror m;
    m.snapshot({{1, 2}, {3, 4}}, {}, 42);
    EXPECT_TRUE(m.client.has_snapshot());
    EXPECT_EQ(m.client.state(), ClientState::idle);

    Welcome w;
    w.role = Role::ruler;
    w.hero_id = 0;
    w.rules.hero_speed = 999;
    m.feed(encode_welcome(MsgId::Welcome, w));
    EXPECT_EQ(m.client.state(), ClientState::joined);
    EXPECT_EQ(m.client.role(), Role::ruler);
    EXPECT_EQ(m.client.world().rules.hero_speed, 999);
    EXPECT_EQ(m.client.world().tick, 42);
    EXPECT_EQ(m.client.world().heroes.size(), 2u);
}

TEST(ClientMessages, ARefusalFailsWithTheServersTextAndEndsReconnecting) {
    Mirror m;
    m.client.set_auto_reconnect(true);
    m.welcome();
    m.client.fail("disconnected from the server");
    ASSERT_TRUE(m.client.can_reconnect());

    Mirror r;
    r.client.set_auto_reconnect(true);
    r.welcome();
    r.feed(encode_refusal("this game already has a ruler"));
    EXPECT_EQ(r.client.state(), ClientState::failed);
    EXPECT_EQ(r.client.error(), "the server said: this game already has a ruler");
    EXPECT_FALSE(r.client.can_reconnect());
    r.client.fail("disconnected from the server");
    EXPECT_EQ(r.client.error(), "the server said: this game already has a ruler");
}

// Every packet cut short, padded, of the other direction or unknown changes nothing.
TEST(ClientMessages, AnIncompleteOrForeignPacketChangesNothing) {
    Mirror m;
    m.client.set_smoothing(true);
    m.snapshot({{0, 0}}, {{5, 5}}, 10);
    m.now += 50 * Ms;

    Snapshot other;
    other.tick = 20;
    other.paused = true;
    other.outcome = Outcome::defeat;
    other.heroes.resize(3);
    other.heroes[0].id = 1;
    other.heroes[0].pos = {4000, 0};
    Welcome w;
    w.role = Role::ruler;
    w.rules.hero_speed = 1;
    LogMessage log;
    log.entries = {{0, "x"}};
    const std::vector<std::vector<uint8_t>> messages = {
        encode_snapshot(other), encode_welcome(MsgId::Welcome, w), encode_refusal("no"), encode_log(log)};

    std::vector<std::vector<uint8_t>> hostile = {{}, {0x44}, {0x01, 1, 0, 0, 0}, {0xFF}};
    for (const auto& bytes : messages) {
        for (size_t n = 1; n < bytes.size(); ++n) hostile.emplace_back(bytes.begin(), bytes.begin() + n);
        auto padded = bytes;
        padded.push_back(0);
        hostile.push_back(padded);
    }
    for (const auto& bytes : hostile) m.feed(bytes);

    const World& world = m.client.world();
    EXPECT_EQ(world.tick, 10);
    EXPECT_EQ(world.outcome, Outcome::running);
    EXPECT_FALSE(m.client.paused());
    ASSERT_EQ(world.heroes.size(), 1u);
    EXPECT_EQ(m.hero_after(0), (Point{0, 0}));
    EXPECT_DOUBLE_EQ(m.client.snapshot_interval(), 0.05);
    EXPECT_EQ(m.client.state(), ClientState::idle);
    EXPECT_EQ(m.client.error(), "");
    EXPECT_TRUE(world.log.empty());
    EXPECT_EQ(world.rules.hero_speed, Rules{}.hero_speed);
}

TEST(ClientInput, TheSameInputIsResentEveryHundredMillisecondsAndANewOneAtOnce) {
    Mirror m;
    m.welcome();
    const HeroInput steer{5, 0, false};
    for (int64_t at = 0; at < 1000 * Ms; at += 16 * Ms) {
        m.client.set_input(steer);
        m.now += 16 * Ms;
    }
    // Sent at 0, 112, 224, ..., 896 ms: the first call at or after each 100 ms.
    EXPECT_EQ(m.client.messages_sent(), 9u);

    struct Step {
        int64_t after;
        HeroInput input;
        bool sent;
    };
    Mirror r;
    r.welcome();
    const Step steps[] = {
        {0, {0, 0, false}, true},  // the very first call is long after time 0
        {1 * Ms, {0, 0, false}, false},
        {1 * Ms, {0, 0, true}, true},   // the attack flag alone is a new input
        {1 * Ms, {0, 1, true}, true},
        {1 * Ms, {1, 1, true}, true},
        {100 * Ms - 1, {1, 1, true}, false},
        {1, {1, 1, true}, true},        // exactly 100 ms after the last send
        {50 * Ms, {1, 1, true}, false},
    };
    uint64_t expected = 0;
    int i = 0;
    for (const Step& s : steps) {
        r.now += s.after;
        r.client.set_input(s.input);
        expected += s.sent ? 1 : 0;
        EXPECT_EQ(r.client.messages_sent(), expected) << "step " << i++;
    }
}

TEST(ClientCommandChecks, TheMirrorDecidesWhatIsSent) {
    Mirror m;
    m.welcome(Role::hero, 1);
    EXPECT_FALSE(m.client.buy_gear());  // the hero is not in the mirror before a snapshot

    Snapshot s;
    s.kingdom.treasury = 500;
    Hero me;
    me.id = 1;
    me.gold = 1000;
    s.heroes.push_back(me);
    Site alive;
    alive.id = 3;
    Site dead;
    dead.id = 4;
    dead.alive = false;
    s.sites = {alive, dead};
    m.feed(encode_snapshot(s));

    EXPECT_TRUE(m.client.buy_gear());
    EXPECT_EQ(m.client.post_bounty(0, 3, 500, false), -1);
    EXPECT_EQ(m.client.post_bounty(0, 4, 10, false), 0);  // a dead target
    EXPECT_EQ(m.client.post_bounty(0, 3, 501, false), 0);
    EXPECT_TRUE(m.client.build(static_cast<int32_t>(BuildingKind::market)));  // 150 of 500
    EXPECT_TRUE(m.client.sign_on(77));
    EXPECT_TRUE(m.client.cancel_bounty(-1));
    EXPECT_EQ(m.client.messages_sent(), 5u);
}

}  // namespace
}  // namespace vh::net
