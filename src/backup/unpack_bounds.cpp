#include "backup/unpack_bounds.hpp"

#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "backup/member_paths.hpp"
#include "backup/progress.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

// The disk a folder lies on and the room left there for this process; a folder that is not there
// yet is judged by the nearest folder of its path that is.
std::pair<dev_t, std::uint64_t> disk_of(const std::string& folder) {
    for (fs::path there = folder; !there.empty(); there = there.parent_path()) {
        struct stat info {};
        struct statvfs room {};
        if (::stat(there.c_str(), &info) == 0 && ::statvfs(there.c_str(), &room) == 0) {
            return {info.st_dev, static_cast<std::uint64_t>(room.f_bavail) * room.f_frsize};
        }
        if (there == there.parent_path()) break;
    }
    // Nothing of the path can be looked at: the unpacking will say why, and no bound is made up.
    return {0, std::numeric_limits<std::uint64_t>::max()};
}

// The folders a member lies in below its tree, and the folder itself for a directory member.
std::size_t depth_of(const std::string& rest, bool directory) {
    const auto slashes = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '/'));
    return directory ? slashes + 1 : slashes;
}

}  // namespace

UnpackBounds UnpackBounds::measure(const Folders& folders) {
    UnpackBounds bounds;
    bounds.folders_ = folders;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const auto [device, left] = disk_of(folders[i]);
        auto shared = std::find_if(bounds.disks_.begin(), bounds.disks_.end(),
                                   [device = device](const Disk& disk) { return disk.device == device; });
        if (shared == bounds.disks_.end()) {
            bounds.disks_.push_back(Disk{.device = device, .left = left});
            shared = bounds.disks_.end() - 1;
        }
        bounds.disk_of_tree_[i] = static_cast<std::size_t>(shared - bounds.disks_.begin());
    }
    return bounds;
}

std::optional<std::string> UnpackBounds::refusal(archive_entry* entry, const std::string& archive,
                                                 Language language) {
    const char* name = archive_entry_pathname(entry);
    const std::string path = name != nullptr ? name : "";
    const std::optional<TreePlace> place = tree_place(path);
    if (!place) return std::nullopt;
    std::size_t tree = 0;
    while (tree_members[tree] != place->tree) ++tree;
    const bool directory = archive_entry_filetype(entry) == AE_IFDIR;
    if (depth_of(place->rest, directory) > most_tree_depth) {
        return say(language,
                   "{archive} holds {member}, which lies deeper than {depth} folders in its tree, deeper than any "
                   "backup of quolix goes, so nothing was changed.",
                   {{"archive", archive}, {"member", path}, {"depth", std::to_string(most_tree_depth)}});
    }
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) != nullptr) return std::nullopt;
    Disk& disk = disks_[disk_of_tree_[tree]];
    const auto size = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0));
    if (size <= disk.left - std::min(disk.left, disk.wanted)) {
        disk.wanted += size;
        return std::nullopt;
    }
    return say(language,
               "{archive} holds more files for {folder} than the {left} left on its disk, so nothing was changed. A "
               "restore unpacks the archive's trees beside the ones there and swaps them only once all are whole, so "
               "the disk needs room for both at once: free that much, or give the folder a larger disk.",
               {{"archive", archive}, {"folder", folders_[tree]}, {"left", byte_size_text(disk.left)}});
}

}  // namespace quolix
