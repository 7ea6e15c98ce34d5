// The interface's font files: setup places the real faces (checked against their
// pinned checksums) or, when it cannot fetch them, leaves the DejaVu stand-ins and
// says so in one line; the client's font atlas is built from those files. A clone
// holds one set or the other, and these tests pass with either.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_truetype.h>

#include "client/ui_kit.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

const fs::path SourceDir = VH_SOURCE_DIR;
const fs::path FontsDir = SourceDir / "assets/fonts";
const fs::path FontsScript = SourceDir / "scripts/fonts.sh";

const fs::path DejavuDir = "/usr/share/fonts/truetype/dejavu";

// Each face the client loads, and the DejaVu face setup puts in its place when
// the real one cannot be fetched.
struct Face {
    const char* file;
    const char* family;
    const char* style;
    const char* stand_in;
    const char* stand_in_family;
    const char* stand_in_style;
};
const Face Faces[] = {
    {"AlegreyaSans-Regular.ttf", "Alegreya Sans", "Regular", "DejaVuSansCondensed.ttf", "DejaVu Sans Condensed", "Book"},
    {"AlegreyaSans-Bold.ttf", "Alegreya Sans", "Bold", "DejaVuSansCondensed-Bold.ttf", "DejaVu Sans Condensed", "Bold"},
    {"Cinzel.ttf", "Cinzel", "Regular", "DejaVuSerifCondensed-Bold.ttf", "DejaVu Serif Condensed", "Bold"},
};

// The announcement setup makes when the stand-ins stay.
std::string stand_in_line(const fs::path& dir) {
    return "Fonts: Alegreya Sans and Cinzel could not be fetched or verified; DejaVu faces stand in for them in " +
           dir.string() + ".\n";
}

// Whether the fonts directory holds the real faces, by the script's own check.
bool real_faces_placed() {
    vh::test::ChildProcess verify("/bin/bash", {FontsScript.string(), "--verify", FontsDir.string()});
    return verify.wait(30.0) == 0;
}

std::vector<unsigned char> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One entry of the font's name table (Windows, Unicode, English), as ASCII.
std::string font_name(const stbtt_fontinfo& info, int name_id) {
    int length = 0;
    const char* utf16 = stbtt_GetFontNameString(&info, &length, STBTT_PLATFORM_ID_MICROSOFT,
                                                STBTT_MS_EID_UNICODE_BMP, STBTT_MS_LANG_ENGLISH, name_id);
    std::string text;
    for (int i = 1; utf16 && i < length; i += 2) text += utf16[i];
    return text;
}

// Runs the fonts script with `bin` first on the path, so `npm` is the one placed there.
int run_fonts_script(const fs::path& bin, const std::vector<std::string>& args, std::string& out) {
    std::vector<std::string> argv = {"PATH=" + bin.string() + ":/usr/bin:/bin", "bash", FontsScript.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    vh::test::ChildProcess script("/usr/bin/env", argv);
    const int code = script.wait(60.0);
    out = script.out;
    return code;
}

class ScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vh_font_files_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "bin");
    }
    void TearDown() override { fs::remove_all(dir_); }
    void fake_npm(const std::string& body) {
        const fs::path npm = dir_ / "bin/npm";
        std::ofstream(npm) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(npm, fs::perms::owner_all);
    }
    fs::path dir_;
};

// Either the real faces, each with its pinned checksum (the script's own check)
// and its licence beside it, or every one of them the DejaVu face setup links
// in its place and announces: never a mix, never another face.
TEST(FontFiles, SetupPlacedTheRealFacesOrTheStandInsItAnnounced) {
    const bool real = real_faces_placed();
    SCOPED_TRACE(real ? "the real faces" : "the stand-ins");
    if (real) {
        EXPECT_TRUE(fs::is_regular_file(FontsDir / "AlegreyaSans-OFL.txt"));
        EXPECT_TRUE(fs::is_regular_file(FontsDir / "Cinzel-OFL.txt"));
    }
    for (const Face& face : Faces) {
        if (!real) {
            ASSERT_TRUE(fs::is_symlink(FontsDir / face.file)) << face.file << ": run scripts/setup.sh first";
            EXPECT_EQ(fs::read_symlink(FontsDir / face.file), DejavuDir / face.stand_in) << face.file;
        }
        const std::vector<unsigned char> data = read_file(FontsDir / face.file);
        stbtt_fontinfo info;
        ASSERT_TRUE(!data.empty() && stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)))
            << face.file;
        EXPECT_EQ(font_name(info, 1), real ? face.family : face.stand_in_family) << face.file;
        EXPECT_EQ(font_name(info, 2), real ? face.style : face.stand_in_style) << face.file;
    }
}

// The tests lay out their panels with the stand-ins too, whatever this clone
// holds: the set in the build tree is the one setup places, face for face.
TEST(FontFiles, TheTestsStandInsAreTheOnesSetupPlaces) {
    const fs::path stand_ins = VH_STAND_IN_FONTS;
    for (const Face& face : Faces) {
        ASSERT_TRUE(fs::is_symlink(stand_ins / face.file)) << stand_ins / face.file;
        EXPECT_EQ(fs::read_symlink(stand_ins / face.file), DejavuDir / face.stand_in) << face.file;
        EXPECT_TRUE(fs::is_regular_file(stand_ins / face.file)) << face.file;
    }
}

TEST(FontFiles, TheAtlasIsBuiltFromThoseFiles) {
    ImGui::CreateContext();
    vh::client::build_fonts(FontsDir, 1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    const vh::client::FontSet& set = vh::client::fonts();
    const std::pair<ImFont*, const Face*> loaded[] = {
        {set.regular, &Faces[0]}, {set.bold, &Faces[1]}, {set.heading, &Faces[2]}, {set.title, &Faces[2]}};
    for (const auto& [font, face] : loaded) {
        ASSERT_NE(font, nullptr);
        const std::vector<unsigned char> data = read_file(FontsDir / face->file);
        stbtt_fontinfo info;
        ASSERT_TRUE(!data.empty() && stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)));
        const float scale = stbtt_ScaleForPixelHeight(&info, font->FontSize);
        // Glyph widths are the face's own: another face (or the built-in font) differs.
        for (const char c : std::string("WMil0")) {
            int advance = 0, bearing = 0;
            stbtt_GetCodepointHMetrics(&info, c, &advance, &bearing);
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
            ASSERT_NE(glyph, nullptr) << face->file << " " << c;
            EXPECT_NEAR(glyph->AdvanceX, static_cast<float>(advance) * scale, 0.01f) << face->file << " " << c;
        }
    }
    ImGui::DestroyContext();
    vh::client::fonts() = {};
    vh::client::text_scale = 0.0f;
}

TEST_F(ScratchDir, WithoutTheRegistryTheStandInsStayAndSetupSaysSoInOneLine) {
    const struct {
        const char* what;
        const char* npm;
    } cases[] = {
        {"registry unreachable", "exit 1"},
        {"checksum fails", "echo broken > fake-0.0.0.tgz; echo fake-0.0.0.tgz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "fonts");
        fake_npm(c.npm);
        std::string out;
        EXPECT_EQ(run_fonts_script(dir_ / "bin", {(dir_ / "fonts").string()}, out), 0);
        EXPECT_EQ(out, stand_in_line(dir_ / "fonts"));
        for (const Face& face : Faces) {
            EXPECT_TRUE(fs::is_symlink(dir_ / "fonts" / face.file)) << face.file;
            EXPECT_EQ(fs::read_symlink(dir_ / "fonts" / face.file), DejavuDir / face.stand_in) << face.file;
        }
        EXPECT_FALSE(fs::exists(dir_ / "fonts/AlegreyaSans-OFL.txt"));
        std::string verify_out;
        EXPECT_NE(run_fonts_script(dir_ / "bin", {"--verify", (dir_ / "fonts").string()}, verify_out), 0);
    }
}

// Setup run again keeps what it placed: the real faces without asking the
// registry; the stand-ins (as this clone has them) the same links, asking the
// registry again and saying so.
TEST_F(ScratchDir, FontsAlreadyInPlaceAreKept) {
    const bool real = real_faces_placed();
    SCOPED_TRACE(real ? "the real faces" : "the stand-ins");
    fs::create_directories(dir_ / "fonts");
    for (const Face& face : Faces) {
        if (real)
            fs::copy_file(FontsDir / face.file, dir_ / "fonts" / face.file);
        else
            fs::create_symlink(DejavuDir / face.stand_in, dir_ / "fonts" / face.file);
    }
    fake_npm("echo asked >> \"" + (dir_ / "asked").string() + "\"; exit 1");
    std::string out;
    EXPECT_EQ(run_fonts_script(dir_ / "bin", {(dir_ / "fonts").string()}, out), 0);
    EXPECT_EQ(out, real ? std::string() : stand_in_line(dir_ / "fonts"));
    EXPECT_EQ(fs::exists(dir_ / "asked"), !real);
    for (const Face& face : Faces) {
        EXPECT_EQ(fs::is_symlink(dir_ / "fonts" / face.file), !real) << face.file;
        if (!real) {
            EXPECT_EQ(fs::read_symlink(dir_ / "fonts" / face.file), DejavuDir / face.stand_in);
        }
    }
}

}  // namespace
