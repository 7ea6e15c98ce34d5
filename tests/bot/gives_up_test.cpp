// When the bot stops trying: only once no reconnect attempt is under way and none
// is left, so the twentieth attempt is allowed to finish.
#include <gtest/gtest.h>

#include "bot/bot.h"
#include "net/server_messages.h"
#include "support/child_process.h"

namespace vh::bot {
namespace {

TEST(BotGivesUp, OnlyAfterTheLastAttemptHasFailed) {
    int64_t now = 1'000'000'000;
    net::Client client([&] { return now; });
    client.set_auto_reconnect(true);
    // Joined once to a port where nothing answers, then lost.
    const test::HeldPort nobody;
    ASSERT_TRUE(client.connect("127.0.0.1", nobody.port(), Role::hero, "Hana"));
    const auto welcome = net::encode_welcome(net::MsgId::Welcome, net::Welcome{});
    client.handle_packet(welcome.data(), welcome.size());
    EXPECT_FALSE(gives_up(client));  // joined

    for (int attempt = 1; attempt <= 20; ++attempt) {
        client.fail("attempt failed");
        EXPECT_FALSE(gives_up(client)) << attempt;  // attempts are left
        now += 3'000'000'000;
        client.service(0);
        ASSERT_EQ(client.reconnect_attempts(), attempt);
        ASSERT_EQ(client.state(), net::ClientState::connecting);
        EXPECT_FALSE(gives_up(client)) << attempt;  // under way
    }
    EXPECT_FALSE(client.can_reconnect());
    now += 5'000'000'001;
    client.service(0);  // the last attempt times out
    EXPECT_EQ(client.state(), net::ClientState::failed);
    EXPECT_EQ(client.error(), "timed out connecting to the server");
    EXPECT_TRUE(gives_up(client));
}

TEST(BotGivesUp, ARefusalEndsItAtOnce) {
    net::Client client;
    client.set_auto_reconnect(true);
    const auto welcome = net::encode_welcome(net::MsgId::Welcome, net::Welcome{});
    client.handle_packet(welcome.data(), welcome.size());
    const auto refusal = net::encode_refusal("this game already has a ruler");
    client.handle_packet(refusal.data(), refusal.size());
    EXPECT_TRUE(gives_up(client));
}

}  // namespace
}  // namespace vh::bot
