#pragma once
// FreePBX sends a call to a destination written "context,exten,priority". These say what such a
// destination becomes here: the number of an extension, ring group, queue or menu, or a note in
// plain words on why it cannot come over. Contexts of the hand-written dial-plan file are
// followed first, as far as the file says plainly where they go.

#include <optional>
#include <string>
#include <string_view>

#include "moving/freepbx_context.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// Either the number a step names the thing by, or a note (lower case, no full stop) meant to
// follow a label and a colon.
struct MappedDestination {
    std::optional<std::string> target;
    std::string note;
    bool operator==(const MappedDestination&) const = default;
};

// The beginnings of a destination that reaches a time condition or an announcement.
inline constexpr std::string_view time_condition_prefix = "timeconditions,";
inline constexpr std::string_view announcement_prefix = "app-announcement-";

// True for the contexts the mapping reads itself: "ext-local", "ext-group", "ext-queues",
// "app-blackhole", "timeconditions", "from-did-direct", and those beginning with "ivr-" or
// "app-announcement-".
bool is_known_context(std::string_view context);

// What the destination becomes here. Changes nothing; the same destination always gives the
// same answer.
MappedDestination map_destination(const DumpContext& context, std::string_view destination);

// The target of the destination; or, for a note, the empty text with "{label}: {note}" added to
// the plan's skipped list. An empty destination gives the empty text and no note.
std::string target_or_skip(const DumpContext& context, std::string_view destination, std::string_view label,
                           Plan& plan);

// Where the ring group or queue numbered `own` sent the calls nobody took, as this system stores
// such a way (asterisk/unanswered.hpp), where it can: a hang-up for app-blackhole, the mailbox of an extension the plan adds, or an extension,
// group, queue or menu the plan creates (or, for the groups, queues and menus read later, the
// dump holds to be carried) other than the thing itself. None for anything else, and for an
// empty destination, which names no way.
std::optional<std::string> carried_unanswered(const DumpContext& context, const Plan& plan,
                                              std::string_view destination, std::string_view own);

// Where the destination sent a call, in the words of a note: "the outside number {} (the misc
// destination {})" for a misc destination that dials one, "the mailbox of {}", "a hang-up", the number of what it rang
// here, or the mapping's note on why it cannot come over. The empty text for an empty one.
std::string destination_in_words(const DumpContext& context, std::string_view destination);

// A row of `languages` as a note names it: its description with its code ("English (en)").
std::string language_in_words(const RowMap& language);

// Names each language a destination that comes over went through: FreePBX switched the prompts
// of the calls sent there, which here keep this system's language. Runs after every section
// that maps destinations.
void read_languages(const DumpContext& context, Plan& plan);

// The mailbox an "ext-local" destination leaves a message in ("ext-local,vmu201,1" gives 201);
// none for any other destination.
std::optional<std::string> mailbox_of(std::string_view destination);

// Notes where a ring group or queue sent the calls nobody took, which here end otherwise: "{thing}
// went on to {target} {when}; {here}", the same for a mailbox or a hang-up, or "{thing}, {when}:
// {note}; {here}" for a destination without a target. Nothing for none.
void note_went_on(const DumpContext& context, std::string_view destination, std::string_view thing,
                  std::string_view when, std::string_view here, Plan& plan);

}  // namespace quolix::moving
