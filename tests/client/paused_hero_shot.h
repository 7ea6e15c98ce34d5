#pragma once
// The real client as a hero in a paused local game (seed 42) on lavapipe, with an
// empty model folder so every model falls back to primitive shapes: five frames
// under validation, the last one saved as a screenshot in a scratch folder.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "client/program_run.h"

namespace vh::client::test {

class PausedHeroShot : public ::testing::Test {
protected:
    explicit PausedHeroShot(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {}
    void SetUp() override { std::filesystem::create_directories(dir / "models"); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs `program` and saves its last frame to `shot`.
    ProgramRun run_paused_hero(const std::filesystem::path& program, const std::filesystem::path& shot) const {
        return run_program(program.string() + " --hero --seed 42 --speed 0 --frames 5 --validation --screenshot " +
                           shot.string() + " --model-dir " + (dir / "models").string());
    }

    std::filesystem::path dir;
};

}  // namespace vh::client::test
