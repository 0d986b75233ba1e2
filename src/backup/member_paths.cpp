/*
 * Judges both sides of a restore: the member names an archive holds and the directories they would
 * go into. tree_place builds on plain_components, so a path gets a place only after each of its
 * components has passed. refuse_restore_directories first settles the directories and then
 * compares them in pairs. Nothing here writes to the disk, but settling a directory reads the file
 * system to follow links.
 */
#include "backup/member_paths.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "backup/archive_writer.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

// The path with links of its existing part resolved and dots removed, for comparing.
fs::path settled(const std::string& directory) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(directory, error);
    // Where the file system gives an error, the path is tidied as text alone: dots go, links are
    // not followed.
    if (error) path = fs::path(directory).lexically_normal();
    return path;
}

bool inside(const fs::path& inner, const fs::path& outer) {
    // Compares whole components, not characters: "/a/b" uses up all of "/a" and so lies inside it,
    // while "/ab" differs at its first name. Equal paths count as inside each other.
    auto outer_end = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end()).first;
    // A trailing "/" of the outer path counts as nothing.
    return std::all_of(outer_end, outer.end(), [](const fs::path& part) { return part.empty(); });
}

}  // namespace

std::optional<std::vector<std::string>> plain_components(std::string_view member_path) {
    // Takes off one "/" only, so "a//" still ends in an empty component and is refused below, as
    // is a path that begins with "/".
    if (ends_with(member_path, "/")) member_path.remove_suffix(1);
    if (member_path.empty()) return std::nullopt;
    std::vector<std::string> components = split(member_path, '/');
    for (const std::string& component : components) {
        if (component.empty() || component == "." || component == "..") return std::nullopt;
    }
    return components;
}

std::optional<TreePlace> tree_place(std::string_view member_path) {
    auto components = plain_components(member_path);
    if (!components || components->size() < 2) return std::nullopt;
    const std::string& tree = components->front();
    if (std::find(std::begin(tree_members), std::end(tree_members), tree) == std::end(tree_members)) {
        return std::nullopt;
    }
    TreePlace place{.tree = tree};
    // Starts at 1 to leave out the tree's own name: "voicemail/default/100/" gives the tree
    // "voicemail" and the rest "default/100".
    for (std::size_t i = 1; i < components->size(); ++i) {
        if (i > 1) place.rest += '/';
        place.rest += (*components)[i];
    }
    return place;
}

std::optional<std::string> refuse_restore_directories(const std::vector<std::string>& directories) {
    std::vector<fs::path> settled_paths;
    for (const std::string& directory : directories) {
        fs::path path = settled(directory);
        // The absolute test needs the text as given, since settling can turn a relative path into
        // an absolute one. The root test needs the settled path, so that "/srv/.." or a link to
        // "/" is caught too.
        if (!fs::path(directory).is_absolute() || path == path.root_path()) {
            return fmt::format("{} cannot be restored into: it must be an absolute path other than /", directory);
        }
        settled_paths.push_back(path);
    }
    for (std::size_t i = 0; i < directories.size(); ++i) {
        // Runs over both orders of each pair because inside() works one way only. The same
        // directory given twice is refused as well; i != j merely keeps an entry from being
        // compared with itself.
        for (std::size_t j = 0; j < directories.size(); ++j) {
            if (i != j && inside(settled_paths[i], settled_paths[j])) {
                return fmt::format("{} lies inside {}, so restoring one would empty the other", directories[i],
                                   directories[j]);
            }
        }
    }
    return std::nullopt;
}

}  // namespace quolix
