#include "asterisk/removed_mailboxes.hpp"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "asterisk/file_names.hpp"
#include "asterisk/voicemail_spool.hpp"
#include "core/folder.hpp"
#include "core/text.hpp"

namespace quolix::asterisk {
namespace fs = std::filesystem;
namespace {

// The folder Asterisk records a message into before it is the mailbox's.
constexpr std::string_view recording_folder = "tmp";

// Whether a file in the mailbox's tmp folder changed less than recording_under_way before `now`.
bool is_recording_into(const Folder& mailbox, std::chrono::system_clock::time_point now) {
    Result<Folder> recording = mailbox.enter(recording_folder);
    if (!recording) return false;
    for (const std::string& name : entry_names(*recording, EntryKind::file)) {
        const std::optional<struct stat> info = recording->look(name);
        if (!info) continue;
        const auto changed = std::chrono::system_clock::from_time_t(info->st_mtim.tv_sec);
        if (now - changed < recording_under_way) return true;
    }
    return false;
}

// Removes everything in the folder `name` of `parent`, and leaves the folder.
Status empty_folder(const Folder& parent, const std::string& name) {
    Result<Folder> folder = parent.enter(name);
    if (!folder) return folder.error();
    Result<std::vector<FolderEntry>> entries = folder->entries();
    if (!entries) return entries.error();
    for (const FolderEntry& entry : *entries) {
        if (Status removed = folder->remove(entry.name); !removed) return removed.error();
    }
    return Ok{};
}

// The context and the mailbox's plain name in it; none when there is no spool or no such name.
struct MailboxPlace {
    Folder context;
    std::string name;
};

Result<std::optional<MailboxPlace>> find_mailbox(const fs::path& root, std::string_view extension) {
    auto name = last_path_component(extension);
    if (!name) return std::optional<MailboxPlace>();
    Result<Folder> context = open_voicemail_context(root);
    if (!context) {
        if (!fs::exists(root / voicemail_context)) return std::optional<MailboxPlace>();
        return context.error();
    }
    return std::optional<MailboxPlace>(MailboxPlace{.context = std::move(*context), .name = std::move(*name)});
}

// The files of one message in its folder: its description and every other file of its stem
// (msg0003.txt, msg0003.wav, msg0003.WAV, …), plain files only.
std::vector<std::string> files_of_stem(const std::vector<std::string>& files, std::string_view stem) {
    std::vector<std::string> out;
    for (const std::string& name : files) {
        if (name.size() > stem.size() + 1 && starts_with(name, stem) && name[stem.size()] == '.') out.push_back(name);
    }
    return out;
}

// Moves one message (the description `stem`.txt and the files of its stem) into the next free
// slot of `inbox`: the audio first, the description last over the slot's claimed one, so that the
// message is listed only once it is whole there. A failed rename puts back what had moved.
Status move_message(const Folder& from, const std::vector<std::string>& files, std::string_view stem,
                    const Folder& inbox) {
    Result<std::string> slot = claim_message_slot(inbox);
    if (!slot) return slot.error();
    const std::string description = fmt::format("{}.txt", stem);
    std::vector<std::pair<std::string, std::string>> moved;
    Status failed = Ok{};
    for (const std::string& name : files_of_stem(files, stem)) {
        if (name == description) continue;
        std::string target = *slot + name.substr(stem.size());
        failed = from.rename_into(name, inbox, target);
        if (!failed) break;
        moved.emplace_back(name, std::move(target));
    }
    if (failed) failed = from.rename_into(description, inbox, *slot + ".txt");
    if (failed) return Ok{};
    for (const auto& [name, target] : moved) (void)inbox.rename_into(target, from, name);
    (void)inbox.remove(*slot + ".txt");
    return failed;
}

// A message's description is a few lines of text.
constexpr std::size_t largest_kept_description = 64 * 1024;

// The stems of the messages of one folder that go: every one, or for a number made again only
// those left for the removed extension (a description that cannot be read stays where it is).
std::vector<std::string> stems_leaving(const Folder& folder, const std::vector<std::string>& files,
                                       std::string_view extension, std::optional<std::int64_t> taken_again_at) {
    std::vector<std::string> stems;
    for (const std::string& name : files) {
        NameParts parts = split_file_name(name);
        if (parts.extension != "txt") continue;
        if (taken_again_at) {
            Result<std::string> description = folder.read_file(name, largest_kept_description);
            if (!description) continue;
            const MessageOrigin origin = read_message_origin(*description);
            if (!left_for_the_removed(origin.mailbox, origin.origtime, extension, *taken_again_at)) continue;
        }
        stems.emplace_back(parts.stem);
    }
    return stems;
}

// Moves the messages `stems` of one folder of the mailbox; how many moved.
Result<std::size_t> move_folder(const Folder& folder, const std::vector<std::string>& files,
                                const std::vector<std::string>& stems, const Folder& inbox) {
    std::size_t moved = 0;
    for (const std::string& stem : stems) {
        if (Status done = move_message(folder, files, stem, inbox); !done) return done.error();
        ++moved;
    }
    return moved;
}

}  // namespace

std::string kept_mailbox_name(std::string_view extension) { return fmt::format("{}-removed", extension); }

bool left_for_the_removed(std::string_view origmailbox, std::int64_t origtime, std::string_view extension,
                          std::int64_t taken_again_at) {
    return (origmailbox.empty() || origmailbox == extension) && origtime > 0 && origtime <= taken_again_at;
}

Result<bool> empty_removed_mailbox(const fs::path& root, std::string_view extension,
                                   std::chrono::system_clock::time_point now) {
    Result<std::optional<MailboxPlace>> place = find_mailbox(root, extension);
    if (!place) return place.error();
    if (!*place) return false;
    const Folder& context = (*place)->context;
    const std::string& name = (*place)->name;
    Result<Folder> mailbox = context.enter(name);
    if (!mailbox) {
        // A link, or anything else that is no folder: it goes, as it is.
        if (Status removed = context.remove(name); !removed) return removed.error();
        return false;
    }
    Result<std::vector<FolderEntry>> entries = mailbox->entries();
    if (!entries) return entries.error();
    for (const FolderEntry& entry : *entries) {
        if (entry.name == recording_folder) continue;
        if (entry.kind != EntryKind::folder) {
            if (Status removed = mailbox->remove(entry.name); !removed) return removed.error();
            continue;
        }
        if (Status emptied = empty_folder(*mailbox, entry.name); !emptied) return emptied.error();
    }
    return is_recording_into(*mailbox, now);
}

Result<KeptMessages> keep_messages_left(const fs::path& root, std::string_view extension, std::string_view kept,
                                        std::chrono::system_clock::time_point now, Settled settled,
                                        std::optional<std::int64_t> taken_again_at) {
    Result<std::optional<MailboxPlace>> place = find_mailbox(root, extension);
    if (!place) return place.error();
    if (!*place) return KeptMessages{};
    const Folder& context = (*place)->context;
    const std::string& name = (*place)->name;
    KeptMessages out;
    if (Result<Folder> mailbox = context.enter(name); mailbox) {
        std::optional<Folder> inbox;
        for (const std::string& folder_name : entry_names(*mailbox, EntryKind::folder)) {
            if (folder_name == recording_folder) continue;
            Result<Folder> folder = mailbox->enter(folder_name);
            if (!folder) continue;
            const std::vector<std::string> files = entry_names(*folder, EntryKind::file);
            const std::vector<std::string> stems = stems_leaving(*folder, files, extension, taken_again_at);
            if (stems.empty()) continue;
            if (!inbox) {
                // Asterisk and the server share the spool through its group, as a forwarded copy.
                Result<Folder> made =
                    Folder::make(root / voicemail_context / std::string(kept) / inbox_folder, 02770);
                if (!made) return made.error();
                inbox.emplace(std::move(*made));
            }
            Result<std::size_t> moved = move_folder(*folder, files, stems, *inbox);
            if (!moved) return moved.error();
            out.moved += *moved;
        }
        out.recording = is_recording_into(*mailbox, now);
    }
    // The mailbox of a number made again is its new extension's.
    if (!out.recording && settled == Settled::yes && !taken_again_at) {
        if (Status removed = context.remove(name); !removed) return removed.error();
    }
    return out;
}

}  // namespace quolix::asterisk
