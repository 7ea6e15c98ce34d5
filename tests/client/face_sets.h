#pragma once
// The two sets of interface faces that the tests which depend on text widths
// run with: the files setup placed in assets/fonts (the real faces, or the
// stand-ins where it could not fetch them) and the stand-ins as setup places
// them, linked in the build tree. Both are on every machine that ran setup, so
// neither is ever skipped.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vh::client::testing {

struct FaceSet {
    std::string name;
    std::filesystem::path dir;
};

inline std::vector<FaceSet> face_sets() {
    return {{"assets", std::filesystem::path(VH_SOURCE_DIR) / "assets/fonts"}, {"stand_ins", VH_STAND_IN_FONTS}};
}

// Test names and failure messages name the set.
inline void PrintTo(const FaceSet& set, std::ostream* out) { *out << set.name << " (" << set.dir.string() << ")"; }

inline std::string face_set_name(const ::testing::TestParamInfo<FaceSet>& info) { return info.param.name; }

// Gives the test a failure, not the built-in font, where a set is missing.
inline void expect_faces(const FaceSet& set) {
    for (const char* file : {"AlegreyaSans-Regular.ttf", "AlegreyaSans-Bold.ttf", "Cinzel.ttf"})
        ASSERT_TRUE(std::filesystem::exists(set.dir / file)) << set.dir / file << ": run scripts/setup.sh first";
}

}  // namespace vh::client::testing
