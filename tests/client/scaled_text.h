#pragma once
// The client's fonts (one set of faces, see face_sets.h) built at an interface
// scale on a display of a given size, as the run loop builds them; and the
// process-wide text state put back afterwards.

#include <filesystem>

#include <gtest/gtest.h>
#include <imgui.h>

#include "client/face_sets.h"
#include "client/ui_kit.h"

namespace vh::client::testing {

inline void scaled_text(const FaceSet& faces, ImVec2 display, float scale) {
    expect_faces(faces);
    text_scale = scale;
    build_fonts(faces.dir, scale);
    unsigned char* atlas = nullptr;
    int atlas_w = 0, atlas_h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&atlas, &atlas_w, &atlas_h);
    ImGui::GetIO().DisplaySize = display;
}

inline void unscaled_text() {
    text_scale = 0.0f;
    fonts() = {};
}

}  // namespace vh::client::testing
