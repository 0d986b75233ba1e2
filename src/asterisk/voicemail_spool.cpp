/*
 * Lists, opens, copies and removes voicemail messages directly in the spool's folders. A reference
 * is first split into extension, folder and stem, then the folders are entered one handle at a
 * time, and the file names are built from the stem. Listing goes the other way: it walks the
 * folders and builds the ids that such references carry. No state is kept between calls, so each
 * one looks at the disk afresh and has to cope with entries that vanish in between. A copy claims
 * its slot first and fills it afterwards.
 */
#include "asterisk/voicemail_spool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "asterisk/file_names.hpp"
#include "core/files.hpp"
#include "core/folder.hpp"
#include "core/new_file.hpp"
#include "core/text.hpp"

namespace quolix::asterisk {
namespace fs = std::filesystem;
namespace {

// Slots of one folder: msg0000 to msg9999.
constexpr int message_slots = 10000;
// A description is a few lines of text.
constexpr std::size_t largest_description = 1024 * 1024;

// Takes the code as an argument because errno lasts only until the next failing call: pass it
// straight after the call that failed.
Error spool_error(int code) { return Error::io(describe(std::error_code(code, std::generic_category()))); }

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An optional sign, then ASCII digits only, within 64 bits; anything else reads as 0.
std::int64_t read_number(std::string_view text) {
    bool negative = false;
    // The sign is taken off before the empty check, so a lone "-" reads as 0 like an empty text.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return 0;
    // The magnitude of the most negative value is one more than the largest positive one.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, so value never wraps. With the positive limit
        // 9223372036854775807 and value 922337203685477580, the digit 7 gives (limit - 7) / 10 =
        // 922337203685477580 and passes; the digit 8 gives 922337203685477579 and the whole text
        // reads as 0.
        if (value > (limit - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(value);
    // The magnitude of the most negative number does not fit a signed 64-bit value, so it is
    // returned by name instead of being cast and negated.
    return value == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
}

// The mailbox, folder and stem of a reference, each part cut to its last plain path component.
struct MessagePlace {
    std::string extension;
    std::string folder;
    std::string stem;
};

// "204/Old-msg0003" becomes 204, Old and msg0003. The text is cut at its first slash, and a later
// one falls into the id. The folder needs no cut of its own: split_message_id gives either ASCII
// letters and digits or INBOX, neither of which can hold a slash or dots.
std::optional<MessagePlace> place_of(std::string_view reference) {
    std::size_t slash = reference.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    MessageId id = split_message_id(reference.substr(slash + 1));
    auto extension = last_path_component(reference.substr(0, slash));
    if (!extension) return std::nullopt;
    auto stem = last_path_component(id.stem);
    if (!stem) return std::nullopt;
    return MessagePlace{*extension, id.folder, *stem};
}

Result<Folder> open_context(const fs::path& root) { return open_voicemail_context(root); }

// The folder that holds the message.
Result<Folder> open_message_folder(const fs::path& root, const MessagePlace& place) {
    Result<Folder> context = open_context(root);
    if (!context) return context.error();
    Result<Folder> mailbox = context->enter(place.extension);
    if (!mailbox) return mailbox.error();
    return mailbox->enter(place.folder);
}

// The name of the message's audio in its folder ({stem}.wav, else {stem}.WAV); none when neither
// is there.
std::optional<std::string> audio_name(const Folder& folder, const std::string& stem) {
    // The order decides when both spellings are there: the lower-case file is the one that is
    // played and copied.
    for (const char* suffix : {".wav", ".WAV"}) {
        std::string name = stem + suffix;
        if (folder.look(name)) return name;
    }
    return std::nullopt;
}

// Goes by the descriptions, so a message without audio is listed too, while audio without a
// description is not. A file that cannot be read, is too large or is not UTF-8 is passed over, and
// the rest of the folder is still read.
void read_folder(const Folder& folder, const std::string& extension, const std::string& folder_name,
                 std::vector<VoicemailMessage>& out) {
    for (const std::string& name : entry_names(folder, EntryKind::file)) {
        NameParts parts = split_file_name(name);
        if (parts.extension != "txt") continue;
        auto description = folder.read_file(name, largest_description);
        if (!description || !is_valid_utf8(*description)) continue;
        std::string stem = to_text_lossy(parts.stem);
        VoicemailMessage message;
        message.extension = extension;
        // The inverse of split_message_id for folders named in ASCII letters and digits: msg0003
        // in Old becomes Old-msg0003, and the same stem in INBOX stays bare.
        message.id = folder_name == inbox_folder ? stem : fmt::format("{}-{}", to_text_lossy(folder_name), stem);
        message.caller = read_txt_field(*description, "callerid");
        if (message.caller.empty()) message.caller = unknown_caller;
        message.origdate = read_txt_field(*description, "origdate");
        message.msg_id = read_txt_field(*description, "msg_id");
        MessageOrigin origin = read_message_origin(*description);
        message.origmailbox = std::move(origin.mailbox);
        message.origtime = origin.origtime;
        message.duration = read_number(read_txt_field(*description, "duration"));
        out.push_back(std::move(message));
    }
}

// Removes a file of the folder (a folder under its name is an error); true when it was removed,
// false when it was not there.
Result<bool> remove_file(const Folder& folder, const std::string& name) {
    // With flags 0, unlinkat removes no directory, and it removes a link itself, not what the link
    // points to.
    if (::unlinkat(folder.fd(), name.c_str(), 0) == 0) return true;
    if (errno == ENOENT) return false;
    return spool_error(errno);
}

// Copies the message's audio into a new file of the inbox, with the audio's permission bits.
Status copy_audio(const Folder& from, const std::string& name, const Folder& inbox, const std::string& slot) {
    Result<Descriptor> source = from.open_file(name);
    if (!source) return source.error();
    struct stat info {};
    // Asked of the open descriptor, not of the name, so the mode belongs to the very file whose
    // bytes are copied, even if the name is given to another file meanwhile.
    if (::fstat(source->get(), &info) != 0) return spool_error(errno);
    Result<NewFile> copy = NewFile::create(inbox, slot);
    if (!copy) return copy.error();
    // Holes stay holes: a message's audio grown to gigabytes by truncate costs its copy nothing.
    if (Status copied = copy_file_content(source->get(), copy->fd()); !copied) return copied;
    // Set explicitly because the umask cuts the mode a file is created with, but not one given by
    // fchmod. It comes before finish, so the audio has its bits by the time it takes the slot's
    // name.
    if (::fchmod(copy->fd(), info.st_mode & 0777) != 0) return spool_error(errno);
    return copy->finish();
}

}  // namespace

Result<Folder> open_voicemail_context(const fs::path& root) { return Folder::open(root / voicemail_context); }

MessageOrigin read_message_origin(std::string_view description) {
    return MessageOrigin{.mailbox = read_txt_field(description, "origmailbox"),
                         .origtime = read_number(read_txt_field(description, "origtime"))};
}

std::vector<std::string> entry_names(const Folder& folder, EntryKind kind) {
    std::vector<std::string> names;
    Result<std::vector<FolderEntry>> entries = folder.entries();
    // An unreadable folder looks the same as an empty one to the caller.
    if (!entries) return names;
    for (FolderEntry& entry : *entries) {
        if (entry.kind == kind) names.push_back(std::move(entry.name));
    }
    return names;
}

// With msg0000.txt and msg0001.wav in the folder, the answer is msg0002. The empty description
// stays behind as the claim, so a caller that gives up has to remove it.
Result<std::string> claim_message_slot(const Folder& inbox) {
    for (int n = 0; n < message_slots; ++n) {
        std::string name = fmt::format("msg{:04}", n);
        if (inbox.look(name + ".wav")) continue;
        // O_EXCL makes the test and the creation one step: of two processes trying the same name,
        // one gets the file and the other gets EEXIST and goes on to the next number. A link at
        // that name counts as taken as well.
        int fd = ::openat(inbox.fd(), (name + ".txt").c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return spool_error(errno);
        }
        ::close(fd);
        return name;
    }
    return Error::io(std::string(mailbox_full));
}

MessageId split_message_id(std::string_view id) {
    std::size_t dash = id.find('-');
    // Only the first dash divides: "Old-msg-1" is Old and msg-1. "my_box-msg0003" stays whole in
    // INBOX, because the underscore is neither letter nor digit.
    if (dash != std::string_view::npos && dash > 0 &&
        std::all_of(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(dash), is_ascii_alnum)) {
        return {std::string(id.substr(0, dash)), std::string(id.substr(dash + 1))};
    }
    return {std::string(inbox_folder), std::string(id)};
}

std::string read_txt_field(std::string_view description, std::string_view key) {
    std::size_t start = 0;
    while (start < description.size()) {
        std::size_t end = description.find('\n', start);
        std::string_view line;
        if (end == std::string_view::npos) {
            line = description.substr(start);
            end = description.size();
        } else {
            line = description.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        // The size test keeps the index inside the line, and the "=" must follow the key at once,
        // so the key "orig" does not match the line "origtime=5".
        if (line.size() > key.size() && starts_with(line, key) && line[key.size()] == '=') {
            return std::string(line.substr(key.size() + 1));
        }
        // After a last line without a newline, end is the text's size, so this step ends the loop.
        start = end + 1;
    }
    return {};
}

std::vector<VoicemailMessage> scan_messages(const fs::path& root) {
    std::vector<VoicemailMessage> messages;
    Result<Folder> context = open_context(root);
    if (!context) return messages;
    for (const std::string& mailbox_name : entry_names(*context, EntryKind::folder)) {
        Result<Folder> mailbox = context->enter(mailbox_name);
        if (!mailbox) continue;
        const std::string extension = to_text_lossy(mailbox_name);
        for (const std::string& folder_name : entry_names(*mailbox, EntryKind::folder)) {
            // Skipped before it is opened, so nothing in it appears as a message.
            if (folder_name == "tmp") continue;
            Result<Folder> folder = mailbox->enter(folder_name);
            if (folder) read_folder(*folder, extension, folder_name, messages);
        }
    }
    // Extension and id settle equal times, so the order does not depend on how the folders were
    // read. Both compare as text: extension "99" comes before "100".
    std::sort(messages.begin(), messages.end(), [](const VoicemailMessage& a, const VoicemailMessage& b) {
        if (a.origtime != b.origtime) return a.origtime > b.origtime;
        if (a.extension != b.extension) return a.extension > b.extension;
        return a.id > b.id;
    });
    return messages;
}

// A reference that leads nowhere gives an empty optional, and so does a folder that cannot be
// opened. Only a failure to open audio that was found is an error.
Result<std::optional<Descriptor>> open_message_audio(const fs::path& root, std::string_view reference) {
    auto place = place_of(reference);
    if (!place) return std::optional<Descriptor>();
    Result<Folder> folder = open_message_folder(root, *place);
    if (!folder) return std::optional<Descriptor>();
    auto name = audio_name(*folder, place->stem);
    if (!name) return std::optional<Descriptor>();
    Result<Descriptor> fd = folder->open_file(*name);
    if (!fd) return fd.error();
    return std::optional<Descriptor>(std::move(*fd));
}

Result<std::optional<std::string>> read_message_audio(const fs::path& root, std::string_view reference,
                                                      std::size_t limit) {
    Result<std::optional<Descriptor>> fd = open_message_audio(root, reference);
    if (!fd) return fd.error();
    // Two layers: the Result says whether opening failed, the optional inside it whether there was
    // any audio.
    if (!*fd) return std::optional<std::string>();
    auto bytes = read_descriptor((*fd)->get(), limit);
    if (!bytes) return bytes.error();
    return std::optional<std::string>(std::move(*bytes));
}

Result<bool> remove_message_files(const fs::path& root, std::string_view reference) {
    auto place = place_of(reference);
    if (!place) return false;
    Result<Folder> folder = open_message_folder(root, *place);
    if (!folder || !folder->look(place->stem + ".txt")) return false;
    // The description goes last because the check above takes it as the sign that the message is
    // there. If removing the audio fails, the description remains and a second call still finds
    // the message. A suffix with no file is no failure.
    for (const char* suffix : {".wav", ".WAV", ".txt"}) {
        auto removed = remove_file(*folder, place->stem + suffix);
        if (!removed) return removed.error();
    }
    return true;
}

Result<bool> copy_message(const fs::path& root, std::string_view reference, std::string_view target,
                          const std::function<void()>& claimed) {
    auto place = place_of(reference);
    // The target becomes a folder name in the path made below, so anything but digits is turned
    // away before a folder is created.
    if (!place || !is_ascii_digits(target)) return false;
    Result<Folder> source = open_message_folder(root, *place);
    if (!source) return false;
    // The audio is looked up before the inbox is made, so a message without audio leaves no new
    // folder and no claimed slot.
    const std::optional<std::string> audio = audio_name(*source, place->stem);
    if (!audio) return false;
    // Asterisk and the server share the spool through its group: folders made here get 02770.
    Result<Folder> inbox = Folder::make(root / voicemail_context / std::string(target) / inbox_folder, 02770);
    if (!inbox) return inbox.error();

    Result<std::string> slot = claim_message_slot(*inbox);
    if (!slot) return slot.error();
    if (claimed) claimed();

    // Both files are new files renamed into the slot: whatever stands at their names by now (the
    // claimed description included) is replaced, never written through.
    const std::string audio_copy = *slot + ".wav";
    const std::string description_copy = *slot + ".txt";
    Status copied = copy_audio(*source, *audio, *inbox, audio_copy);
    if (copied) {
        const std::string description = place->stem + ".txt";
        Result<std::string> text = source->read_file(description, largest_description);
        const std::optional<struct stat> info = source->look(description);
        // A description that cannot be read fails the whole copy. The copy takes the permission
        // bits of the original, or 0660 when the original can no longer be looked up.
        copied = !text ? Status(text.error())
                       : write_new_file(*inbox, description_copy, *text, info ? info->st_mode & 0777 : 0660);
    }
    // Removing the description also gives up the claim, so the slot is free for the next message.
    // The error reported is the copy's own; what these removals return is ignored.
    if (!copied) {
        (void)inbox->remove(audio_copy);
        (void)inbox->remove(description_copy);
        return copied.error();
    }
    return true;
}

Status remove_mailbox(const fs::path& root, std::string_view extension) {
    auto mailbox = last_path_component(extension);
    if (!mailbox) return Ok{};
    Result<Folder> context = open_context(root);
    // A context that fails to open while something stands at its path is reported, so a mailbox
    // that may still exist is not taken for removed.
    if (!context) {
        // No spool, no mailbox in it.
        if (!fs::exists(root / voicemail_context)) return Ok{};
        return context.error();
    }
    return context->remove(*mailbox);
}

}  // namespace quolix::asterisk
