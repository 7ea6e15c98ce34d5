#pragma once

// File access for model loading. Everything a model file names (buffers,
// images) must lie inside the model's own folder: rooted names and names
// that resolve outside it (through "..", or a link) are refused, only regular
// files are opened and no read is larger than MaxFileBytes.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <tiny_gltf.h>

namespace vh::model {

inline constexpr std::uintmax_t MaxFileBytes = 256u * 1024u * 1024u;

// Reads a whole regular file of at most `max_bytes`; false otherwise.
bool read_file(const std::filesystem::path& path, std::vector<unsigned char>& out,
               std::uintmax_t max_bytes = MaxFileBytes);

// The file `uri` names inside `folder`, taken as it stands (no decoding), or
// nothing when it is empty, rooted or resolves outside the folder.
std::optional<std::filesystem::path> confined_path(const std::filesystem::path& folder,
                                                   std::string_view uri);

// The folder the loader's file callbacks are confined to. tinygltf joins
// `base` and a URI with '/', so the callbacks strip that prefix again and
// refuse every other path (tinygltf also tries the working directory).
// Each file is read once: tinygltf keeps a copy per buffer that names it and
// reads an image file again for every image entry, so a short document
// naming one file many times would otherwise cost that file as many times.
struct ConfinedFolder {
    std::filesystem::path folder;
    std::string base; // as handed to tinygltf
    std::set<std::filesystem::path> read; // files already read, resolved
    std::map<std::string, std::optional<std::filesystem::path>> resolved; // by the path tinygltf built

    explicit ConfinedFolder(std::filesystem::path folder);
    // The URI part of a path tinygltf built, or nothing for a foreign path.
    std::optional<std::string_view> uri_of(const std::string& joined) const;
};

// File callbacks for tinygltf bound to `folder`, which must outlive them.
tinygltf::FsCallbacks confined_callbacks(ConfinedFolder& folder);

} // namespace vh::model
