#pragma once
// The voicemail spool as Asterisk's voicemail application keeps it, read and changed in place:
// {root}/quolix/{extension}/{folder}/msgNNNN.txt (the description) and msgNNNN.wav (the audio).
// A message in INBOX is named by its stem (msg0003), one in another folder by folder and stem
// (Old-msg0003); a message reference is "{extension}/{id}". The server keeps no copy and takes no
// lock: Asterisk changes the same folders at any time. Members of Asterisk's group may write the
// spool, so it is worked in through folder handles (core/folder.hpp): no link is ever followed
// below the spool's own folder.
//
// Every operation here makes blocking file-system calls: call it through run_blocking.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folder.hpp"
#include "core/result.hpp"

namespace quolix::asterisk {

// The voicemail context folder under the spool root; every mailbox lies in it.
inline constexpr std::string_view voicemail_context = "quolix";

inline constexpr std::string_view inbox_folder = "INBOX";

// The caller of a message whose description names none.
inline constexpr std::string_view unknown_caller = "unknown caller";

// The text of the answer when a reference names no message with audio.
inline constexpr std::string_view no_such_message = "no such message";

// All slots msg0000 to msg9999 of a mailbox's INBOX are taken.
inline constexpr std::string_view mailbox_full = "mailbox is full";

struct VoicemailMessage {
    std::string extension;  // the mailbox folder's name, made valid UTF-8
    std::string id;         // msg0003 in INBOX, {folder}-msg0003 elsewhere
    std::string caller;     // "callerid" as written; "unknown caller" when empty or missing
    std::string origdate;   // Asterisk's own wording of the date; empty when missing
    std::string msg_id;     // Asterisk's identifier, kept when it renumbers a folder
    std::string origmailbox;    // the mailbox the caller left it in ("origmailbox"); empty when missing
    std::int64_t origtime = 0;  // seconds since 1970 UTC; 0 when missing or not a number
    std::int64_t duration = 0;  // seconds; 0 when missing or not a number
    bool operator==(const VoicemailMessage&) const = default;
};

// Whom a message was left for and when its recording began, as its description says: the
// mailbox the caller left it in (empty when the description names none) and "origtime" (seconds
// since 1970, 0 when missing or not a number). A copy forwarded elsewhere keeps both.
struct MessageOrigin {
    std::string mailbox;
    std::int64_t origtime = 0;
};
MessageOrigin read_message_origin(std::string_view description);

// The spool's context folder ({root}/quolix), opened as Folder opens a folder others may write:
// every mailbox and message below it is reached through handles, never through a link.
Result<Folder> open_voicemail_context(const std::filesystem::path& root);

// The names of the entries of one kind in a folder (a link is a link); none when it cannot be read.
std::vector<std::string> entry_names(const Folder& folder, EntryKind kind);

// Claims the first free slot of a mailbox folder for a message coming in: its description
// msgNNNN.txt made exclusively and empty, so that two messages coming in at once never share a
// slot; a slot whose audio is there is taken even without a description. The slot's stem, or an
// io Error "mailbox is full" when all are taken.
Result<std::string> claim_message_slot(const Folder& folder);

struct MessageId {
    std::string folder;
    std::string stem;
    bool operator==(const MessageId&) const = default;
};

// The folder and stem of a message id: "Old-msg0003" is Old and msg0003; an id whose text before
// its first "-" is empty or not plain ASCII letters and digits lies in INBOX, whole.
MessageId split_message_id(std::string_view id);

// The value of the first line that begins with "{key}=", untrimmed; empty when none does. Lines
// end at "\n", a "\r" before it not included.
std::string read_txt_field(std::string_view description, std::string_view key);

// Every message of every mailbox, newest first (then by extension and id, both descending).
// What cannot be read (a folder, a description, text that is not UTF-8) is left out unreported;
// the folder "tmp" is never read.
std::vector<VoicemailMessage> scan_messages(const std::filesystem::path& root);

// The message's audio opened to read, never through a link and never waiting on a pipe; nothing
// when the reference names no message with audio ("no such message"), or an io Error when the
// file cannot be opened or is not a plain file.
Result<std::optional<Descriptor>> open_message_audio(const std::filesystem::path& root, std::string_view reference);

// The bytes of the message's audio; nothing when the reference names no message with audio
// ("no such message"), or an io Error when the file cannot be read or holds more than `limit`
// bytes ("larger than {limit} bytes").
Result<std::optional<std::string>> read_message_audio(const std::filesystem::path& root, std::string_view reference,
                                                      std::size_t limit = std::numeric_limits<std::size_t>::max());

// Removes the message's .wav, .WAV and .txt. True when it was there and is gone; false when the
// reference names no message (no description there); an io Error stops at the first failure.
Result<bool> remove_message_files(const std::filesystem::path& root, std::string_view reference);

// Copies the message into the next free slot of the target extension's INBOX, description
// unchanged. False when the reference names no message or the target is not all ASCII digits;
// an io Error "mailbox is full" when every slot is taken. A failed copy removes both new files.
// `claimed` runs once the slot is taken, before anything is copied into it (tests change the
// mailbox there, as somebody else may at that moment).
Result<bool> copy_message(const std::filesystem::path& root, std::string_view reference, std::string_view target,
                          const std::function<void()>& claimed = {});

// Removes {root}/quolix/{extension} with everything in it (the extension cut to its last plain
// component; none removes nothing). A mailbox that is not there is no error.
Status remove_mailbox(const std::filesystem::path& root, std::string_view extension);

}  // namespace quolix::asterisk
