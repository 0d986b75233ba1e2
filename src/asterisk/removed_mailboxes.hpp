#pragma once
// The mailbox of an extension that is removed. Its messages and greetings go with it, except a
// message a caller is leaving at that moment: the caller hears nothing of the removal and speaks
// on, and what they leave is kept in a mailbox of its own, "{extension}-removed", where it is
// listed, mailed and forwarded as any message. No extension can have that name (extensions are
// digits), so no handset ever opens it and a new extension of the old number starts empty.
//
// Every operation here makes blocking file-system calls: call it through run_blocking.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace quolix::asterisk {

// How long a file in a mailbox's "tmp" folder stands for a message being recorded: Asterisk
// records a message there and moves it into INBOX when the caller is done, and a message runs
// three minutes at most. An older file is what a call that broke off left behind.
inline constexpr std::chrono::seconds recording_under_way{300};

// The mailbox that keeps what callers left for the removed extension.
std::string kept_mailbox_name(std::string_view extension);

// The mailbox at the removal: its messages and greetings go at once. Its folders stay a while,
// emptied, with what is being recorded in its tmp folder: a caller who reached the mailbox before
// the removal (speaking, or hearing the greeting still) leaves the message in INBOX, which
// Asterisk locks to put it there, and a message whose INBOX has gone is lost. True when a caller
// is leaving a message in it now (a file in tmp changed less than recording_under_way before
// `now`); false also when there is no mailbox.
Result<bool> empty_removed_mailbox(const std::filesystem::path& root, std::string_view extension,
                                   std::chrono::system_clock::time_point now);

// Whether the removal is long enough ago that no caller who reached the mailbox before it can
// still be leaving a message: recording_under_way has passed since.
enum class Settled { no, yes };

// Whether a message found in the mailbox of `extension` was left for the extension removed
// before the number was made again at `taken_again_at` (seconds since 1970) for somebody new:
// its recording began no later than that second (the new extension's mailbox takes callers only
// after the change that made it), in that mailbox (a copy forwarded there names the mailbox it was
// left in). A message is the person's it was left for, whatever is made under the number later.
bool left_for_the_removed(std::string_view origmailbox, std::int64_t origtime, std::string_view extension,
                          std::int64_t taken_again_at);

struct KeptMessages {
    std::size_t moved = 0;   // messages moved into the kept mailbox
    bool recording = false;  // a caller is leaving a message still: the mailbox stays
    bool operator==(const KeptMessages&) const = default;
};

// The messages that arrived in the removed extension's mailbox since its removal, moved into the
// INBOX of the mailbox `kept` (each into its next free slot, its files renamed there); then the
// mailbox goes, once it is settled and nobody records into it. A link in the mailbox is never
// followed: a linked folder or file is left where it lies and goes with the mailbox.
//
// A number made again since (`taken_again_at`, seconds since 1970) has the mailbox of somebody
// new: only the messages left for the removed extension move (left_for_the_removed), and the
// mailbox stays.
Result<KeptMessages> keep_messages_left(const std::filesystem::path& root, std::string_view extension,
                                        std::string_view kept, std::chrono::system_clock::time_point now,
                                        Settled settled, std::optional<std::int64_t> taken_again_at = std::nullopt);

}  // namespace quolix::asterisk
