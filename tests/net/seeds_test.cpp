// The fuzz seeds are golden messages: each must be taken by its reader, so a
// fuzz run starts from inputs that reach the round-trip checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/client_messages.h"
#include "net/server_messages.h"
#include "net/snapshot.h"

namespace vh::net {
namespace {

using Packet = std::vector<std::uint8_t>;

// Runs the stored fuzz seeds through the message decoders. The test walks the seed folders, and
// each folder's name tells taken which decoder its files are for; a seed passes when its first
// byte is an id of that reader and the rest decodes.
bool taken(const std::string& reader, const Packet& p) {
    ByteReader r = ByteReader::over(p);
    // Zero equals none of the ids compared below, so an id left unset matches no reader.
    std::uint8_t id = 0;
    r.read_u8(id);
    if (reader == "hello") return id == 0x01 && decode_hello(r).has_value();
    if (reader == "input") return id == 0x02 && decode_input(r).has_value();
    if (reader == "post_bounty") return id == 0x07 && decode_post_bounty(r).has_value();
    // One decoder serves three ids, so seeds for any of them may share this folder.
    if (reader == "argument") return (id == 0x03 || id == 0x06 || id == 0x08) && decode_argument(r).has_value();
    if (reader == "welcome") return id == 0x40 && decode_welcome(r).has_value();
    if (reader == "refusal") return id == 0x41 && decode_refusal(r).has_value();
    if (reader == "log") return id == 0x43 && decode_log(r).has_value();
    if (reader == "snapshot") return id == 0x42 && decode_snapshot(r).has_value();
    // A new seed folder needs a branch above or a skip in the test, or its files fail here.
    ADD_FAILURE() << "no reader named " << reader;
    return false;
}

TEST(FuzzSeeds, EverySeedIsAValidMessageForItsReader) {
    const std::filesystem::path root = std::filesystem::path(VH_SOURCE_DIR) / "fuzz" / "seeds";
    int count = 0;
    for (const auto& dir : std::filesystem::directory_iterator(root)) {
        if (dir.path().filename() == "model" || dir.path().filename() == "image") continue; // files, not messages
        for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
            std::ifstream in(file.path(), std::ios::binary);
            // Stream buffer iterators copy raw bytes; formatted reading would skip those that look
            // like whitespace.
            const Packet p{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            EXPECT_TRUE(taken(dir.path().filename().string(), p)) << file.path();
            ++count;
        }
    }
    // Without a minimum, empty folders would pass, as the loops would check nothing. It counts
    // files in total, not per reader.
    EXPECT_GE(count, 8);
}

}  // namespace
}  // namespace vh::net
