#include "snapshot/folder_facts.hpp"

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "core/files.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

// How long the folders of a reading must have been left alone before it began for it to be kept.
// Longer than the coarsest modification times of the file systems the folders live on.
constexpr std::chrono::seconds quiet_before_kept{2};

// What tells whether a folder changed: the folder itself (a folder put in place of another is
// another one) and when its entries last changed. A folder that is not there has no stamp.
struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const fs::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return {};
    return {.exists = true,
            .device = info.st_dev,
            .inode = info.st_ino,
            .modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

std::vector<Stamp> stamps_of(const std::vector<fs::path>& folders) {
    std::vector<Stamp> stamps;
    stamps.reserve(folders.size());
    for (const fs::path& folder : folders) stamps.push_back(stamp_of(folder));
    return stamps;
}

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

template <class T>
struct Reading {
    std::vector<fs::path> folders;
    std::vector<Stamp> stamps;
    T value;
};

// The last kept reading of each place, by its path.
template <class T>
class KeptReadings {
public:
    // The reading of `place`: the kept one while none of its folders changed, else read again by
    // `read` from the folders `folders_of` names, and kept when they were quiet throughout.
    template <class FoldersOf, class Read>
    T get(const fs::path& place, FoldersOf folders_of, Read read) {
        std::shared_ptr<const Reading<T>> kept;
        {
            std::lock_guard lock(mutex_);
            if (auto found = kept_.find(place.string()); found != kept_.end()) kept = found->second;
        }
        // The folders are stat'ed outside the lock, so that loads at once do not wait on each other.
        if (kept && stamps_of(kept->folders) == kept->stamps) return kept->value;

        const std::int64_t began = now_ns();
        auto reading = std::make_shared<Reading<T>>();
        reading->folders = folders_of(place);
        reading->stamps = stamps_of(reading->folders);
        reading->value = read(place);
        const std::int64_t quiet_since = began - std::chrono::nanoseconds(quiet_before_kept).count();
        bool keep = stamps_of(reading->folders) == reading->stamps;
        for (const Stamp& stamp : reading->stamps) {
            if (stamp.exists && stamp.modified_ns >= quiet_since) keep = false;
        }
        {
            std::lock_guard lock(mutex_);
            if (keep) {
                kept_[place.string()] = reading;
            } else {
                kept_.erase(place.string());
            }
        }
        return reading->value;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Reading<T>>> kept_;
};

// The folders whose entries make the spool's messages: the context's folder, each mailbox and
// each folder of a mailbox but "tmp", where Asterisk records before a message is moved in.
std::vector<fs::path> spool_folders(const fs::path& root) {
    std::vector<fs::path> folders{root / asterisk::voicemail_context};
    std::error_code error;
    for (fs::directory_iterator mailboxes(folders.front(), error), end; !error && mailboxes != end;
         mailboxes.increment(error)) {
        std::error_code kind;
        if (!mailboxes->is_directory(kind)) continue;
        folders.push_back(mailboxes->path());
        std::error_code inner_error;
        for (fs::directory_iterator inner(mailboxes->path(), inner_error); !inner_error && inner != end;
             inner.increment(inner_error)) {
            if (inner->path().filename() == "tmp" || !inner->is_directory(kind)) continue;
            folders.push_back(inner->path());
        }
    }
    return folders;
}

std::vector<fs::path> the_folder(const fs::path& directory) { return {directory}; }

}  // namespace

std::vector<asterisk::VoicemailMessage> spool_messages(const fs::path& root) {
    static KeptReadings<std::vector<asterisk::VoicemailMessage>> kept;
    return kept.get(root, spool_folders, asterisk::scan_messages);
}

std::vector<asterisk::Sound> folder_sounds(const fs::path& directory) {
    static KeptReadings<std::vector<asterisk::Sound>> kept;
    return kept.get(directory, the_folder, asterisk::read_sounds);
}

std::optional<fs::path> folder_newest_file(const fs::path& directory) {
    static KeptReadings<std::optional<fs::path>> kept;
    return kept.get(directory, the_folder, newest_file);
}

}  // namespace quolix
