// The real varnholt_server program: its options and usage, its banner, the port
// that is taken, and a short game that ends by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "net/test_client.h"
#include "support/child_process.h"

namespace vh::test {
namespace {

// Runs the built server as a child process and judges it from outside: by its exit code, its two
// output streams and what a network client sees. A typical test starts it on port 0, reads the
// port it really bound from the banner, connects a TestClient there and then waits for a line, a
// snapshot or the exit. Neither side runs by itself here: the client only moves while it is
// serviced, and child output only reaches out and err while a ChildProcess call reads it. High
// speeds squeeze game minutes into seconds or less.
const std::string ServerProgram = VH_SERVER_PROGRAM;
// Written out in full rather than taken from the server's headers; options_test.cpp holds the same
// text, so a change of options touches both.
const std::string Usage =
    "usage: varnholt_server [--port N] [--seed N] [--speed X] [--auto-ruler] [--quiet]\n"
    "                       [--max-minutes M] [--exit-when-over]\n";

// Services the client until done() holds; false when a minute passed first, which only a
// fault takes, however loaded the machine.
bool serve_until(net::test::TestClient& client, const std::function<bool()>& done, ChildProcess* child = nullptr) {
    // done() is asked before the clock, so a condition that already holds returns true without any
    // servicing. Callers here ignore the result and check the condition themselves afterwards.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        client.service(1);
        // A pipe holds a limited amount, and a child writing to a full one blocks. Emptying it on
        // each round keeps a talkative server running while the test waits on the client.
        if (child) child->read_some(0);
    }
    return true;
}

TEST(ServerProgram, BadArgumentsPrintTheUsageAndExitWith2) {
    const std::vector<std::vector<std::string>> cases = {
        {"--port"}, {"--port=5"}, {"-q"}, {"--help"}, {"--seed", "1", "--speed"}, {"--quiet", "--verbose"},
    };
    for (const auto& args : cases) {
        ChildProcess child(ServerProgram, args);
        ASSERT_TRUE(child.started());
        // wait() also gathers the last output once the child has ended, so it comes before the
        // comparisons of err and out. Death by a signal counts as 128 plus its number, 139 for
        // signal 11, and cannot pass for a 2.
        EXPECT_EQ(child.wait(30), 2) << args.back();
        EXPECT_EQ(child.err, Usage) << args.back();
        EXPECT_EQ(child.out, "") << args.back();
    }
}

TEST(ServerProgram, ATakenPortIsReportedAndExitsWith1) {
    // Declared before the child and so destroyed after it: the port stays taken for the child's
    // whole life.
    const HeldPort taken(/*every_address=*/true);
    // port() is 0 when nothing could be bound, and --port 0 would let the server pick a free port
    // and start normally.
    ASSERT_NE(taken.port(), 0);
    const std::string port = std::to_string(taken.port());

    ChildProcess child(ServerProgram, {"--port", port});
    EXPECT_EQ(child.wait(30), 1);
    EXPECT_EQ(child.err, "varnholt_server: could not listen on UDP port " + port +
                             " (in use or reserved by other software?); try another with --port\n");
    EXPECT_EQ(child.out, "");
}

struct BannerCase {
    std::vector<std::string> args;  // after --port
    std::string rest;               // the banner after the port
};

TEST(ServerProgram, TheBannerShowsPortSeedSpeedAndWhoRulesUntilARulerJoins) {
    // The speeds follow the parser's rules: nan becomes 1, -3 becomes 0 and inf becomes 1000000,
    // printed as 1e+06, while the finite 2e6 is kept.
    const BannerCase cases[] = {
        {{}, " (seed 42, speed 1x, paused until a ruler joins).\n"},
        {{"--seed", "7", "--speed", "2.5", "--auto-ruler"},
         " (seed 7, speed 2.5x, scripted ruler until a ruler joins).\n"},
        {{"--speed", "nan"}, " (seed 42, speed 1x, paused until a ruler joins).\n"},
        {{"--speed", "-3"}, " (seed 42, speed 0x, paused until a ruler joins).\n"},
        {{"--speed", "inf"}, " (seed 42, speed 1e+06x, paused until a ruler joins).\n"},
        {{"--speed", "2e6"}, " (seed 42, speed 2e+06x, paused until a ruler joins).\n"},
    };
    for (const BannerCase& c : cases) {
        std::vector<std::string> args = {"--port", "0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildProcess child(ServerProgram, args);
        const uint16_t port = child.wait_for_port(ServerListening, 30);
        ASSERT_NE(port, 0) << child.out << child.err;
        const std::string banner = ServerListening + std::to_string(port) + c.rest;
        ASSERT_TRUE(child.wait_for_output(banner, 30)) << child.out << child.err;
        // Searching backwards from position 0 can only match at the very start, so nothing may be
        // printed ahead of the banner; the wait above accepts it anywhere.
        EXPECT_EQ(child.out.rfind(banner, 0), 0u) << child.out;
        // The chronicle of the generated world follows at once, stamped with game time 0.
        EXPECT_TRUE(child.wait_for_output("[0:00:00] ", 30)) << child.out;
        EXPECT_TRUE(child.running());
    }
}

#ifdef VH_BOT_PROGRAM
// Port 0 (also text without digits, or a value whose low 16 bits are 0) lets the
// system choose; the banner names the port really bound, and a bot joins there.
TEST(ServerProgram, Port0BindsAFreePortThatTheBannerNamesAndABotJoins) {
    for (const char* asked : {"0", "abc", "65536"}) {
        ChildProcess server(ServerProgram, {"--port", asked, "--quiet"});
        // This text comes after the port, so once it is there the number has arrived whole.
        ASSERT_TRUE(server.wait_for_output(" (seed 42", 30)) << asked << ": " << server.out << server.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(server.out, m, std::regex("^Varnholt server listening on UDP port ([0-9]+) \\(")))
            << server.out;
        // m points into server.out, which may move when more output is appended, so the number is
        // copied out before the next wait reads again.
        const int port = std::stoi(m[1]);
        ASSERT_GT(port, 0) << asked;
        EXPECT_LT(port, 65536) << asked;
        ChildProcess bot(VH_BOT_PROGRAM,
                         {"--role", "ruler", "--connect", "127.0.0.1:" + std::to_string(port), "--name", "Queen", "--quiet"});
        // The server runs with --quiet, yet the join line is still expected: that option silences
        // the chronicle, not the joins.
        EXPECT_TRUE(server.wait_for_output("Queen joined as the ruler.\n", 30)) << asked << ": " << server.out;
        EXPECT_TRUE(bot.running()) << asked << ": " << bot.err;
    }
}
#endif

// Game time in the game-over line: at least the conceding minute, a little more if
// the last update ran several ticks.
void expect_conceded_after_a_minute(const std::string& out) {
    std::smatch m;
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Game over: conceded at game time ([0-9]+) s\\.\n"))) << out;
    EXPECT_GE(std::stoi(m[1]), 60);
    // At 1200 ticks to the game minute, the 20 s of slack are 400 ticks.
    EXPECT_LE(std::stoi(m[1]), 80);
    EXPECT_EQ(out.find("Game over:"), out.rfind("Game over:"));  // printed once
}

TEST(ServerProgram, AShortGameWithTheScriptedRulerEndsByItselfAndDropsItsClients) {
    // At speed 20 the game minute takes about 3 real seconds, and the hero has to join within
    // them.
    ChildProcess child(ServerProgram, {"--port", "0", "--auto-ruler", "--speed", "20", "--max-minutes", "1",
                                 "--exit-when-over"});
    const uint16_t port = child.wait_for_port(ServerListening, 30);
    ASSERT_NE(port, 0) << child.out << child.err;
    ASSERT_TRUE(child.wait_for_output("scripted ruler until a ruler joins).\n", 30)) << child.out << child.err;

    net::test::TestClient client;
    client.connect(port);
    serve_until(client, [&] { return client.connected; });
    ASSERT_TRUE(client.connected);
    // The 2 asks for a hero, as the join line checked below shows; a ruler sends 1.
    client.send_hello(4, 2, "Ann", 0);
    serve_until(client, [&] { return client.welcome().has_value(); });
    ASSERT_TRUE(client.welcome().has_value());

    // Keep serving the connection until the program drops it.
    serve_until(client, [&] { return client.disconnected; }, &child);
    // The drop is awaited before the exit because child.wait() reads only the pipes and does not
    // service the client.
    EXPECT_TRUE(client.disconnected);
    ASSERT_EQ(child.wait(30), 0) << child.out << child.err;

    EXPECT_NE(child.out.find("Ann joined as a hero.\n"), std::string::npos);
    EXPECT_NE(child.out.find("The Crown concedes. The game ends unfinished.\n"), std::string::npos);
    expect_conceded_after_a_minute(child.out);
    EXPECT_EQ(child.err, "");
    // The chronicle keeps coming after the hero's join line, in game time.
    EXPECT_TRUE(std::regex_search(child.out, std::regex("\\[0:01:[0-9]{2}\\] The Crown concedes\\."))) << child.out;
}

TEST(ServerProgram, QuietPrintsOnlyTheBannerAndTheGameOverLine) {
    ChildProcess child(ServerProgram, {"--port", "0", "--auto-ruler", "--quiet", "--speed", "200", "--max-minutes", "1",
                                 "--exit-when-over"});
    const uint16_t port = child.wait_for_port(ServerListening, 30);
    ASSERT_NE(port, 0) << child.out << child.err;
    ASSERT_EQ(child.wait(60), 0) << child.out << child.err;
    const std::string banner = ServerListening + std::to_string(port) +
                               " (seed 42, speed 200x, scripted ruler until a ruler joins).\n";
    // An ASSERT, since the substr below relies on the banner being there: it throws if the output
    // is shorter than the banner.
    ASSERT_EQ(child.out.rfind(banner, 0), 0u) << child.out;
    const std::string rest = child.out.substr(banner.size());
    // regex_match must cover the whole rest, so one extra line before or after the game-over line
    // fails the test.
    EXPECT_TRUE(std::regex_match(rest, std::regex("Game over: conceded at game time [0-9]+ s\\.\n"))) << rest;
    expect_conceded_after_a_minute(child.out);
}

TEST(ServerProgram, MaxMinutesOfZeroOrLessNeverConcede) {
    for (const char* minutes : {"0", "-1"}) {
        ChildProcess child(ServerProgram, {"--port", "0", "--auto-ruler", "--quiet", "--speed", "200", "--max-minutes",
                                     minutes});
        const uint16_t port = child.wait_for_port(ServerListening, 30);
        ASSERT_NE(port, 0) << child.out << child.err;
        ASSERT_TRUE(child.wait_for_output("scripted ruler until a ruler joins).\n", 30)) << child.out << child.err;

        // A hero watches the snapshots until two game minutes have passed.
        net::test::TestClient client;
        client.connect(port);
        serve_until(client, [&] { return client.connected; });
        ASSERT_TRUE(client.connected) << minutes;
        client.send_hello(4, 2, "Ann", 0);
        // Each snapshot is decoded once, as it arrives.
        size_t scanned = 0;
        int64_t latest_tick = 0;
        bool always_running = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // 1200 ticks are one game minute, so 2400 is twice the time at which --max-minutes 1 would
        // concede. At speed 200 that is about 0.6 real seconds; the deadline only bounds a stalled
        // run.
        while (latest_tick < 2 * 1200 && std::chrono::steady_clock::now() < deadline) {
            client.service(1);
            for (; scanned < client.received.size(); ++scanned) {
                const std::vector<uint8_t>& bytes = client.received[scanned].bytes;
                // Other messages arrive on the same connection. The empty check has to come first,
                // as bytes[0] needs at least one byte.
                if (bytes.empty() || bytes[0] != 0x42) continue;
                net::ByteReader r{bytes.data(), bytes.size(), 1};
                const auto s = net::decode_snapshot(r);
                ASSERT_TRUE(s.has_value());
                latest_tick = s->tick;
                always_running = always_running && s->outcome == Outcome::running;
            }
            if (!always_running) break;
        }
        EXPECT_TRUE(always_running) << minutes;
        // Without this the test would pass when no snapshot came at all, because always_running
        // starts out true.
        EXPECT_GE(latest_tick, 2 * 1200) << minutes;
        // Nothing has read the child's output since the banner, so it is fetched now; otherwise
        // the search below would look at old text.
        child.read_some(0);
        EXPECT_EQ(child.out.find("Game over"), std::string::npos) << minutes << ": " << child.out;
    }
}

TEST(ServerProgram, WithoutExitWhenOverTheFinishedGameIsServedOnAndItsLineComesOnce) {
    ChildProcess child(ServerProgram, {"--port", "0", "--auto-ruler", "--quiet", "--speed", "200", "--max-minutes", "1"});
    const uint16_t port = child.wait_for_port(ServerListening, 30);
    ASSERT_NE(port, 0) << child.out << child.err;
    ASSERT_TRUE(child.wait_for_output("Game over: conceded", 60)) << child.out << child.err;
    // Taken after the line was seen, so the game has been over for at least as long as the time
    // measured from here.
    const auto over_seen = std::chrono::steady_clock::now();

    // A ruler still joins the finished game.
    net::test::TestClient client;
    client.connect(port);
    serve_until(client, [&] { return client.connected; });
    ASSERT_TRUE(client.connected);
    client.send_hello(4, 1, "Queen", 0);
    serve_until(client, [&] { return client.welcome().has_value(); });
    ASSERT_TRUE(client.welcome().has_value());

    // Well past the 3 s that --exit-when-over would wait, the game is still served.
    while (std::chrono::steady_clock::now() - over_seen < std::chrono::milliseconds(3500)) {
        client.service(10);
        child.read_some(0);
    }
    // Only snapshots beyond this count matter: they have to arrive after the wait, which shows
    // that the server still sends.
    const size_t seen = client.snapshots().size();
    serve_until(client, [&] { return client.snapshots().size() >= seen + 2; });
    EXPECT_GE(client.snapshots().size(), seen + 2);
    // The client connected after the game had ended, so even its first snapshot must carry the
    // final outcome.
    for (const net::Snapshot& s : client.snapshots()) EXPECT_EQ(s.outcome, Outcome::conceded);
    EXPECT_FALSE(client.disconnected);
    // -1 means still running; an exit code or a death by signal would give 0 or more.
    EXPECT_EQ(child.wait(0), -1);
    // Equal positions mean a single occurrence; both would also be equal if the line were absent,
    // but the wait at the start has already found it.
    EXPECT_EQ(child.out.find("Game over:"), child.out.rfind("Game over:"));
}

}  // namespace
}  // namespace vh::test
