/*
 * Gives tinygltf file access that is confined to one folder. Its callbacks receive a path already
 * joined to the folder's name, strip that prefix, resolve the rest inside the folder and read the
 * file under a size limit. They share a ConfinedFolder through the user pointer, which remembers
 * how each name resolved and which files were already asked for.
 */
#include <cctype>
#include <fstream>
#include <system_error>

#include "model/gltf_files.h"

namespace vh::model {

namespace fs = std::filesystem;

// The size is checked before memory is taken for it. On failure `out` is left empty, so a caller
// does not see partial data.
bool read_file(const fs::path& path, std::vector<unsigned char>& out, std::uintmax_t max_bytes) {
    out.clear();
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || ec) return false;
    std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > max_bytes) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
    // A file that shrank after its size was taken gives fewer bytes and is refused.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        out.clear();
        return false;
    }
    return true;
}

std::optional<fs::path> confined_path(const fs::path& folder, std::string_view uri) {
    if (uri.empty() || uri.front() == '/' || uri.front() == '\\') return std::nullopt;
    // The OS would stop reading the name at a NUL that the checks below see past.
    if (uri.find('\0') != std::string_view::npos) return std::nullopt;
    // A drive letter ("C:...") roots a name on Windows even without a slash.
    if (uri.size() >= 2 && std::isalpha(static_cast<unsigned char>(uri[0])) && uri[1] == ':') return std::nullopt;
    fs::path relative{std::string(uri)};
    if (relative.has_root_path()) return std::nullopt;
    std::error_code ec;
    // Both paths are made canonical, with links and ".." resolved, because the comparison below
    // looks only at their text. The weak form accepts a name that does not exist yet.
    fs::path base = fs::weakly_canonical(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) return std::nullopt;
    fs::path target = fs::weakly_canonical(base / relative, ec);
    if (ec) return std::nullopt;
    fs::path inside = target.lexically_relative(base);
    // From base /m/a, "../b.bin" resolves to /m/b.bin, whose relative path starts with ".." and is
    // refused. The folder itself (".") is not a file to read.
    if (inside.empty() || inside == "." || *inside.begin() == "..") return std::nullopt;
    return target;
}

ConfinedFolder::ConfinedFolder(fs::path f) : folder(std::move(f)) {
    base = folder.empty() ? std::string(".") : folder.string();
}

std::optional<std::string_view> ConfinedFolder::uri_of(const std::string& joined) const {
    std::string_view j = joined;
    std::string_view b = base;
    if (j.substr(0, b.size()) != b) return std::nullopt;
    j.remove_prefix(b.size());
    // A matching prefix must end at a separator: with base "m/a", the path "m/ab/x" is foreign
    // although its first three characters agree.
    if (!b.empty() && b.back() != '/') {
        if (j.empty() || j.front() != '/') return std::nullopt;
        j.remove_prefix(1);
    }
    return j;
}

namespace {

// Resolving costs a few system calls per name; a document may repeat a
// name many thousand times.
std::optional<fs::path> resolve(const std::string& joined, void* user) {
    auto* folder = static_cast<ConfinedFolder*>(user);
    auto known = folder->resolved.find(joined);
    // Refusals are remembered too, as an empty optional.
    if (known != folder->resolved.end()) return known->second;
    std::optional<std::string_view> uri = folder->uri_of(joined);
    std::optional<fs::path> path = uri ? confined_path(folder->folder, *uri) : std::nullopt;
    folder->resolved.emplace(joined, path);
    return path;
}

bool file_exists(const std::string& joined, void* user) {
    std::optional<fs::path> path = resolve(joined, user);
    std::error_code ec;
    return path && fs::is_regular_file(*path, ec) && !ec;
}

// No expansion: "~" and environment variables stay literal.
std::string expand_nothing(const std::string& path, void*) { return path; }

bool read_whole_file(std::vector<unsigned char>* out, std::string* err, const std::string& joined, void* user) {
    std::optional<fs::path> path = resolve(joined, user);
    // The resolved path is recorded before the read, so two spellings of one file count as the
    // same, and a second request fails even if the first read did.
    if (path && static_cast<ConfinedFolder*>(user)->read.insert(*path).second && read_file(*path, *out)) return true;
    if (err) *err += "refused or unreadable";
    return false;
}

bool write_nothing(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not allowed";
    return false;
}

} // namespace

tinygltf::FsCallbacks confined_callbacks(ConfinedFolder& folder) {
    tinygltf::FsCallbacks callbacks{};
    callbacks.FileExists = &file_exists;
    callbacks.ExpandFilePath = &expand_nothing;
    callbacks.ReadWholeFile = &read_whole_file;
    callbacks.WriteWholeFile = &write_nothing;
    callbacks.user_data = &folder;
    return callbacks;
}

} // namespace vh::model
