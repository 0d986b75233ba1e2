#pragma once
// Where a caller goes whom nobody in a ring group answered, or whom a queue took nobody for: the
// way the group or queue names, or by default the [quolix-unanswered] context.

#include <functional>
#include <string>
#include <string_view>

namespace quolix::asterisk {

// The stored words of the ways: "hangup", and "mailbox:" before an extension.
inline constexpr std::string_view unanswered_hang_up = "hangup";
inline constexpr std::string_view unanswered_mailbox = "mailbox:";

enum class UnansweredKind {
    first_mailbox,  // nothing chosen: the first member's mailbox, as [quolix-unanswered] decides
    hang_up,
    mailbox,        // the mailbox of `number`, an extension
    number,         // on to `number`: an extension, ring group, queue or menu
};

struct UnansweredWay {
    UnansweredKind kind = UnansweredKind::first_mailbox;
    std::string number;
    bool operator==(const UnansweredWay&) const = default;
};

// The way a stored (or given) text names, trimmed; any text that is not empty, "hangup" or
// "mailbox:..." is read as a number.
UnansweredWay read_unanswered_way(std::string_view stored);

// The text that names the way, as it is stored: read_unanswered_way gives the way back.
std::string unanswered_text(const UnansweredWay& way);

// What the dial plan knows is there: a number it rings, an extension with a mailbox, and a ring
// group, queue or menu, whose number notes the places a call passed (places_passed.hpp).
struct UnansweredPlaces {
    std::function<bool(std::string_view)> rings;
    std::function<bool(std::string_view)> is_extension;
    std::function<bool(std::string_view)> passes;
};

// Whether the stored way leads anywhere the dial plan has: a hang-up, a mailbox of an extension,
// or a number it rings. Nothing chosen, or a way to something that is gone, does not.
bool leads_somewhere(std::string_view stored, const UnansweredPlaces& places);

// The steps after a group's or queue's "(unanswered)" label for its stored way. A way to
// something that is not there (a row no action checked) falls back to the default, so the dial
// plan never jumps to a number or mailbox that is gone.
std::string write_unanswered_steps(std::string_view stored, std::string_view first_member,
                                   const UnansweredPlaces& places);

// The [quolix-unanswered] context. A call the schedule sent in as closed (QUOLIX_CLOSED) hears the
// closed announcement; any other never hears that the office is closed: the mailbox named by
// QUOLIX_MAILBOX takes it when `voicemail` is "all", else the caller hears that nobody is free,
// and goodbye. A chosen mailbox comes in at the label "mailbox", past the closed check: the
// group or queue sends its unanswered calls there at every hour.
std::string write_unanswered_context(std::string_view voicemail);

}  // namespace quolix::asterisk
