#pragma once
// A walk over the tree below an open folder (core/folder.hpp), depth first, each folder's entries
// in byte order of their names. The walk keeps an explicit stack of one open folder per level and
// one path of the names walked, so a deep tree costs memory in proportion to its depth and never
// the thread's own stack; and it enters folders only down to a depth of its own, so that a folder
// nested thousands deep (mkdir and cd in a loop: no path is ever long) is met as one entry and
// never walked. Nothing is followed through a link. Blocking: call it through run_blocking.

#include <cstddef>
#include <functional>
#include <string_view>

#include "core/folder.hpp"
#include "core/result.hpp"

namespace quolix {

// One entry as the walk meets it: the folder it lies in, its name, and its path below the top
// ("a/b/name").
struct TreeEntry {
    const Folder& folder;
    std::string_view name;
    std::string_view path;
    EntryKind kind = EntryKind::other;
};

struct TreeWalk {
    // The folders below the top entered at most: a folder at the top is one deep.
    std::size_t most_depth = 0;
    // Each folder entered, with its handle, before its entries are met.
    std::function<Status(const Folder& entered, std::string_view path)> entered;
    // Each entry that is not a folder entered: a file, a link, anything else, and a folder that
    // lies deeper than most_depth (kind folder), which is left as it is.
    std::function<Status(const TreeEntry& entry)> met;
    // Each folder entered, once its entries were all met, before the walk goes back up.
    std::function<Status(const TreeEntry& entry)> left;
};

// Walks the tree below `top`. The first error of a callback, or of listing or entering a folder,
// ends the walk and is given; a folder gone since its folder was listed is passed over.
Status walk_tree(const Folder& top, const TreeWalk& walk);

}  // namespace quolix
