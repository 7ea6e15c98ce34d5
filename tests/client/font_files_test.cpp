// The interface's font files: setup places the real faces (checked against their
// pinned checksums) or, when it cannot fetch them, leaves the DejaVu stand-ins and
// says so in one line; the client's font atlas is built from those files.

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

const fs::path source_dir = VH_SOURCE_DIR;
const fs::path fonts_dir = source_dir / "assets/fonts";
const fs::path fonts_script = source_dir / "scripts/fonts.sh";

struct Face {
    const char* file;
    const char* family;
    const char* style;
};
const Face faces[] = {
    {"AlegreyaSans-Regular.ttf", "Alegreya Sans", "Regular"},
    {"AlegreyaSans-Bold.ttf", "Alegreya Sans", "Bold"},
    {"Cinzel.ttf", "Cinzel", "Regular"},
};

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
    std::vector<std::string> argv = {"PATH=" + bin.string() + ":/usr/bin:/bin", "bash", fonts_script.string()};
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

TEST(FontFiles, SetupPlacedTheRealFacesWithTheirLicences) {
    // The script's own check: each file a regular file with its pinned checksum.
    vh::test::ChildProcess verify("/bin/bash", {fonts_script.string(), "--verify", fonts_dir.string()});
    EXPECT_EQ(verify.wait(30.0), 0) << "run scripts/setup.sh (or scripts/fonts.sh) first";
    EXPECT_TRUE(fs::is_regular_file(fonts_dir / "AlegreyaSans-OFL.txt"));
    EXPECT_TRUE(fs::is_regular_file(fonts_dir / "Cinzel-OFL.txt"));
    for (const Face& face : faces) {
        const std::vector<unsigned char> data = read_file(fonts_dir / face.file);
        stbtt_fontinfo info;
        ASSERT_TRUE(!data.empty() && stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)))
            << face.file;
        EXPECT_EQ(font_name(info, 1), face.family) << face.file;
        EXPECT_EQ(font_name(info, 2), face.style) << face.file;
    }
}

TEST(FontFiles, TheAtlasIsBuiltFromThoseFiles) {
    ImGui::CreateContext();
    vh::client::build_fonts(fonts_dir, 1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    const vh::client::FontSet& set = vh::client::fonts();
    const std::pair<ImFont*, const Face*> loaded[] = {
        {set.regular, &faces[0]}, {set.bold, &faces[1]}, {set.heading, &faces[2]}, {set.title, &faces[2]}};
    for (const auto& [font, face] : loaded) {
        ASSERT_NE(font, nullptr);
        const std::vector<unsigned char> data = read_file(fonts_dir / face->file);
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
        EXPECT_EQ(out, "Fonts: Alegreya Sans and Cinzel could not be fetched or verified; DejaVu faces stand in for them in " +
                           (dir_ / "fonts").string() + ".\n");
        for (const char* name : {"AlegreyaSans-Regular.ttf", "AlegreyaSans-Bold.ttf", "Cinzel.ttf"}) {
            EXPECT_TRUE(fs::is_symlink(dir_ / "fonts" / name)) << name;
            EXPECT_EQ(fs::read_symlink(dir_ / "fonts" / name).parent_path(), "/usr/share/fonts/truetype/dejavu");
        }
        EXPECT_FALSE(fs::exists(dir_ / "fonts/AlegreyaSans-OFL.txt"));
        std::string verify_out;
        EXPECT_NE(run_fonts_script(dir_ / "bin", {"--verify", (dir_ / "fonts").string()}, verify_out), 0);
    }
}

TEST_F(ScratchDir, FacesAlreadyInPlaceAreKeptWithoutAsking) {
    fs::create_directories(dir_ / "fonts");
    for (const Face& face : faces) fs::copy_file(fonts_dir / face.file, dir_ / "fonts" / face.file);
    fake_npm("echo asked >> \"" + (dir_ / "asked").string() + "\"; exit 1");
    std::string out;
    EXPECT_EQ(run_fonts_script(dir_ / "bin", {(dir_ / "fonts").string()}, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(fs::exists(dir_ / "asked"));
    for (const Face& face : faces) EXPECT_FALSE(fs::is_symlink(dir_ / "fonts" / face.file));
}

}  // namespace
