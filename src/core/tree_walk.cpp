#include "core/tree_walk.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quolix {
namespace {

// One folder on the way down: its handle, its entries and how many of them were met.
struct Level {
    std::optional<Folder> owned;  // none for the top, which the caller holds
    const Folder* folder = nullptr;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
    std::string name;            // its name in the folder above
    std::size_t path_above = 0;  // the length of the path before its name was added
};

Result<std::vector<FolderEntry>> sorted_entries(const Folder& folder) {
    Result<std::vector<FolderEntry>> entries = folder.entries();
    if (!entries) return entries.error();
    std::sort(entries->begin(), entries->end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace

Status walk_tree(const Folder& top, const TreeWalk& walk) {
    Result<std::vector<FolderEntry>> listed = sorted_entries(top);
    if (!listed) return listed.error();
    std::vector<std::unique_ptr<Level>> stack;
    stack.push_back(std::make_unique<Level>(Level{.folder = &top, .entries = std::move(*listed)}));
    std::string path;
    while (!stack.empty()) {
        Level& level = *stack.back();
        if (level.next == level.entries.size()) {
            if (stack.size() > 1 && walk.left) {
                const Level& above = *stack[stack.size() - 2];
                if (Status left = walk.left({*above.folder, level.name, path, EntryKind::folder}); !left) return left;
            }
            path.resize(level.path_above);
            stack.pop_back();
            continue;
        }
        const FolderEntry& entry = level.entries[level.next++];
        const std::size_t path_above = path.size();
        if (!path.empty()) path += '/';
        path += entry.name;
        // The stack holds the top and one level for each folder entered below it.
        if (entry.kind == EntryKind::folder && stack.size() <= walk.most_depth) {
            Result<Folder> inner = level.folder->enter(entry.name);
            if (!inner) {
                if (!level.folder->look(entry.name)) {  // gone since the listing
                    path.resize(path_above);
                    continue;
                }
                return inner.error();
            }
            if (walk.entered) {
                if (Status entered = walk.entered(*inner, path); !entered) return entered;
            }
            Result<std::vector<FolderEntry>> inside = sorted_entries(*inner);
            if (!inside) return inside.error();
            auto below = std::make_unique<Level>(Level{.owned = std::move(*inner),
                                                       .entries = std::move(*inside),
                                                       .name = entry.name,
                                                       .path_above = path_above});
            below->folder = &*below->owned;
            stack.push_back(std::move(below));
            continue;
        }
        if (walk.met) {
            if (Status met = walk.met({*level.folder, entry.name, path, entry.kind}); !met) return met;
        }
        path.resize(path_above);
    }
    return Ok{};
}

}  // namespace quolix
