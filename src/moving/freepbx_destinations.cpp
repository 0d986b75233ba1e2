/*
 * Works out what a FreePBX destination becomes here: a number to ring, or a note on why nothing
 * comes over. map_destination first follows hand-written contexts that have a single way on, then
 * hands the result to map_directly, which chooses by context name. Custom destinations and
 * languages hold a destination of their own, so their handlers call back into the mapping. The
 * later functions turn the answer into skipped notes, wording for a note, or a stored way for
 * unanswered calls. Rows are marked through context.take as they are used, and read_languages
 * depends on those marks, so it must run after the other mappings.
 */
#include "moving/freepbx_destinations.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "asterisk/unanswered.hpp"
#include "core/text.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

// At most this many hand-written contexts are followed one into the next; the destination the
// last one gives is mapped as it stands.
constexpr int max_redirects = 4;

// Cuts one comma-separated part out without copying, so the result views the caller's text and
// must not outlive it. In "ext-local,vmu201,1" index 0 gives "ext-local" and index 1 gives
// "vmu201". An index past the last part gives the empty text, which callers treat like a part left
// blank.
std::string_view piece(std::string_view destination, std::size_t index) {
    for (; index > 0; --index) {
        const std::size_t comma = destination.find(',');
        if (comma == std::string_view::npos) return {};
        destination.remove_prefix(comma + 1);
    }
    return trim(destination.substr(0, destination.find(',')));
}

// The two shapes of an answer: a target with an empty note, or a note with no target. Callers test
// only whether the target is there, so a handler must not fill in both.
MappedDestination target(std::string number) { return {std::move(number), {}}; }
MappedDestination note(std::string text) { return {std::nullopt, std::move(text)}; }
MappedDestination no_equivalent(std::string_view what) {
    return note(fmt::format("it pointed at {}, which this system has no equivalent for", what));
}

// Strips the letters in front of a mailbox number, so "vmu201" gives "201". The inner loop removes
// a prefix that is written more than once, and a text without any of them comes back unchanged.
std::string_view without_prefixes(std::string_view mailbox) {
    for (std::string_view prefix : {"vmu", "vmb", "vms"}) {
        while (starts_with(mailbox, prefix)) mailbox.remove_prefix(prefix.size());
    }
    return mailbox;
}

struct NamedContext {
    std::string_view context;
    std::string_view what;
};

// Contexts of FreePBX features this system has no equivalent for, and how a note names them.
constexpr std::array<NamedContext, 9> features = {{
    {"ext-fax", "fax or follow me"},
    {"ext-findmefollow", "fax or follow me"},
    {"app-disa", "DISA"},
    {"ext-meetme", "a conference room"},
    {"ext-confbridge", "a conference room"},
    {"ext-paging", "paging"},
    {"ext-intercom", "paging"},
    {"app-daynight", "a day/night switch"},
    {"app-callback", "a callback"},
}};

// Expects a context beginning with "ivr-", which map_directly checks first; "ivr-3" gives the id
// "3". A menu listed in menu_numbers without a number counts as not carried over.
MappedDestination menu_destination(const DumpContext& context, std::string_view menu_context) {
    const std::string_view id = menu_context.substr(4);
    if (auto found = context.menu_numbers.find(id); found != context.menu_numbers.end() && found->second) {
        return target(*found->second);
    }
    // Reached only when no number is known for the menu. The dump's own rows then decide the
    // wording: a menu that exists but did not come over reads differently from one that is missing
    // altogether.
    if (context.rows.find("ivr_details", "id", id)) {
        return note(fmt::format("it pointed at the menu {}, which was not carried over", menu_context));
    }
    return note(fmt::format("it pointed at the menu {}, which the dump does not have", menu_context));
}

// Declared ahead because custom_destination and language_destination call back into it. `hops`
// counts the custom destinations and languages passed so far on this direct path, and both
// handlers compare it with max_redirects before going on.
MappedDestination map_directly(const DumpContext& context, std::string_view destination, int hops = 0);

// The contexts FreePBX dials a number from as if an extension dialled it.
constexpr std::array<std::string_view, 3> dialling_contexts = {"from-internal", "from-internal-xfer",
                                                               "outbound-allroutes"};

// Whether the number is an extension, ring group or queue of the dump.
bool is_number_of_dump(const DumpContext& context, std::string_view number) {
    return context.rows.find("users", "extension", number) || context.rows.find("ringgroups", "grpnum", number) ||
           context.rows.find("queues_config", "extension", number);
}

// A destination into a context that dials the number written in it: a number of the dump is
// that thing; any other number is one outside.
std::optional<MappedDestination> dialled_number(const DumpContext& context, std::string_view name,
                                                std::string_view exten) {
    // None means that this is not a dialled number, and map_directly then goes on to its later
    // branches. That covers another context as well as a dialling context whose second part is not
    // digits.
    if (std::find(dialling_contexts.begin(), dialling_contexts.end(), name) == dialling_contexts.end()) {
        return std::nullopt;
    }
    const std::string_view number = trim(exten);
    if (number.empty() || !is_ascii_digits(starts_with(number, "+") ? number.substr(1) : number)) return std::nullopt;
    if (is_number_of_dump(context, number)) return target(std::string(number));
    return note(fmt::format("it rang the outside number {}, which nothing here does", number));
}

// A custom destination ("customdests,dest-2,1"): where its target goes, followed as a
// destination of its own; a target into a context written by hand is named with the custom
// destination's description.
MappedDestination custom_destination(const DumpContext& context, std::string_view exten, int hops) {
    // "dest-2" is looked up as "2" first. If no row has that id, the whole text is tried, for a
    // dump that keeps the id with its prefix.
    const std::string_view id = starts_with(exten, "dest-") ? exten.substr(5) : exten;
    std::optional<RowMap> row = context.rows.find("custom_destinations", "destid", id);
    if (!row) row = context.rows.find("custom_destinations", "destid", exten);
    if (!row) return note(fmt::format("it pointed at the custom destination {}, which the dump does not have", exten));
    context.take(row);
    const std::string_view target_text = trim(row->text("target"));
    const std::string_view description = trim(row->text("description"));
    const std::string named = fmt::format("the custom destination {} ({})", description.empty() ? exten : description,
                                          target_text);
    const std::string_view target_context = piece(target_text, 0);
    // Only a target whose context the mapping can read is followed. Anything else, or a chain that
    // has used up its hops, falls through to the notes below, which name the custom destination
    // and its raw target.
    if (hops < max_redirects && (is_known_context(target_context) || target_context == "customdests" ||
                                 context.custom_gotos.contains(std::string(target_context)) ||
                                 std::find(dialling_contexts.begin(), dialling_contexts.end(), target_context) !=
                                     dialling_contexts.end())) {
        // Only map_destination reads custom_gotos, so a hand-written context with a single way on
        // has to go through it. The other targets go straight to map_directly with one more hop
        // counted.
        MappedDestination mapped = context.custom_gotos.contains(std::string(target_context))
                                       ? map_destination(context, target_text)
                                       : map_directly(context, target_text, hops + 1);
        // A target passes through unchanged. A note gets the name of the custom destination in
        // front, so that the reader can find it in FreePBX, except the one on an outside number,
        // which already says where the call went.
        if (!mapped.target && !starts_with(mapped.note, "it rang the outside number")) {
            mapped.note = fmt::format("it went to {}: {}", named, mapped.note);
        }
        return mapped;
    }
    if (context.branching_contexts.contains(target_context)) {
        return note(fmt::format(
            "it went to {}, whose context sends the call one way or another; those branches were not read, so "
            "nothing is carried over for it",
            named));
    }
    return note(fmt::format(
        "it went to {}, a way somebody wrote by hand for FreePBX that this system has no equivalent for, so nothing "
        "is carried over for it",
        named));
}

// Whether the text is a number to dial: digits, a "+" in front allowed.
bool is_dialled_number(std::string_view text) {
    return !text.empty() && is_ascii_digits(starts_with(text, "+") ? text.substr(1) : text);
}

// A misc destination ("ext-miscdests,3,1"): a number dialled as if an extension dialled it,
// mostly a mobile, named by its description: a number of the dump is that thing.
MappedDestination misc_destination(const DumpContext& context, std::string_view id) {
    // The id here is the second part of the destination as written: "ext-miscdests,3,1" looks for
    // the row with id "3".
    const std::optional<RowMap> row = context.rows.find("miscdests", "id", id);
    if (!row) return note(fmt::format("it pointed at the misc destination {}, which the dump does not have", id));
    context.take(row);
    const std::string_view dialled = trim(row->text("destdial"));
    const std::string_view description = trim(row->text("description"));
    const std::string named = fmt::format("the misc destination {}", description.empty() ? id : description);
    // Asked before the test for digits, because an extension such as 201 is digits too and would
    // otherwise be reported as an outside number.
    if (is_number_of_dump(context, dialled)) return target(std::string(dialled));
    if (is_dialled_number(dialled)) {
        // destination_in_words cuts "it rang " from the front and ", which nothing here does" from
        // the end of this note. Change the wording in both places together, or the whole sentence
        // ends up inside another note.
        return note(fmt::format("it rang the outside number {} ({}), which nothing here does", dialled, named));
    }
    return note(fmt::format("it dialled {} ({}), which nothing here dials for a caller", dialled, named));
}

// A language ("app-languages,2,1"): FreePBX switched the caller's prompts to it and went on to its
// destination, which is followed here; read_languages names the switch.
MappedDestination language_destination(const DumpContext& context, std::string_view id, int hops) {
    const std::optional<RowMap> row = context.rows.find("languages", "language_id", id);
    if (!row) return note(fmt::format("it pointed at the language {}, which the dump does not have", id));
    // This mark is what read_languages looks for later. Without it the switch of prompts would go
    // unmentioned for a language whose callers come over.
    context.take(row);
    const std::string named = fmt::format("the language {}", language_in_words(*row));
    const std::string_view next = trim(row->text("dest"));
    if (next.empty()) return note(fmt::format("it went to {}, which went nowhere", named));
    // Languages can lead to one another, so the chain ends in a note once the hop count reaches
    // max_redirects instead of being followed further.
    if (hops >= max_redirects) return note(fmt::format("it went to {}, which went on through more of them", named));
    // The same choice as for a custom destination: a hand-written context needs map_destination,
    // and any other next step is mapped directly with one more hop.
    MappedDestination mapped = context.custom_gotos.contains(std::string(piece(next, 0)))
                                   ? map_destination(context, next)
                                   : map_directly(context, next, hops + 1);
    if (!mapped.target) mapped.note = fmt::format("it went to {}: {}", named, mapped.note);
    return mapped;
}

// Maps by context name alone, without looking at custom_gotos for the destination it is given. The
// order of the tests matters: exact names and narrow prefixes come before the general "ext-" and
// "app-" fallback, which would otherwise swallow them and give a vaguer note.
MappedDestination map_directly(const DumpContext& context, std::string_view destination, int hops) {
    const std::string_view name = piece(destination, 0);
    const std::string_view exten = piece(destination, 1);
    const bool digits = is_ascii_digits(exten);

    // The number is taken as written and is not looked up in the dump: "ext-queues,400,1" gives
    // 400 whether or not such a queue exists. Callers that need it to exist check for themselves,
    // as carried_unanswered does.
    if ((name == "from-did-direct" || name == "ext-queues" || name == "ext-local" || name == "ext-group") && digits) {
        return target(std::string(exten));
    }
    // What is left of "ext-local" has a second part that is not digits, such as "vmu201", which is
    // a mailbox and not a phone.
    if (name == "ext-local") {
        return note(fmt::format("it went straight to the mailbox of {}, which is not a thing to ring here",
                                without_prefixes(exten)));
    }
    if (starts_with(name, "ivr-")) return menu_destination(context, name);
    if (name.empty()) return note("it pointed nowhere");
    if (name == "customdests") return custom_destination(context, exten, hops);
    if (name == "ext-miscdests") return misc_destination(context, exten);
    if (name == "app-languages") return language_destination(context, exten, hops);
    if (name == "play-system-recording") {
        return note("it played a recording and hung up, which is offered as a schedule's closed announcement only");
    }
    // An empty answer covers every context that does not dial, and also a dialling context without
    // a proper number, which then ends in the last line as having no equivalent.
    if (std::optional<MappedDestination> dialled = dialled_number(context, name, exten)) return std::move(*dialled);
    if (name == "app-blackhole") return note("it hung up, and there is nothing to ring for that");
    if (name == "app-directory") return no_equivalent("the directory");
    if (starts_with(name, "app-announcement-")) {
        return note("it played an announcement and went on, which is offered on an inbound route only");
    }
    if (starts_with(name, "timeconditions")) {
        return note("it went on to another time condition, and a number keeps one schedule here");
    }
    // These names must match in full. "ext-fax" gets its plain words here, while an "ext-" or
    // "app-" context that is not in the table is named by its raw context and second part.
    for (const NamedContext& feature : features) {
        if (name == feature.context) return no_equivalent(feature.what);
    }
    if (starts_with(name, "ext-") || starts_with(name, "app-")) return no_equivalent(fmt::format("{} ({})", name, exten));
    return no_equivalent(name);
}

}  // namespace

std::string language_in_words(const RowMap& language) {
    const std::string_view description = trim(language.text("description"));
    const std::string_view code = trim(language.text("lang_code"));
    // Without a description the code stands alone, and without either the row's id is used, so the
    // note still points at a row.
    if (description.empty()) return code.empty() ? fmt::format("{}", trim(language.text("language_id"))) : std::string(code);
    return code.empty() ? std::string(description) : fmt::format("{} ({})", description, code);
}

void read_languages(const DumpContext& context, Plan& plan) {
    for (const RowMap row : table_rows(context.tables, "languages")) {
        // A language still unmarked was not reached by the destinations mapped so far, so its
        // switch concerns nobody who comes over.
        if (!context.ledger.taken(row.table(), row.row())) continue;
        // A language whose way on ends in a note was named there.
        const MappedDestination next = map_destination(context, row.text("dest"));
        if (!next.target) continue;
        plan.skipped.push_back(fmt::format(
            "the language {} switched FreePBX's prompts for the callers sent to it and went on to {}; here a call's "
            "prompts stay in this system's language, and those callers go on to {} as before",
            language_in_words(row), *next.target, *next.target));
    }
}

// map_destination does not redirect these names, even when the hand-written file has a context of
// the same name. Adding a name here therefore also stops it from being followed through
// custom_gotos.
bool is_known_context(std::string_view context) {
    return context == "ext-local" || context == "ext-group" || context == "ext-queues" || context == "app-blackhole" ||
           context == "timeconditions" || context == "from-did-direct" || starts_with(context, "ivr-") ||
           starts_with(context, "app-announcement-");
}

MappedDestination map_destination(const DumpContext& context, std::string_view destination) {
    // The hand-written contexts first: a context that branches is not followed at all, one with
    // a single way on is followed, a few times at most.
    std::string current(destination);
    // With "custom-a" leading to "custom-b" and that to "ext-local,201,1", two rounds replace the
    // text, the third stops at the known context, and map_directly gives 201. The count goes up
    // inside the body, and contexts that lead back to each other leave this loop after
    // max_redirects rounds.
    for (int hops = 0; hops < max_redirects;) {
        const std::string_view name = piece(current, 0);
        const bool known = is_known_context(name);
        // Tested in each round, so a context that branches is also caught when a redirect led to
        // it, not only when the destination named it.
        if (!known && context.branching_contexts.contains(name)) {
            return note(fmt::format(
                "it went into {}, a context somebody wrote by hand that sends the call one way or another; those "
                "branches were not read, so nothing is carried over for it",
                name));
        }
        if (context.custom_gotos.empty()) break;
        ++hops;
        auto found = context.custom_gotos.find(std::string(name));
        if (found == context.custom_gotos.end() || known) break;
        // `name` views the text replaced here, so it must not be used after this line; the next
        // round cuts it anew.
        current = found->second;
    }
    return map_directly(context, current);
}

std::string target_or_skip(const DumpContext& context, std::string_view destination, std::string_view label,
                           Plan& plan) {
    // The mapping answers an empty destination with "it pointed nowhere". Leaving early keeps a
    // way that was never set out of the skipped list.
    if (destination.empty()) return {};
    MappedDestination mapped = map_destination(context, destination);
    if (mapped.target) return std::move(*mapped.target);
    plan.skipped.push_back(fmt::format("{}: {}", label, mapped.note));
    return {};
}

namespace {

// Whether the plan creates the thing of that number: a step adds it, or it is a group, queue or
// menu of the dump that a later section carries.
bool is_carried(const DumpContext& context, const Plan& plan, std::string_view number) {
    if (plan_adds(plan, {}, number)) return true;
    if (context.rows.find("ringgroups", "grpnum", number) || context.rows.find("queues_config", "extension", number)) {
        return true;
    }
    // The map is keyed by menu id, so finding a menu by its number means going through the values.
    // A menu without a number equals no text and so does not match.
    return std::any_of(context.menu_numbers.begin(), context.menu_numbers.end(),
                       [number](const auto& menu) { return menu.second == number; });
}

}  // namespace

std::optional<std::string> carried_unanswered(const DumpContext& context, const Plan& plan,
                                              std::string_view destination, std::string_view own) {
    const std::string_view given = trim(destination);
    if (given.empty()) return std::nullopt;
    // Hang-ups and mailboxes are settled before map_destination is asked, because for both it
    // would give only a note, while an unanswered call can be sent to either.
    if (starts_with(given, "app-blackhole")) return std::string(asterisk::unanswered_hang_up);
    const std::string_view exten = piece(given, 1);
    // "ext-local,vmu201,1" is the mailbox of 201, stored only if the plan adds that extension;
    // "ext-local,201,1" is the phone itself and goes on to the mapping below.
    if (piece(given, 0) == "ext-local" && !is_ascii_digits(exten)) {
        const std::string mailbox(without_prefixes(exten));
        if (!plan_adds(plan, "endpoint", mailbox)) return std::nullopt;
        return asterisk::unanswered_text({asterisk::UnansweredKind::mailbox, mailbox});
    }
    const MappedDestination mapped = map_destination(context, given);
    // `own` is compared after mapping, so a group that comes back to itself through a custom
    // destination or a hand-written context is also caught, not just one that names itself
    // directly.
    if (!mapped.target || *mapped.target == own || !is_carried(context, plan, *mapped.target)) return std::nullopt;
    return *mapped.target;
}

std::optional<std::string> mailbox_of(std::string_view destination) {
    const std::string_view given = trim(destination);
    const std::string_view exten = piece(given, 1);
    // Digits alone name the extension's phone, so "ext-local,201,1" gives none here although it
    // has the same context as a mailbox.
    if (piece(given, 0) != "ext-local" || exten.empty() || is_ascii_digits(exten)) return std::nullopt;
    return std::string(without_prefixes(exten));
}

std::string destination_in_words(const DumpContext& context, std::string_view destination) {
    const std::string_view given = trim(destination);
    if (given.empty()) return {};
    if (starts_with(given, "app-blackhole")) return "a hang-up";
    if (piece(given, 0) == "ext-miscdests") {
        // A misc destination is a number dialled as if from an extension: mostly a mobile.
        MappedDestination mapped = misc_destination(context, piece(given, 1));
        if (mapped.target) return std::move(*mapped.target);
        constexpr std::string_view rang = "it rang ";
        constexpr std::string_view nothing_here = ", which nothing here does";
        if (starts_with(mapped.note, rang) && ends_with(mapped.note, nothing_here)) {
            // Keeps the middle of the note, so "it rang the outside number 555 (the misc
            // destination Mobile), which nothing here does" becomes "the outside number 555 (the
            // misc destination Mobile)", which fits inside a longer sentence.
            return mapped.note.substr(rang.size(), mapped.note.size() - rang.size() - nothing_here.size());
        }
        return std::move(mapped.note);
    }
    // Asked before the mapping, whose note on a mailbox explains why it cannot be rung instead of
    // simply naming it.
    if (const std::optional<std::string> mailbox = mailbox_of(given)) return fmt::format("the mailbox of {}", *mailbox);
    MappedDestination mapped = map_destination(context, given);
    return mapped.target ? std::move(*mapped.target) : std::move(mapped.note);
}

void note_went_on(const DumpContext& context, std::string_view destination, std::string_view thing,
                  std::string_view when, std::string_view here, Plan& plan) {
    if (destination.empty()) return;
    if (starts_with(destination, "app-blackhole")) {
        plan.skipped.push_back(fmt::format("{} hung up {}; {}", thing, when, here));
        return;
    }
    const MappedDestination mapped = map_destination(context, destination);
    if (mapped.target) {
        plan.skipped.push_back(fmt::format("{} went on to {} {}; {}", thing, *mapped.target, when, here));
    } else if (piece(destination, 0) == "ext-local") {
        plan.skipped.push_back(fmt::format("{} went on to the mailbox of {} {}; {}", thing,
                                           without_prefixes(piece(destination, 1)), when, here));
    } else {
        plan.skipped.push_back(fmt::format("{}, {}: {}; {}", thing, when, mapped.note, here));
    }
}

}  // namespace quolix::moving
