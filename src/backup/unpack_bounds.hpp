#pragma once
// What an archive may unpack onto this machine, judged by each member's header before any of its
// content is read: a member of a tree lies no deeper than a backup ever goes, and the files of the
// trees fit into the room left on the disks the trees' folders lie on. An archive of a few
// kilobytes may declare terabytes; it is refused before a byte of it is written or even hashed.
// Blocking (it asks the file system for the room left).

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/archive_writer.hpp"
#include "core/language.hpp"

struct archive_entry;

namespace quolix {

class UnpackBounds {
public:
    using Folders = std::array<std::string, std::size(tree_members)>;

    // The room left on the disk of each tree's folder (or of the nearest folder of its path that
    // is there yet), the trees on one disk sharing it.
    static UnpackBounds measure(const Folders& folders);

    // Why the member may not be unpacked, as the sentence of a refusal of the whole archive; none
    // when it may. The files seen so far count against the room of their tree's disk.
    std::optional<std::string> refusal(archive_entry* entry, const std::string& archive, Language language);

private:
    struct Disk {
        dev_t device = 0;
        std::uint64_t left = 0;
        std::uint64_t wanted = 0;
    };
    Folders folders_;
    std::vector<Disk> disks_;
    std::array<std::size_t, std::size(tree_members)> disk_of_tree_{};
};

}  // namespace quolix
