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
#include "core/text.hpp"

namespace quolix::asterisk {
namespace fs = std::filesystem;
namespace {

// Slots of one folder: msg0000 to msg9999.
constexpr int message_slots = 10000;

Error os_error(int code) { return Error::io(describe(std::error_code(code, std::generic_category()))); }

bool metadata_readable(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An optional sign, then ASCII digits only, within 64 bits; anything else reads as 0.
std::int64_t read_number(std::string_view text) {
    bool negative = false;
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
        if (value > (limit - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(value);
    return value == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(value);
}

// The folder path and stem of a reference, each part cut to its last plain path component.
struct MessagePlace {
    fs::path folder;
    std::string stem;
};

std::optional<MessagePlace> place_of(const fs::path& root, std::string_view reference) {
    std::size_t slash = reference.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    MessageId id = split_message_id(reference.substr(slash + 1));
    auto extension = last_path_component(reference.substr(0, slash));
    if (!extension) return std::nullopt;
    auto stem = last_path_component(id.stem);
    if (!stem) return std::nullopt;
    return MessagePlace{root / voicemail_context / *extension / id.folder, *stem};
}

// Lists a directory; nothing when it cannot be opened. Entries that cannot be read are skipped.
std::optional<std::vector<fs::directory_entry>> list(const fs::path& directory) {
    std::error_code error;
    fs::directory_iterator it(directory, error);
    if (error) return std::nullopt;
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        entries.push_back(*it);
    }
    return entries;
}

std::string file_name(const fs::directory_entry& entry) { return entry.path().filename().string(); }

void read_folder(const fs::path& folder, const std::string& extension, const std::string& folder_name,
                 std::vector<VoicemailMessage>& out) {
    auto entries = list(folder);
    if (!entries) return;
    for (const auto& entry : *entries) {
        std::string name = file_name(entry);
        NameParts parts = split_file_name(name);
        if (parts.extension != "txt") continue;
        auto description = read_whole_file(entry.path());
        if (!description || !is_valid_utf8(*description)) continue;
        std::string stem = to_text_lossy(parts.stem);
        VoicemailMessage message;
        message.extension = extension;
        message.id = folder_name == inbox_folder ? stem : fmt::format("{}-{}", to_text_lossy(folder_name), stem);
        message.caller = read_txt_field(*description, "callerid");
        if (message.caller.empty()) message.caller = unknown_caller;
        message.origdate = read_txt_field(*description, "origdate");
        message.msg_id = read_txt_field(*description, "msg_id");
        message.origtime = read_number(read_txt_field(*description, "origtime"));
        message.duration = read_number(read_txt_field(*description, "duration"));
        out.push_back(std::move(message));
    }
}

// Removes a file; true when it was removed, false when it was not there.
Result<bool> remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) == 0) return true;
    if (errno == ENOENT) return false;
    return os_error(errno);
}

}  // namespace

MessageId split_message_id(std::string_view id) {
    std::size_t dash = id.find('-');
    if (dash != std::string_view::npos && dash > 0 &&
        std::all_of(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(dash), is_ascii_alnum)) {
        return {std::string(id.substr(0, dash)), std::string(id.substr(dash + 1))};
    }
    return {std::string(inbox_folder), std::string(id)};
}

std::optional<MessageFiles> find_message_files(const fs::path& root, std::string_view reference) {
    auto place = place_of(root, reference);
    if (!place) return std::nullopt;
    MessageFiles files;
    files.description = place->folder / (place->stem + ".txt");
    for (const char* suffix : {".wav", ".WAV"}) {
        fs::path audio = place->folder / (place->stem + suffix);
        if (metadata_readable(audio)) {
            files.audio = std::move(audio);
            return files;
        }
    }
    return std::nullopt;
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
        if (line.size() > key.size() && starts_with(line, key) && line[key.size()] == '=') {
            return std::string(line.substr(key.size() + 1));
        }
        start = end + 1;
    }
    return {};
}

std::vector<VoicemailMessage> scan_messages(const fs::path& root) {
    std::vector<VoicemailMessage> messages;
    auto mailboxes = list(root / voicemail_context);
    if (!mailboxes) return messages;
    for (const auto& mailbox : *mailboxes) {
        std::string extension = to_text_lossy(file_name(mailbox));
        auto folders = list(mailbox.path());
        if (!folders) continue;
        for (const auto& folder : *folders) {
            std::string folder_name = file_name(folder);
            std::error_code error;
            if (folder_name == "tmp" || !folder.is_directory(error) || error) continue;
            read_folder(folder.path(), extension, folder_name, messages);
        }
    }
    std::sort(messages.begin(), messages.end(), [](const VoicemailMessage& a, const VoicemailMessage& b) {
        if (a.origtime != b.origtime) return a.origtime > b.origtime;
        if (a.extension != b.extension) return a.extension > b.extension;
        return a.id > b.id;
    });
    return messages;
}

Result<std::optional<std::string>> read_message_audio(const fs::path& root, std::string_view reference) {
    auto files = find_message_files(root, reference);
    if (!files) return std::optional<std::string>();
    auto bytes = read_whole_file(files->audio);
    if (!bytes) return bytes.error();
    return std::optional<std::string>(std::move(*bytes));
}

Result<bool> remove_message_files(const fs::path& root, std::string_view reference) {
    auto place = place_of(root, reference);
    if (!place) return false;
    if (!metadata_readable(place->folder / (place->stem + ".txt"))) return false;
    for (const char* suffix : {".wav", ".WAV", ".txt"}) {
        auto removed = remove_file(place->folder / (place->stem + suffix));
        if (!removed) return removed.error();
    }
    return true;
}

Result<bool> copy_message(const fs::path& root, std::string_view reference, std::string_view target) {
    auto source = find_message_files(root, reference);
    if (!source) return false;
    if (!is_ascii_digits(target)) return false;
    fs::path inbox = root / voicemail_context / std::string(target) / inbox_folder;
    if (auto made = make_mailbox_dir(inbox); !made) return made.error();

    // The slot is claimed by creating its description exclusively, so that two copies into one
    // mailbox never share it; a slot whose audio exists is taken even without a description.
    std::optional<std::string> slot;
    for (int n = 0; n < message_slots && !slot; ++n) {
        std::string name = fmt::format("msg{:04}", n);
        if (metadata_readable(inbox / (name + ".wav"))) continue;
        int fd = ::open((inbox / (name + ".txt")).c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return os_error(errno);
        }
        ::close(fd);
        slot = name;
    }
    if (!slot) return Error::io(std::string(mailbox_full));

    fs::path audio = inbox / (*slot + ".wav");
    fs::path description = inbox / (*slot + ".txt");
    std::error_code error;
    fs::copy_file(source->audio, audio, fs::copy_options::overwrite_existing, error);
    if (!error) fs::copy_file(source->description, description, fs::copy_options::overwrite_existing, error);
    if (error) {
        std::error_code ignored;
        fs::remove(audio, ignored);
        fs::remove(description, ignored);
        return Error::io(describe(error));
    }
    return true;
}

Status remove_mailbox(const fs::path& root, std::string_view extension) {
    auto mailbox = last_path_component(extension);
    if (!mailbox) return Ok{};
    std::error_code error;
    fs::remove_all(root / voicemail_context / *mailbox, error);
    if (error && error != std::errc::no_such_file_or_directory) return Error::io(describe(error));
    return Ok{};
}

Status make_mailbox_dir(const fs::path& path) {
    if (metadata_readable(path)) return Ok{};
    if (path.has_parent_path() && path.parent_path() != path) {
        if (auto made = make_mailbox_dir(path.parent_path()); !made) return made;
    }
    if (::mkdir(path.c_str(), 0777) != 0) {
        if (errno == EEXIST) return Ok{};
        return os_error(errno);
    }
    // Asterisk and the server share the spool through its group; a bits change that fails leaves
    // a folder that still works for its owner, so it is not a failure of its own.
    (void)::chmod(path.c_str(), 02770);
    return Ok{};
}

}  // namespace quolix::asterisk
