// The shaders compiled into the program: SPIR-V 1.6 modules with a "main"
// entry point for their stage and no debug names or source text.

#include "render/embedded_shaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vh::render {
namespace {

struct Module {
    std::string name;
    std::span<const uint32_t> words;
    uint32_t execution_model; // 0 vertex, 4 fragment
};

// Opcodes of the debug section.
bool is_debug(uint32_t opcode) {
    switch (opcode) {
    case 2:   // OpSourceContinued
    case 3:   // OpSource
    case 4:   // OpSourceExtension
    case 5:   // OpName
    case 6:   // OpMemberName
    case 7:   // OpString
    case 8:   // OpLine
    case 317: // OpNoLine
    case 330: // OpModuleProcessed
        return true;
    default:
        return false;
    }
}

TEST(EmbeddedShaders, SpirvOnePointSixWithMainAndNoDebugNames) {
    const std::vector<Module> modules = {
        {"shapes vertex", shaders::shapes_vert, 0},
        {"shapes fragment", shaders::shapes_frag, 4},
        {"mesh vertex", shaders::mesh_vert, 0},
        {"mesh fragment", shaders::mesh_frag, 4},
    };
    for (const Module& m : modules) {
        ASSERT_GT(m.words.size(), 5u) << m.name;
        EXPECT_EQ(m.words[0], 0x07230203u) << m.name << ": magic";
        EXPECT_EQ(m.words[1], 0x00010600u) << m.name << ": version";
        int entry_points = 0;
        std::vector<uint32_t> debug;
        size_t i = 5;
        while (i < m.words.size()) {
            const uint32_t count = m.words[i] >> 16;
            const uint32_t opcode = m.words[i] & 0xFFFFu;
            ASSERT_GT(count, 0u) << m.name << ": word " << i;
            ASSERT_LE(i + count, m.words.size()) << m.name << ": word " << i;
            if (opcode == 15) { // OpEntryPoint: model, function id, then the name
                ++entry_points;
                EXPECT_EQ(m.words[i + 1], m.execution_model) << m.name;
                const char* name = reinterpret_cast<const char*>(&m.words[i + 3]);
                EXPECT_EQ(std::string(name), "main") << m.name;
            }
            if (is_debug(opcode))
                debug.push_back(opcode);
            i += count;
        }
        EXPECT_EQ(entry_points, 1) << m.name;
        EXPECT_TRUE(debug.empty()) << m.name << ": " << debug.size() << " debug instructions, the first opcode "
                                   << (debug.empty() ? 0 : debug[0]);
    }
}

} // namespace
} // namespace vh::render
