#pragma once
// Where a member of an archive may be restored to. The checks are made on the member's name as
// the archive holds it, before anything is written: only plain names ever reach the disk.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quolix {

// The folders a member of a tree may lie in below the tree itself, at most: far more than Asterisk
// ever makes (a voicemail message lies three deep), and few enough that walking and unpacking a
// tree stay cheap. A backup leaves out what lies deeper, and a restore refuses it.
inline constexpr std::size_t most_tree_depth = 16;

// The components of a member path when every one is a plain name (not empty, ".", ".." or a
// root); one trailing "/" of a directory member is allowed. None otherwise.
std::optional<std::vector<std::string>> plain_components(std::string_view member_path);

// A member that goes into one of the trees: the tree's member name and the path below it.
struct TreePlace {
    std::string tree;  // "recordings", "voicemail" or "sounds"
    std::string rest;  // one or more plain names joined by "/"
};

// The tree place of a member path; none for anything that is not a plain path below one of the
// three tree names (the bare tree name itself included).
std::optional<TreePlace> tree_place(std::string_view member_path);

// Why these directories cannot be restored into, or none: each must be absolute and not the root,
// and none may lie inside another (emptying one would empty the other).
std::optional<std::string> refuse_restore_directories(const std::vector<std::string>& directories);

}  // namespace quolix
