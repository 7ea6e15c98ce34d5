// The run loop while the renderer refuses its frames, as it does while the window
// is minimised: a local game stands still, a networked player stays in its game.
// The program's own window and frames (under Xvfb on lavapipe), with refusals
// put in front of them, and a real server for the networked games.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "client/net_link.h"
#include "client/run.h"
#include "net/server.h"
#include "net/transport.h"
#include "render/check.h"
#include "render/meshes.h"
#include "support/child_process.h"
#include "client/x_display.h"  // last: Xlib's names are macros

namespace vh::client {
namespace {

using vh::test::ChildProcess;
using vh::test::ServerListening;

// The program's frames, refused while `refusing` is set; a drawn frame holds the
// keys of `held` down for the interface to see, as a player's finger would.
class RefusingFrames : public Frames {
public:
    explicit RefusingFrames(std::unique_ptr<Frames> frames) : frames_(std::move(frames)) {}

    bool closing() override { return frames_->closing(); }
    void poll_events() override { frames_->poll_events(); }
    void wait_events(double seconds) override { frames_->wait_events(seconds); }
    double time() override { return frames_->time(); }
    void request_screenshot(const std::filesystem::path& path) override { frames_->request_screenshot(path); }
    bool begin_frame(const std::array<float, 4>& clear) override {
        if (refusing) return false;
        return frames_->begin_frame(clear);
    }
    render::Shapes& shapes() override { return frames_->shapes(); }
    render::Meshes& meshes() override { return frames_->meshes(); }
    void draw_map(const glm::mat4& transform) override { frames_->draw_map(transform); }
    void draw_scene(const glm::mat4& view_projection, const render::SceneLight& light) override {
        frames_->draw_scene(view_projection, light);
    }
    void end_frame() override { frames_->end_frame(); }
    void wait_idle() override { frames_->wait_idle(); }

    bool refusing = false;

private:
    std::unique_ptr<Frames> frames_;
};

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Longer than the server waits on a player it hears nothing from.
constexpr double RefusalSeconds = net::LostAfterMs / 1000.0 + 5.0;
// Generous bounds on waits that end by an event.
constexpr double JoinSeconds = 120.0;

// What a pass does on its link: "update", and "input" with the hero's steering
// ("input 0" when at rest).
struct RecordingLink : Link {
    struct Hero : HeroCommands {
        explicit Hero(std::vector<std::string>& calls) : calls(calls) {}
        void set_input(const HeroInput& input) override {
            const bool rest = input.dx == 0 && input.dy == 0 && !input.attack;
            calls.push_back(rest ? "input 0" : "input");
        }
        bool sign_on(int32_t) override { return false; }
        void leave_bounty() override {}
        bool buy_gear() override { return false; }
        std::vector<std::string>& calls;
    };
    struct NoRuler : RulerCommands {
        bool build(int32_t) override { return false; }
        int32_t post_bounty(int32_t, int32_t, int64_t, bool) override { return 0; }
        bool cancel_bounty(int32_t) override { return false; }
        void concede() override {}
    };

    explicit RecordingLink(bool local) : local(local) {
        ::vh::Hero me;
        me.id = 1;
        me.name = "Tester";
        me.hp = me.max_hp = 100;
        game.heroes.push_back(me);
    }
    void update(double) override { calls.push_back("update"); }
    const World& world() const override { return game; }
    RulerCommands& ruler() override { return no_ruler; }
    HeroCommands& hero() override { return hero_commands; }
    int32_t my_hero_id() const override { return 1; }
    bool is_local() const override { return local; }
    int32_t speed() const override { return 1; }
    void set_speed(int32_t) override {}
    bool autopilot() const override { return false; }
    void set_autopilot(bool) override {}
    bool waiting_for_ruler() const override { return false; }
    std::string status_text() const override { return {}; }

    bool local;
    World game;
    std::vector<std::string> calls;
    Hero hero_commands{calls};
    NoRuler no_ruler;
};

class RefusedFrames : public ::testing::Test {
protected:
    // The window library starts once per process: starting it again after it
    // ended fails now and then on X. On an X server of its own: a window another
    // test opens on a shared one takes the keyboard focus, and the window library
    // then lets go of the keys this test holds.
    static bool start_glfw() {
        static const bool started = [] {
            static testing::PrivateDisplay display(1920, 1080, 96);
            if (!display.ready() || setenv("DISPLAY", display.name().c_str(), 1) != 0) return false;
            const bool ok = glfwInit() == GLFW_TRUE;
            if (ok) std::atexit(glfwTerminate);
            return ok;
        }();
        return started;
    }

    // One window and its frames for every test: the interface's fonts are the
    // process's, made for the one Dear ImGui context a program has.
    static void SetUpTestSuite() {
        if (!start_glfw()) return;
        frame_options().validation = true;
        // No models: the hero view draws its primitive shapes, quickly.
        frame_options().model_dir = std::filesystem::temp_directory_path() / "vh_run_loop_no_models";
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        window_ = glfwCreateWindow(1280, 720, "Varnholt", nullptr, nullptr);
        if (!window_) return;
        frames_ = new RefusingFrames(window_frames(window_, frame_options()));
        // One for the window: the window library takes a key only when it is newer than the last.
        keys_ = new testing::XKeys(window_);
    }
    static void TearDownTestSuite() {
        delete keys_;
        keys_ = nullptr;
        delete frames_;
        frames_ = nullptr;
        window_ = nullptr;
    }
    static Options& frame_options() {
        static Options options;
        return options;
    }

    void SetUp() override {
        ASSERT_TRUE(start_glfw()) << "the window tests need a display (run them under xvfb-run)";
        ASSERT_NE(frames_, nullptr) << "could not create a window";
        frames_->refusing = false;
        counts_at_start_ = render::message_counts();
        options_ = frame_options();
    }
    void TearDown() override {
        loop_.reset();
        const render::MessageCounts now = render::message_counts();
        EXPECT_EQ(now.errors, counts_at_start_.errors) << "validation errors";
        EXPECT_EQ(now.warnings, counts_at_start_.warnings) << "validation warnings";
    }

    // The loop over the frames with the options so far.
    void start() { loop_ = std::make_unique<FrameLoop>(*frames_, options_); }
    void join(uint16_t port, Role role, const std::string& name) {
        options_.role = role_number(role);
        options_.mode = ConnectToServer;
        options_.host = "127.0.0.1";
        options_.port = port;
        options_.name = name;
        start();
        ASSERT_TRUE(loop_->session().link) << loop_->form().error;
        ASSERT_TRUE(pass_until([&] { return loop_->has_view(); }, JoinSeconds)) << loop_->form().error;
    }
    net::Client& client() { return dynamic_cast<NetLink&>(*loop_->session().link).client(); }

    // Passes until `done` holds; false when the loop ends or `seconds` pass first.
    bool pass_until(const std::function<bool()>& done, double seconds) {
        const double until = seconds_now() + seconds;
        while (!done()) {
            if (seconds_now() > until || !loop_->pass()) return false;
        }
        return true;
    }

    // Every frame refused for `seconds`, `each` after every pass with the seconds gone.
    // Whether the client stayed joined throughout, with no reconnect.
    bool refuse_frames(double seconds, const std::function<void(double)>& each = {}) {
        frames_->refusing = true;
        const double start = seconds_now();
        bool joined = true;
        for (double gone = 0; gone < seconds; gone = seconds_now() - start) {
            if (!loop_->pass()) break;
            joined = joined && client().state() == net::ClientState::joined && client().reconnect_attempts() == 0;
            if (each) each(seconds_now() - start);
        }
        frames_->refusing = false;
        return joined;
    }

    // The loop goes, and its session with it (a link leaving gracefully).
    void finish() { loop_.reset(); }

    static inline GLFWwindow* window_ = nullptr;  // owned by the frames
    static inline RefusingFrames* frames_ = nullptr;
    static inline testing::XKeys* keys_ = nullptr;
    Options options_;
    std::unique_ptr<FrameLoop> loop_;
    render::MessageCounts counts_at_start_{};
};

TEST_F(RefusedFrames, ALocalGameStandsStillUntilAFrameIsDrawn) {
    options_.role = role_number(Role::hero);
    options_.mode = PlayHere;
    start();
    ASSERT_TRUE(loop_->pass());
    ASSERT_TRUE(loop_->has_view());
    const int64_t tick = loop_->session().link->world().tick;
    const int32_t drawn = loop_->frames_drawn();
    frames_->refusing = true;
    // A second of passes: twenty ticks, were the game updated.
    const double until = seconds_now() + 1.0;
    while (seconds_now() < until) ASSERT_TRUE(loop_->pass());
    EXPECT_EQ(loop_->session().link->world().tick, tick);
    EXPECT_EQ(loop_->frames_drawn(), drawn);
    frames_->refusing = false;
    EXPECT_TRUE(pass_until([&] { return loop_->session().link->world().tick > tick; }, JoinSeconds));
    EXPECT_GT(loop_->frames_drawn(), drawn);
}

// A drawn frame gives the hero's input once, at rest too, before the link's one
// update; a frame that cannot be drawn services a networked link with the hero at
// rest, and leaves a local game alone.
TEST_F(RefusedFrames, EachPassGivesTheHerosInputBeforeItsLinksUpdate) {
    start();
    testing::XKeys& keys = *keys_;
    ASSERT_TRUE(keys.ready());
    struct Case {
        bool local;
        std::vector<std::string> refused_pass;
    } cases[] = {
        {false, {"input 0", "update"}},
        {true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.local ? "local" : "networked");
        auto owned = std::make_unique<RecordingLink>(c.local);
        RecordingLink& link = *owned;
        PlaySession session;
        session.role = role_number(Role::hero);
        session.link = std::move(owned);
        loop_->session() = std::move(session);

        // The view comes after the link's update of a session without one.
        ASSERT_TRUE(loop_->pass());
        ASSERT_TRUE(loop_->session().world_view);
        EXPECT_EQ(link.calls, (std::vector<std::string>{"update", "input 0", "update"}));

        keys.key(XK_w, true, 0);
        keys.flush();
        // The press reaches the window with some poll soon, not always the next one.
        for (int pass = 0; pass < 200 && link.calls.front() != "input"; ++pass) {
            link.calls.clear();
            ASSERT_TRUE(loop_->pass());
        }
        ASSERT_EQ(link.calls.front(), "input") << "W never reached the hero view";
        for (const bool refused : {false, true, true, false, true, false}) {
            link.calls.clear();
            frames_->refusing = refused;
            ASSERT_TRUE(loop_->pass());
            if (refused) {
                EXPECT_EQ(link.calls, c.refused_pass);
            } else {
                EXPECT_EQ(link.calls, (std::vector<std::string>{"input", "update"}));
            }
        }
        keys.key(XK_w, false, 0);
        keys.flush();
        frames_->refusing = false;
        ASSERT_TRUE(loop_->pass());
        frames_->wait_idle();
        loop_->session().clear();
        frames_->meshes().clear();
    }
}

#if defined(VH_SERVER_PROGRAM) && defined(VH_BOT_PROGRAM)
// Longer than a same-address ruler join waits on a quiet ruler and than the server
// waits before dropping one: the ruler keeps its seat against a join from its own
// address, the game it rules keeps coming, and it leaves only when it goes.
TEST_F(RefusedFrames, ARulerStaysInItsGameWhileNothingCanBeDrawn) {
    ChildProcess server(VH_SERVER_PROGRAM, {"--port", "0", "--quiet"});
    const uint16_t port = server.wait_for_port(ServerListening, 60);
    ASSERT_NE(port, 0) << server.out << server.err;
    join(port, Role::ruler, "Queen");
    ASSERT_TRUE(server.wait_for_output("Queen joined as the ruler.\n", JoinSeconds)) << server.out;

    const int64_t first = client().world().tick;
    int64_t after_loss_limit = -1;  // the mirror's tick once the server would have dropped a silent player
    std::unique_ptr<ChildProcess> usurper;
    const bool joined = refuse_frames(RefusalSeconds, [&](double gone) {
        if (!usurper && gone > 2 * net::RulerSeatWaitSeconds)
            usurper = std::make_unique<ChildProcess>(VH_BOT_PROGRAM,
                                                     std::vector<std::string>{"--role", "ruler", "--connect",
                                                                              "127.0.0.1:" + std::to_string(port),
                                                                              "--name", "Usurper", "--quiet"});
        if (after_loss_limit < 0 && gone * 1000 > net::LostAfterMs) after_loss_limit = client().world().tick;
    });
    EXPECT_TRUE(joined);
    ASSERT_GE(after_loss_limit, 0);
    EXPECT_GT(after_loss_limit, first);
    EXPECT_GT(client().world().tick, after_loss_limit) << "no snapshot after the server's loss limit";

    ASSERT_TRUE(usurper);
    EXPECT_EQ(usurper->wait(JoinSeconds), 1) << usurper->err;

    server.read_some(0);
    EXPECT_EQ(server.out.find("Queen (the ruler) disconnected"), std::string::npos) << server.out;
    EXPECT_EQ(server.out.find("Usurper joined"), std::string::npos) << server.out;
    EXPECT_TRUE(loop_->session().ruler_view);
    finish();
    EXPECT_TRUE(server.wait_for_output("Queen (the ruler) disconnected; the game is paused until a ruler joins.\n",
                                       JoinSeconds))
        << server.out;
}
#endif

#ifdef VH_SERVER_PROGRAM
// A hero walking when its window stops drawing stops, stays in the game past the
// server's loss limit, and walks on once frames are drawn again. What the server
// holds as the hero's steering comes back in every snapshot.
TEST_F(RefusedFrames, AHeroStandsInItsGameWhileNothingCanBeDrawn) {
    ChildProcess server(VH_SERVER_PROGRAM, {"--port", "0", "--auto-ruler", "--quiet"});
    const uint16_t port = server.wait_for_port(ServerListening, 60);
    ASSERT_NE(port, 0) << server.out << server.err;
    join(port, Role::hero, "Walker");
    ASSERT_TRUE(server.wait_for_output("Walker joined as a hero.\n", JoinSeconds)) << server.out;

    const auto walking = [&] {
        const HeroInput& in = client().world().find_hero(client().hero_id())->input;
        return in.dx != 0 || in.dy != 0;
    };
    testing::XKeys& keys = *keys_;
    ASSERT_TRUE(keys.ready());
    keys.key(XK_w, true, 0);
    keys.flush();
    ASSERT_TRUE(pass_until(walking, JoinSeconds)) << "the hero never walked";

    // W stays down. Once the server has the hero at rest, it keeps it so.
    double stood_at = -1;
    bool walked_again = false;
    int64_t stood_tick = -1;
    const bool joined = refuse_frames(RefusalSeconds, [&](double gone) {
        if (stood_at < 0 && !walking()) {
            stood_at = gone;
            stood_tick = client().world().tick;
        }
        if (stood_at >= 0 && walking()) walked_again = true;
    });
    EXPECT_TRUE(joined);
    ASSERT_GE(stood_at, 0) << "the hero walked on while nothing was drawn";
    EXPECT_LT(stood_at, net::LostAfterMs / 1000.0) << "the hero stood only once the server dropped it";
    EXPECT_FALSE(walked_again);
    EXPECT_GT(client().world().tick, stood_tick) << "no snapshot while nothing was drawn";

    // Frames again: it walks on, in the same game.
    EXPECT_TRUE(pass_until(walking, JoinSeconds));
    keys.key(XK_w, false, 0);
    keys.flush();
    server.read_some(0);
    EXPECT_EQ(server.out.find("Walker (a hero) disconnected"), std::string::npos) << server.out;
    EXPECT_EQ(client().reconnect_attempts(), 0);
    finish();
    EXPECT_TRUE(server.wait_for_output("Walker (a hero) disconnected.\n", JoinSeconds)) << server.out;
}
#endif

}  // namespace
}  // namespace vh::client
