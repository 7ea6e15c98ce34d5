// The hero view's clip choice and motion measurement as pure functions of one
// actor: which clip plays at which rate, with what loop, and when an actor
// counts as moving.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "client/hero/actors.h"

namespace vh::client {
namespace {

// Clip numbers as a skeleton with every clip would give them.
AnimSet full_set(float walk_speed, float run_speed) {
    AnimSet set;
    set.idle = 0;
    set.walk = 1;
    set.run = 2;
    set.attack = 3;
    set.death = 4;
    set.walk_speed = walk_speed;
    set.run_speed = run_speed;
    return set;
}

TEST(LocomotionClip, TheNativeSpeedNearestOnALogScaleWinsAndSetsTheRate) {
    struct Case {
        const char* what;
        float walk_speed, run_speed, speed;
        int32_t clip;
        float rate;
    };
    const Case cases[] = {
        {"knight at the hero pace", 1.15f, 2.5f, 3.0f, 2, 1.2f},
        {"hero variant jogs slowly", 1.0f, 5.5f, 3.0f, 2, 3.0f / 5.5f},
        {"goblin pack", 0.8f, 2.4f, 2.0f, 2, 2.0f / 2.4f},
        {"a tie walks", 1.0f, 4.0f, 2.0f, 1, 2.0f},
        {"slow: walk, rate held at 0.5", 1.1f, 2.7f, 0.2f, 1, 0.5f},
        {"fast: run, rate held at 2", 1.1f, 2.7f, 10.0f, 2, 2.0f},
        {"spider: both speeds equal, walks", 1.2f, 1.2f, 2.0f, 1, 2.0f / 1.2f},
    };
    for (const Case& c : cases) {
        model::Animator animator;
        const float rate = pick_locomotion_clip(animator, full_set(c.walk_speed, c.run_speed), c.speed);
        EXPECT_EQ(animator.current.clip, c.clip) << c.what;
        EXPECT_FLOAT_EQ(rate, c.rate) << c.what;
        EXPECT_FLOAT_EQ(animator.current.speed, c.rate) << c.what;
        EXPECT_TRUE(animator.current.loop) << c.what;
    }
}

TEST(LocomotionClip, WithoutTheRatioItPlaysRunThenWalkThenIdleAtRateOne) {
    struct Case {
        const char* what;
        AnimSet set;
        float speed;
        int32_t clip;
    };
    AnimSet no_run = full_set(1.0f, 3.0f);
    no_run.run = -1;
    AnimSet no_walk = full_set(1.0f, 3.0f);
    no_walk.walk = -1;
    AnimSet idle_only = full_set(1.0f, 3.0f);
    idle_only.walk = idle_only.run = -1;
    AnimSet nothing;
    nothing.walk_speed = nothing.run_speed = 1.0f;
    const Case cases[] = {
        {"the beast: pace 0", full_set(0.0f, 0.0f), 0.0f, 2},
        {"dragon speeds 0 at any pace", full_set(0.0f, 0.0f), 3.0f, 2},
        {"negative native speed", full_set(-1.0f, 2.0f), 3.0f, 2},
        {"negative pace", full_set(1.0f, 2.0f), -3.0f, 2},
        {"no pace at all", full_set(1.0f, 2.0f), std::nanf(""), 2},
        {"no run clip", no_run, 3.0f, 1},
        {"no walk clip", no_walk, 3.0f, 2},
        {"idle only", idle_only, 3.0f, 0},
        {"no clips: rest pose", nothing, 3.0f, -1},
    };
    for (const Case& c : cases) {
        model::Animator animator;
        EXPECT_EQ(pick_locomotion_clip(animator, c.set, c.speed), 1.0f) << c.what;
        EXPECT_EQ(animator.current.clip, c.clip) << c.what;
        EXPECT_EQ(animator.current.speed, 1.0f) << c.what;
        EXPECT_TRUE(animator.current.loop) << c.what;
    }
}

TEST(ActionClip, EachActionFallsBackToTheNextClipThatExists) {
    struct Case {
        AnimAction action;
        int32_t full, idle_only;
        bool loop;
    };
    const Case cases[] = {
        {AnimAction::idle, 0, 0, true},   {AnimAction::walk, 1, 0, true},  {AnimAction::run, 2, 0, true},
        {AnimAction::attack, 3, 0, true}, {AnimAction::death, 4, 0, false},
    };
    AnimSet idle_only;
    idle_only.idle = 0;
    for (const Case& c : cases) {
        model::Animator full_animator, sparse_animator, empty_animator;
        play_action_clip(full_animator, full_set(1, 2), c.action);
        play_action_clip(sparse_animator, idle_only, c.action);
        play_action_clip(empty_animator, AnimSet{}, c.action);
        const int action = static_cast<int>(c.action);
        EXPECT_EQ(full_animator.current.clip, c.full) << action;
        EXPECT_EQ(full_animator.current.loop, c.loop) << action;
        EXPECT_EQ(sparse_animator.current.clip, c.idle_only) << action;
        EXPECT_EQ(sparse_animator.current.loop, c.loop) << action;
        EXPECT_EQ(empty_animator.current.clip, -1) << action;
    }
    // Walk without a walk clip runs; run without a run clip walks.
    AnimSet no_walk = full_set(1, 2);
    no_walk.walk = -1;
    AnimSet no_run = full_set(1, 2);
    no_run.run = -1;
    model::Animator a, b;
    play_action_clip(a, no_walk, AnimAction::walk);
    play_action_clip(b, no_run, AnimAction::run);
    EXPECT_EQ(a.current.clip, 2);
    EXPECT_EQ(b.current.clip, 1);

    // An unknown action leaves the animator as it was.
    model::Animator untouched;
    untouched.play(3, false, 0.0f);
    play_action_clip(untouched, full_set(1, 2), static_cast<AnimAction>(9));
    EXPECT_EQ(untouched.current.clip, 3);
    EXPECT_FALSE(untouched.current.loop);
}

TEST(ClipChoice, DeathBeatsAttackBeatsLocomotionAndMovingHasHysteresis) {
    const AnimSet set = full_set(1.15f, 2.5f);
    struct Step {
        float speed;
        bool moving;
        int32_t clip;
    };
    // Starts above 0.6, stops at or below 0.3.
    const Step steps[] = {{0.0f, false, 0}, {0.6f, false, 0}, {0.61f, true, 2},  {0.31f, true, 2},
                          {0.3f, false, 0}, {0.5f, false, 0}, {50.0f, true, 2}, {0.0f, false, 0}};
    AnimState state;
    for (const Step& s : steps) {
        state.speed = s.speed;
        choose_clip(state, set, false, false, 3.0f);
        EXPECT_EQ(state.moving, s.moving) << "speed " << s.speed;
        EXPECT_EQ(state.animator.current.clip, s.clip) << "speed " << s.speed;
        EXPECT_FLOAT_EQ(state.animator.current.speed, s.moving ? 1.2f : 1.0f) << "speed " << s.speed;
    }

    // While fighting the attack loops at rate 1, whatever the speed.
    state.speed = 10.0f;
    choose_clip(state, set, false, true, 3.0f);
    EXPECT_EQ(state.animator.current.clip, 3);
    EXPECT_TRUE(state.animator.current.loop);
    EXPECT_EQ(state.animator.current.speed, 1.0f);

    // Death plays once, also for a fighting actor; respawned, it walks on.
    choose_clip(state, set, true, true, 3.0f);
    EXPECT_EQ(state.animator.current.clip, 4);
    EXPECT_FALSE(state.animator.current.loop);
    EXPECT_EQ(state.animator.current.speed, 1.0f);
    choose_clip(state, set, false, false, 3.0f);
    EXPECT_EQ(state.animator.current.clip, 2);
    EXPECT_TRUE(state.animator.current.loop);
}

TEST(MotionMeasure, SpeedIsSmoothedAtRateTenCappedAtFiftyAndFacingFollowsTheStep) {
    AnimState state;
    // First sight: no speed, the facing stays (0, -1).
    follow_position(state, {5.0f, 1.0f, 5.0f}, 0.1f);
    EXPECT_EQ(state.speed, 0.0f);
    EXPECT_EQ(state.facing, glm::vec2(0.0f, -1.0f));
    EXPECT_TRUE(state.has_position);

    struct Step {
        glm::vec3 to;
        float dt;
        float speed;
        glm::vec2 facing;
    };
    const Step steps[] = {
        // 1 unit in 0.1 s: blend 1, 10 units a second, heading +x.
        {{6.0f, 1.0f, 5.0f}, 0.1f, 10.0f, {1.0f, 0.0f}},
        // 0.1 units in 0.05 s: blend 0.5 from 10 toward 2.
        {{6.0f, 1.0f, 4.9f}, 0.05f, 6.0f, {0.0f, -1.0f}},
        // Height changes are not ground speed; a tiny step keeps the facing.
        {{6.0f, 9.0f, 4.89995f}, 0.1f, 0.0005f, {0.0f, -1.0f}},
        // A jump of 100 units counts as 50 units a second.
        {{106.0f, 1.0f, 4.9f}, 0.1f, 50.0f, {1.0f, 0.0f}},
        // No time: no measurement and no blend.
        {{0.0f, 1.0f, 0.0f}, 0.0f, 50.0f, {-1.0f * 106.0f / std::hypot(106.0f, 4.9f), -4.9f / std::hypot(106.0f, 4.9f)}},
    };
    for (const Step& s : steps) {
        follow_position(state, s.to, s.dt);
        EXPECT_NEAR(state.speed, s.speed, 1e-3f) << s.to.x << ", " << s.to.z;
        EXPECT_NEAR(state.facing.x, s.facing.x, 1e-4f) << s.to.x << ", " << s.to.z;
        EXPECT_NEAR(state.facing.y, s.facing.y, 1e-4f) << s.to.x << ", " << s.to.z;
        EXPECT_EQ(state.last_position, s.to);
    }
}

TEST(ModelMatrix, TranslatesTurnsAboutUpAndScales) {
    const glm::mat4 plain = model_matrix({1, 2, 3}, {2, 3, 4}, 0.0f);
    EXPECT_EQ(plain, glm::mat4(glm::vec4(2, 0, 0, 0), glm::vec4(0, 3, 0, 0), glm::vec4(0, 0, 4, 0), glm::vec4(1, 2, 3, 1)));
    // A quarter turn takes +x to -z and +z to +x.
    const glm::mat4 turned = model_matrix({1, 2, 3}, {2, 1, 1}, std::numbers::pi_v<float> / 2);
    const glm::vec4 x = turned * glm::vec4(1, 0, 0, 1);
    const glm::vec4 z = turned * glm::vec4(0, 0, 1, 1);
    EXPECT_NEAR(x.x, 1.0f, 1e-5f);
    EXPECT_NEAR(x.z, 1.0f, 1e-5f);
    EXPECT_NEAR(z.x, 2.0f, 1e-5f);
    EXPECT_NEAR(z.z, 3.0f, 1e-5f);
    EXPECT_NEAR(x.y, 2.0f, 1e-5f);
}

}  // namespace
}  // namespace vh::client
