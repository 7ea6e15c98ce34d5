// Joining a real server over loopback: what a peer gets, who is refused and why,
// rejoining by token, and the names that reach the console and the other players.
#include <gtest/gtest.h>

#include "net/server_fixture.h"

namespace vh::net::test {
namespace {

using JoinTest = ServerTest;

// The exact message count matters as much as the order: a fourth message, such as a second
// snapshot or a split chronicle, would fail here.
TEST_F(JoinTest, AHeroGetsWelcomeSnapshotAndTheWholeChronicleInThatOrder) {
    start();
    TestClient& c = join(HeroRole, "Ann");
    // Waits for the Log and the Snapshot to arrive, since each may come in a separate round of
    // pumping. Checking the list earlier would race the network.
    ASSERT_TRUE(pump_until([&] { return c.count(MsgId::Log) == 1 && c.count(MsgId::Snapshot) == 1; }));

    // Stops the test on a short list, because the lines below index the three messages directly.
    ASSERT_EQ(c.received.size(), 3u);
    EXPECT_EQ(c.received[0].id(), 0x40);
    EXPECT_EQ(c.received[0].channel, 1);
    // 1 byte of id, 4 of role, 4 of hero id and 8 of token make 17, and the settings block adds
    // 409, which gives 426.
    EXPECT_EQ(c.received[0].bytes.size(), 426u);
    // The join's snapshot goes reliably, in order with the Welcome, so a player on a lossy
    // link has a world to show once it is in.
    EXPECT_EQ(c.received[1].id(), 0x42);
    EXPECT_EQ(c.received[1].channel, 1);
    EXPECT_EQ(c.received[2].id(), 0x43);
    EXPECT_EQ(c.received[2].channel, 1);

    // The default world has heroes 1 to 4, so the player gets 5.
    const Welcome welcome = *c.welcome();
    EXPECT_EQ(welcome.role, Role::hero);
    EXPECT_EQ(welcome.hero_id, 5);
    EXPECT_NE(welcome.token, 0u);

    // The snapshot lists Ann last: the four generated heroes fill indexes 0 to 3, so hero 5 sits
    // at index 4.
    const Snapshot snapshot = c.snapshots().at(0);
    EXPECT_TRUE(snapshot.paused);  // no ruler and no scripted ruler
    ASSERT_EQ(snapshot.heroes.size(), 5u);
    EXPECT_EQ(snapshot.heroes[4].name, "Ann");
    EXPECT_TRUE(snapshot.heroes[4].player);

    // Five lines from the generation, then the player's own joining line.
    const LogMessage log = c.logs().at(0);
    EXPECT_EQ(log.first, 0u);
    // With first at 0, entry i of the message is line i of the world's log, so the sizes must
    // agree before the loop compares texts by index.
    ASSERT_EQ(log.entries.size(), world().log.size());
    EXPECT_EQ(log.entries.size(), 6u);
    for (size_t i = 0; i < log.entries.size(); ++i) EXPECT_EQ(log.entries[i].text, world().log[i].text);

    // Compares the whole console, so a further line of any kind would fail too.
    EXPECT_EQ(console(), "Ann joined as a hero.\n");
}

// The counterpart of the hero's join: the same hello with the other role unpauses the game and
// leaves the hero list alone.
TEST_F(JoinTest, TheRulerIsWelcomedWithHeroIdZeroAndTheGameNoLongerPaused) {
    start();
    TestClient& c = join(RulerRole, "Queen");
    ASSERT_TRUE(pump_until([&] { return c.count(MsgId::Snapshot) == 1; }));
    const Welcome welcome = *c.welcome();
    EXPECT_EQ(welcome.role, Role::ruler);
    EXPECT_EQ(welcome.hero_id, 0);
    EXPECT_NE(welcome.token, 0u);
    EXPECT_FALSE(c.snapshots().at(0).paused);
    // The four are those the default world starts with, so the join added none.
    EXPECT_EQ(world().heroes.size(), 4u);  // a ruler has no hero
    EXPECT_EQ(console(), "Queen joined as the ruler.\n");
}

// The role byte comes back unchanged as 7, while the server still makes hero 5 for the player and
// names it a hero on the console.
TEST_F(JoinTest, ARoleThatIsNeitherRulerNorHeroJoinsAsAHeroButCannotSteerIt) {
    start();
    TestClient& c = join(7, "Odd");
    const Welcome welcome = *c.welcome();
    EXPECT_EQ(static_cast<int>(welcome.role), 7);
    EXPECT_EQ(welcome.hero_id, 5);
    EXPECT_EQ(console(), "Odd joined as a hero.\n");

    // Asks for dx 5, so a dx still at 0 after delivery means the input was ignored. The rejoining
    // test further down shows the same message moving a real hero.
    c.send(encode_input(HeroInput{5, 6, true}), false);
    deliver(2);
    EXPECT_EQ(world().find_hero(5)->input.dx, 0);
}

// One refused hello. The role is a raw byte and the version a plain number, so a row can hold
// values a proper client would not send.
struct RefusalCase {
    // Becomes the test's name once other characters turn into underscores, so two rows must still
    // differ after that.
    const char* what;
    // Prepares the server after it has started and before the refused peer connects. It is called
    // without a check, so a row with nothing to prepare still needs an empty lambda.
    std::function<void(ServerTest&)> before;
    uint8_t role;
    int32_t version;
    uint64_t token;
    // The full refusal text, compared exactly; rewording it in the server means changing it here.
    const char* text;
};

// Joins the server fixture to the parameter interface, which gives TEST_P both the running server
// and the row.
class RefusalTest : public ServerTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, IsRefusedWithItsTextThenDisconnectedWithoutJoining) {
    const RefusalCase& param = GetParam();
    start();
    param.before(*this);
    // Taken after the preparation, so the join line of a ruler who is already seated belongs to
    // the baseline and only the refused peer can change it.
    const std::string console_before = console();
    const size_t heroes_before = world().heroes.size();

    TestClient& c = connect();
    // Sends the row's own version and token.
    hello(c, param.role, "Mallory", param.token, param.version);
    // The refusal must have arrived before the disconnect is awaited, so the peer learns the
    // reason first.
    ASSERT_TRUE(c.refusal().has_value());
    EXPECT_EQ(*c.refusal(), param.text);
    EXPECT_FALSE(c.welcome().has_value());
    ASSERT_TRUE(pump_until([&] { return c.disconnected; }));

    // No join line, no departure line, no hero, and a connected ruler keeps its slot.
    EXPECT_EQ(console(), console_before);
    EXPECT_EQ(world().heroes.size(), heroes_before);
    // Holds for the two rows whose preparation joins a ruler. That ruler connected first and is
    // clients_[0], the refused peer clients_[1]; in the other rows the refused peer is alone.
    if (clients_.size() > 1) {
        EXPECT_TRUE(clients_[0]->connected);
        EXPECT_TRUE(server().ruler_connected());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hellos, RefusalTest,
    ::testing::Values(
        RefusalCase{"older protocol", [](ServerTest&) {}, HeroRole, 3, 0,
                    "this server speaks protocol version 4, the client 3; update both to the same build"},
        RefusalCase{"newer protocol ruler", [](ServerTest&) {}, RulerRole, 5, 0,
                    "this server speaks protocol version 4, the client 5; update both to the same build"},
        RefusalCase{"second ruler", [](ServerTest& t) { t.join(RulerRole, "Queen"); }, RulerRole, 4, 0,
                    "this game already has a ruler"},
        RefusalCase{"second ruler with a wrong token",
                    [](ServerTest& t) { t.join(RulerRole, "Queen"); }, RulerRole, 4, 12345,
                    "this game already has a ruler"},
        RefusalCase{"new hero after the game is over", [](ServerTest& t) { t.server().game().concede(); },
                    HeroRole, 4, 0, "this game is over"},
        RefusalCase{"unknown hero token after the game is over",
                    [](ServerTest& t) { t.server().game().concede(); }, HeroRole, 4, 777, "this game is over"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        // GoogleTest accepts letters, digits and underscores here, so "older protocol" becomes
        // "older_protocol".
        std::string name = info.param.what;
        // Edits the characters in place through the reference. The cast to unsigned char is needed
        // because std::isalnum is undefined for negative values, which a plain char can hold.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The end of the game closes the door to new heroes, as the refusal table shows, but not to a
// ruler or to a hero whose token is known.
TEST_F(JoinTest, AfterTheGameIsOverARulerStillJoinsAndAHeroStillRejoins) {
    start();
    // Copies the Welcome, so Ann's token and hero id are at hand after the game has ended.
    const Welcome ann = *join(HeroRole, "Ann").welcome();
    server().game().concede();

    TestClient& ruler = join(RulerRole, "Queen");
    ASSERT_TRUE(ruler.welcome().has_value());
    EXPECT_EQ(ruler.welcome()->role, Role::ruler);

    // Ann's first connection is still open here, so this rejoin also takes over a live session.
    TestClient& back = join(HeroRole, "Ann", ann.token);
    ASSERT_TRUE(back.welcome().has_value());
    EXPECT_EQ(back.welcome()->hero_id, ann.hero_id);
}

TEST_F(JoinTest, ARefusedPeerIsNeverAdmittedByALaterHello) {
    start();
    TestClient& c = connect();
    // Both in one datagram, so the good one is already there when the bad one is refused.
    c.queue(TestClient::hello_bytes(3, HeroRole, "Mallory", 0));
    // Differs from the queued hello in its version alone, 4 instead of 3, so it would be admitted
    // on a fresh connection.
    c.send(TestClient::hello_bytes(4, HeroRole, "Mallory", 0));
    ASSERT_TRUE(pump_until([&] { return c.disconnected; }));
    // A single refusal shows that the second hello got no answer of its own.
    EXPECT_EQ(c.count(MsgId::Refusal), 1u);
    EXPECT_FALSE(c.welcome().has_value());
    EXPECT_EQ(world().heroes.size(), 4u);
    EXPECT_EQ(console(), "");
}

// The second hello asks for the ruler's free seat, so a server that acted on it would show a
// second Welcome or a connected ruler.
TEST_F(JoinTest, ASecondHelloOnAJoinedSessionIsIgnored) {
    start();
    TestClient& c = join(HeroRole, "Ann");
    c.send_hello(4, RulerRole, "Queen", 0);
    deliver(2);
    EXPECT_EQ(c.count(MsgId::Welcome), 1u);
    EXPECT_FALSE(server().ruler_connected());
    // Four generated heroes and Ann; the second hello neither added a hero nor took hers away.
    EXPECT_EQ(world().heroes.size(), 5u);
    EXPECT_TRUE(c.connected);
}

// The first connection is still open when the token comes in again, so the server must move the
// hero over and then drop the old peer.
TEST_F(JoinTest, AHeroRejoinsItsHeroByTokenAndTheOldConnectionIsDropped) {
    start();
    TestClient& first = join(HeroRole, "Ann");
    const Welcome welcome = *first.welcome();

    TestClient& second = join(HeroRole, "Ann again", welcome.token);
    ASSERT_TRUE(second.welcome().has_value());
    EXPECT_EQ(second.welcome()->hero_id, welcome.hero_id);
    EXPECT_EQ(second.welcome()->token, welcome.token);
    // Still five: the token led back to the existing hero instead of making a sixth.
    EXPECT_EQ(world().heroes.size(), 5u);
    ASSERT_TRUE(pump_until([&] { return first.disconnected; }));
    // Checked after the old peer has seen its disconnect, so the session that remains is the new
    // one.
    EXPECT_EQ(server().session_count(), 1u);

    // The new connection steers the same hero.
    second.send(encode_input(HeroInput{3, -4, true}), false);
    deliver(3);
    // Two different values, one of them negative, show a swapped axis or a lost sign.
    EXPECT_EQ(world().find_hero(welcome.hero_id)->input.dx, 3);
    EXPECT_EQ(world().find_hero(welcome.hero_id)->input.dy, -4);

    // Dropped without a departure line.
    EXPECT_EQ(console(), "Ann joined as a hero.\nAnn again rejoined as a hero.\n");
}

TEST_F(JoinTest, ARulerRejoiningByTokenTakesTheSlotFromTheOldConnectionAtOnce) {
    start();
    TestClient& first = join(RulerRole, "Queen");
    // Kept as a copy, because the first connection is about to be dropped.
    const uint64_t token = first.welcome()->token;

    TestClient& second = join(RulerRole, "Queen", token);
    ASSERT_TRUE(second.welcome().has_value());
    EXPECT_EQ(second.welcome()->token, token);
    ASSERT_TRUE(pump_until([&] { return first.disconnected; }));
    // The old connection's end must not clear the seat, which by now belongs to the new one.
    EXPECT_TRUE(server().ruler_connected());
    EXPECT_EQ(server().session_count(), 1u);
    EXPECT_EQ(console(), "Queen joined as the ruler.\nQueen rejoined as the ruler.\n");

    // Only the new connection rules.
    second.send(encode_argument(MsgId::Build, 0));
    deliver(3);
    // Argument 0 builds a market. The default 300 gold covers its price of 150, so the order can
    // fail only if the connection does not rule.
    EXPECT_EQ(world().kingdom.markets, 1);
}

TEST_F(JoinTest, ARulerWhoLeftRejoinsTheFreeSlotWithItsTokenWhichStaysTheSame) {
    start();
    TestClient& first = join(RulerRole, "Queen");
    const uint64_t token = first.welcome()->token;
    first.disconnect();
    // The server has to notice the departure first; otherwise the rejoin would take over a live
    // connection, which is the case tested above.
    ASSERT_TRUE(pump_until([&] { return !server().ruler_connected(); }));

    TestClient& back = join(RulerRole, "Queen", token);
    ASSERT_TRUE(back.welcome().has_value());
    EXPECT_EQ(back.welcome()->token, token);
    EXPECT_EQ(back.welcome()->hero_id, 0);
    EXPECT_TRUE(server().ruler_connected());
    ASSERT_TRUE(pump_until([&] { return back.count(MsgId::Snapshot) == 1; }));
    EXPECT_FALSE(back.snapshots().at(0).paused);
    EXPECT_EQ(console(),
              "Queen joined as the ruler.\n"
              "Queen (the ruler) disconnected; the game is paused until a ruler joins.\n"
              "Queen rejoined as the ruler.\n");

    // The token still holds for the next time.
    back.disconnect();
    // Runs a second round of leaving and returning, which shows that a rejoin does not use the
    // token up.
    ASSERT_TRUE(pump_until([&] { return !server().ruler_connected(); }));
    EXPECT_EQ(join(RulerRole, "Queen", token).welcome()->token, token);
}

TEST_F(JoinTest, ARulerJoiningWithoutTheTokenReplacesItSoTheOldOneNoLongerRejoins) {
    start();
    TestClient& first = join(RulerRole, "Queen");
    const uint64_t old_token = first.welcome()->token;
    first.disconnect();
    ASSERT_TRUE(pump_until([&] { return !server().ruler_connected(); }));
    advance(RulerSeatHoldSeconds + 1);  // the seat no longer waits for the old token

    // Token 0 means that no token is offered, so this is a fresh join and the seat gets a new
    // token.
    TestClient& second = join(RulerRole, "King", 0);
    const uint64_t new_token = second.welcome()->token;
    EXPECT_NE(new_token, 0u);
    EXPECT_NE(new_token, old_token);
    second.disconnect();
    ASSERT_TRUE(pump_until([&] { return !server().ruler_connected(); }));
    // Passes the hold of the second token too, so the old token meets a seat that waits for
    // nobody.
    advance(RulerSeatHoldSeconds + 1);

    TestClient& third = join(RulerRole, "Queen", old_token);
    ASSERT_TRUE(third.welcome().has_value());
    // The outdated token does not get her refused: she is admitted as a new ruler and given
    // another token.
    EXPECT_NE(third.welcome()->token, old_token);
    // Starts the search at the first "King", since the same line also stands earlier from the
    // first join. Were "King" absent, the search would start at npos and find nothing, so the
    // check would still fail.
    EXPECT_NE(console().find("Queen joined as the ruler.\n", console().find("King")), std::string::npos);
    EXPECT_EQ(console().find("rejoined"), std::string::npos);
}

// A token is all it takes to reclaim a seat or a hero, so it must not show up where others can
// read it.
TEST_F(JoinTest, TokensDifferAndNeverReachTheConsole) {
    start();
    const uint64_t a = join(HeroRole, "Ann").welcome()->token;
    const uint64_t b = join(HeroRole, "Bo").welcome()->token;
    const uint64_t r = join(RulerRole, "Queen").welcome()->token;
    EXPECT_NE(a, b);
    EXPECT_NE(a, r);
    EXPECT_NE(b, r);
    for (uint64_t token : {a, b, r}) {
        // 16 hex digits and the terminator need 17 bytes, so a 64-bit token fits.
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(token));
        EXPECT_EQ(console().find(std::to_string(token)), std::string::npos);
        EXPECT_EQ(console().find(hex), std::string::npos);
    }
}

// The role is a raw byte so that a row can use 7, which is neither ruler nor hero.
struct NameCase {
    std::string asked;
    uint8_t role;
    std::string shown;
};

// The limit counts bytes: 22 letters and a 2-byte character make 24 and stay whole, but after 23
// letters the character would end at 25 and goes entirely. Of an escape sequence only the control
// byte is dropped, so "[31m" remains as plain text. A name left empty becomes "The Crown" for a
// ruler and "Hero" for other roles.
TEST(PlayerName, DropsControlCharactersAndCutsTo24BytesOnACharacterBoundary) {
    const std::string e_acute = "\xC3\xA9";       // 2 bytes
    const std::string euro = "\xE2\x82\xAC";        // 3 bytes
    const std::string grin = "\xF0\x9F\x98\x80";   // 4 bytes
    const NameCase cases[] = {
        {"Ann", HeroRole, "Ann"},
        {"", RulerRole, "The Crown"},
        {"", HeroRole, "Hero"},
        {"", 7, "Hero"},
        {std::string(30, 'x'), HeroRole, std::string(24, 'x')},
        {std::string(24, 'x'), HeroRole, std::string(24, 'x')},
        {"Ann\nBo\tC\x1b[31m\x7f!", HeroRole, "AnnBoC[31m!"},
        {"\r\n\x01\x1f", RulerRole, "The Crown"},
        {"\r\n\x01\x1f", HeroRole, "Hero"},
        {std::string(22, 'x') + e_acute, HeroRole, std::string(22, 'x') + e_acute},
        {std::string(23, 'x') + e_acute, HeroRole, std::string(23, 'x')},
        {std::string(22, 'x') + euro, HeroRole, std::string(22, 'x')},
        {std::string(21, 'x') + grin, HeroRole, std::string(21, 'x')},
        {std::string(20, 'x') + grin + "yy", HeroRole, std::string(20, 'x') + grin},
        // Control characters go before the cut, so they cost no room.
        {std::string(10, '\n') + std::string(24, 'x'), HeroRole, std::string(24, 'x')},
        {"\xC3\xA9t\xC3\xA9", HeroRole, "\xC3\xA9t\xC3\xA9"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(player_name(c.asked, static_cast<Role>(c.role)), c.shown) << "asked: " << c.asked;
}

// In the row of six C2 and ten 9B bytes, the first five C2 lack a continuation, the sixth pairs
// with a 9B to form U+009B, and nine stray 9B bytes remain. All go, leaving room for 24 letters.
// After 22 letters the 3-byte euro does not fit, and the "y" behind it is not pulled forward.
TEST(PlayerName, DropsC1ControlsBidiControlsAndMalformedUtf8BeforeTheCut) {
    const std::string csi = "\xC2\x9B";            // U+009B, a terminal's control sequence introducer
    const std::string rlo = "\xE2\x80\xAE";         // U+202E, right-to-left override
    const std::string euro = "\xE2\x82\xAC";
    // Some literals are split, as in "\xAE" "b", because a hex escape takes in all hex digits that
    // follow and would swallow the b.
    const NameCase cases[] = {
        {"A" + csi + "31mB", HeroRole, "A31mB"},
        {"\xC2\x80|\xC2\x85|\xC2\x9F", HeroRole, "||"},
        {"\xC2\xA0\xC2\xA9", HeroRole, "\xC2\xA0\xC2\xA9"},  // U+00A0 and U+00A9 stay
        {"evil" + rlo + "txt.exe", HeroRole, "eviltxt.exe"},
        // Every embedding, override, isolate and mark; the characters beside them stay.
        {"a\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE" "b", HeroRole, "ab"},
        {"a\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9" "b", HeroRole, "ab"},
        {"a\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C" "b", HeroRole, "ab"},
        {"\xE2\x80\x8D\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xD8\x9B", HeroRole,
         "\xE2\x80\x8D\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xD8\x9B"},  // their neighbours stay
        // Malformed bytes go; the characters after them are read again.
        {"a\x80" "b\xBF" "c\xFF" "d\xFE", HeroRole, "abcd"},
        {"\xC0\xAF\xC1\xBF\xE0\x80\xAF\xF0\x80\x80\xAF" "x", HeroRole, "x"},  // overlong forms
        {"\xED\xA0\x80\xED\xBF\xBF\xED\x9F\xBF", HeroRole, "\xED\x9F\xBF"},       // surrogates; U+D7FF stays
        {"\xF4\x90\x80\x80\xF5\x80\x80\x80\xF4\x8F\xBF\xBF", HeroRole, "\xF4\x8F\xBF\xBF"},  // past U+10FFFF
        {"Ann\xE2\x82", HeroRole, "Ann"},                                        // cut short at the end
        {"\xE2\x82" + euro + "\xF0\x9F\x98" "B", HeroRole, euro + "B"},         // cut short in the middle
        {rlo + csi + "\xC3", RulerRole, "The Crown"},
        {rlo + csi + "\xC3", HeroRole, "Hero"},
        // What is dropped costs no room, and the cut never splits a character.
        {std::string(6, '\xC2') + std::string(10, '\x9B') + rlo + std::string(24, 'x'), HeroRole, std::string(24, 'x')},
        {std::string(23, 'x') + rlo + "y", HeroRole, std::string(23, 'x') + "y"},
        {std::string(22, 'x') + euro + "y", HeroRole, std::string(22, 'x')},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(player_name(c.asked, static_cast<Role>(c.role)), c.shown) << "asked: " << c.asked;
}

TEST_F(JoinTest, ANameWithTerminalAndDirectionControlsReachesNoConsoleOrPlayer) {
    start();
    // Dropped are U+009B, the right-to-left override, an overlong form and a surrogate. "Eve",
    // "2J", "nuR" and "!" remain, which gives the name expected below.
    TestClient& c = join(HeroRole, "Eve\xC2\x9B" "2J\xE2\x80\xAEnuR\xC0\xAF\xED\xA0\x80!");
    ASSERT_TRUE(pump_until([&] { return c.count(MsgId::Snapshot) >= 1 && c.count(MsgId::Log) >= 1; }));
    const std::string clean = "Eve2JnuR!";
    const int32_t id = c.welcome()->hero_id;
    EXPECT_EQ(world().find_hero(id)->name, clean);
    EXPECT_EQ(console(), clean + " joined as a hero.\n");
    const Snapshot snapshot = c.snapshots().at(0);
    ASSERT_EQ(snapshot.heroes.size(), 5u);
    EXPECT_EQ(snapshot.heroes[4].name, clean);
    // Position 0 means that the player's own joining line, the last of the chronicle, begins with
    // the filtered name.
    EXPECT_EQ(c.logs().at(0).entries.back().text.find(clean), 0u) << c.logs().at(0).entries.back().text;
}

// The name tries to end the console line early and add a forged one below it.
TEST_F(JoinTest, ANameWithLineBreaksCannotForgeConsoleLinesOrTheHeroName) {
    start();
    TestClient& c = join(HeroRole, "Eve\nQueen joined as the ruler.");
    const int32_t id = c.welcome()->hero_id;
    // Without the line break, the first 24 bytes end at the "r" of "ruler".
    const std::string expected = std::string("EveQueen joined as the r").substr(0, 24);
    EXPECT_EQ(world().find_hero(id)->name, expected);
    // Equality with the whole console proves that one line was printed, not two.
    EXPECT_EQ(console(), expected + " joined as a hero.\n");
}

}  // namespace
}  // namespace vh::net::test
