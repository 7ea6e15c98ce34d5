#pragma once

// Per-entity playback: one clip at a time with a cross-fade from the last.

#include <cstdint>

#include "model/skeleton.h"

namespace vh::model {

struct PlayState {
    int32_t clip = -1; // -1: the rest pose
    float time = 0.0f;
    bool loop = true;
    float speed = 1.0f;
};

struct Animator {
    PlayState current;
    PlayState previous;
    float fade = 0.0f;         // length of the running cross-fade, 0 = none
    float fade_elapsed = 0.0f;
    Pose scratch;              // the previous clip's pose, kept between frames

    // Playing the clip already playing only changes its loop flag.
    void play(int32_t clip, bool loop, float fade_seconds);
    float advance(float dt);
    void evaluate(const Skeleton& skeleton, Pose& out);
    static void sample_state(const Skeleton& skeleton, const PlayState& state, Pose& pose);
};

} // namespace vh::model
