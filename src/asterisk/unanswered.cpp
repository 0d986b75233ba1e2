/*
 * Turns the stored way of an unanswered call into a kind and a number, and that into dial plan
 * steps. The yes-or-no check and the step writer both read the stored text through the same
 * parser, then ask the given callbacks whether the target is there. A way that cannot be used ends
 * in steps that enter the shared context, which the last function here writes.
 */
#include "asterisk/unanswered.hpp"

#include <fmt/format.h>

#include "asterisk/call_values.hpp"
#include "asterisk/places_passed.hpp"
#include "core/text.hpp"

namespace quolix::asterisk {

UnansweredWay read_unanswered_way(std::string_view stored) {
    const std::string_view text = trim(stored);
    if (text.empty()) return {};
    if (text == unanswered_hang_up) return {UnansweredKind::hang_up, {}};
    if (starts_with(text, unanswered_mailbox)) {
        // The rest is trimmed once more: "mailbox: 204" gives 204. "mailbox:" alone is still a
        // mailbox way, with an empty number.
        return {UnansweredKind::mailbox, std::string(trim(text.substr(unanswered_mailbox.size())))};
    }
    return {UnansweredKind::number, std::string(text)};
}

std::string unanswered_text(const UnansweredWay& way) {
    switch (way.kind) {
        case UnansweredKind::first_mailbox: return {};
        case UnansweredKind::hang_up: return std::string(unanswered_hang_up);
        case UnansweredKind::mailbox: return fmt::format("{}{}", unanswered_mailbox, way.number);
        case UnansweredKind::number: return way.number;
    }
    // Reached only by a value outside the enumerators, since the switch returns for each of them.
    return {};
}

bool leads_somewhere(std::string_view stored, const UnansweredPlaces& places) {
    const UnansweredWay way = read_unanswered_way(stored);
    switch (way.kind) {
        case UnansweredKind::first_mailbox: return false;
        case UnansweredKind::hang_up: return true;
        case UnansweredKind::mailbox: return places.is_extension(way.number);
        case UnansweredKind::number: return places.rings(way.number);
    }
    return false;
}

std::string write_unanswered_steps(std::string_view stored, std::string_view first_member,
                                   const UnansweredPlaces& places) {
    const UnansweredWay way = read_unanswered_way(stored);
    if (way.kind == UnansweredKind::hang_up) return " same => n,Hangup()\n";
    if (way.kind == UnansweredKind::number && places.rings(way.number)) {
        return write_way_on(way.number, places.passes(way.number));
    }
    if (way.kind == UnansweredKind::mailbox && places.is_extension(way.number)) {
        return fmt::format(" same => n,Set(QUOLIX_MAILBOX={})\n same => n,Goto(quolix-unanswered,s,mailbox)\n",
                           stored_target(way.number));
    }
    // Nothing chosen, and a number or mailbox the callbacks deny, all arrive here. Entering at
    // priority 1 puts the closed check first.
    return fmt::format(" same => n,Set(QUOLIX_MAILBOX={})\n same => n,Goto(quolix-unanswered,s,1)\n", first_member);
}

std::string write_unanswered_context(std::string_view voicemail) {
    // fmt writes one brace for a doubled one, so ${{QUOLIX_MAILBOX}} comes out as
    // ${QUOLIX_MAILBOX}, and the single {} takes the voicemail word. A brace added anywhere in
    // this text, its dial plan comments included, has to be doubled too.
    return fmt::format(
        "\n; Nobody in a ring group answered, or a queue took nobody, and it names no way of its own.\n"
        "; Only a call the schedule let in as closed hears the closed announcement; within the\n"
        "; hours, and from a handset, the first member's mailbox takes it when voicemail is on,\n"
        "; else the caller hears that nobody is free. A mailbox the group or queue names comes in\n"
        "; at (mailbox), at every hour.\n"
        "[quolix-unanswered]\n"
        "exten => s,1,NoOp(quolix: nobody answered, mailbox ${{QUOLIX_MAILBOX}})\n"
        " same => n,GotoIf($[\"${{QUOLIX_CLOSED}}\" = \"1\"]?quolix-closed,s,1)\n"
        " same => n(mailbox),GotoIf($[\"{}\" != \"all\" | \"${{QUOLIX_MAILBOX}}\" = \"\"]?nobody)\n"
        "; u: the caller hears \"unavailable\", not \"busy\".\n"
        " same => n,VoiceMail(${{QUOLIX_MAILBOX}}@quolix,u)\n"
        " same => n,Hangup()\n"
        " same => n(nobody),Answer()\n"
        " same => n,Playback(vm-nobodyavail&vm-goodbye)\n"
        " same => n,Hangup()\n",
        expression_word(voicemail));
}

}  // namespace quolix::asterisk
