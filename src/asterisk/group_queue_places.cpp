#include "asterisk/group_queue_places.hpp"

#include <fmt/format.h>

#include "asterisk/call_values.hpp"
#include "asterisk/dial_plan_places.hpp"
#include "asterisk/places_passed.hpp"
#include "asterisk/reachable.hpp"

namespace quolix::asterisk {
namespace {

// What the dial plan makes of one group or queue.
enum class Shape {
    closed_off,    // switched off: the closed path
    closed_empty,  // nobody in it and no way that leads anywhere: the closed path
    rings,         // its members, or straight on to its way when it has none
};

Shape shape_of(bool is_active, const std::vector<std::string>& members, std::string_view unanswered,
               const UnansweredPlaces& places) {
    if (!is_active) return Shape::closed_off;
    if (members.empty() && !leads_somewhere(unanswered, places)) return Shape::closed_empty;
    return Shape::rings;
}

// The members as the routines take them: the extensions joined by "&", each as a number.
std::string joined_members(const std::vector<std::string>& members) {
    std::string out;
    for (const auto& member : members) {
        if (!out.empty()) out += '&';
        out += expression_number(member);
    }
    return out;
}

// A thing's number in [quolix-dial]: the jump to its own steps in `context`, or its closed path.
std::string write_number(std::string_view number, std::string_view kind, std::string_view context, Shape shape,
                         std::string_view closed_announcement) {
    switch (shape) {
        case Shape::closed_off: return write_closed_path(number, kind, closed_switched_off, closed_announcement);
        case Shape::closed_empty: return write_closed_path(number, kind, closed_nobody_in_it, closed_announcement);
        case Shape::rings: break;
    }
    return fmt::format(
        "exten => {},1,NoOp(quolix: {} {} from ${{CALLERID(num)}})\n"
        "{}"
        " same => n,Goto({},{},1)\n",
        number, kind, number, write_pass_step(number), context, stored_target(number));
}

// A thing's own steps: the routine, then its way. A caller comes back from the routine to the
// third step; so does the closed path of one that cannot take calls, whose third step is the
// jump to [quolix-closed].
std::string write_own_steps(std::string_view number, std::string_view kind, Shape shape,
                            std::string_view closed_announcement, std::string_view routine,
                            std::string_view routine_arguments, std::string_view fell_through,
                            std::string_view way_steps) {
    switch (shape) {
        case Shape::closed_off: return write_closed_path(number, kind, closed_switched_off, closed_announcement);
        case Shape::closed_empty: return write_closed_path(number, kind, closed_nobody_in_it, closed_announcement);
        case Shape::rings: break;
    }
    return fmt::format(
        "exten => {},1,NoOp(quolix: {} {} takes the call)\n"
        " same => n,GoSub({},{},1({}))\n"
        " same => n(unanswered),NoOp(quolix: {} {} {}, falling through)\n"
        "{}",
        number, kind, number, routine, stored_target(number), routine_arguments, kind, number, fell_through,
        way_steps);
}

std::string write_leaving(const std::vector<std::string>& leaving, std::string_view kind,
                          std::string_view closed_announcement) {
    std::string out;
    for (const auto& number : leaving) out += write_closed_path(number, kind, closed_removed, closed_announcement);
    return out;
}

// The first steps of both routines: the wake-up of every member (ARG1) before any is rung, so
// that each phone is awake before its INVITE.
std::string write_routine_start(std::string_view what) {
    return fmt::format(
        "exten => _X.,1,NoOp(quolix: {} ${{EXTEN}}: ${{ARG1}})\n"
        " same => n,Set(LOCAL(LEFT)=${{ARG1}})\n"
        " same => n(wake),GotoIf($[{} = 0]?woken)\n"
        " same => n,GoSub(quolix-wake,s,1(${{FILTER(0-9,${{SHIFT(LEFT,&)}})}}))\n"
        " same => n,Goto(wake)\n",
        what, length_of("LEFT"));
}

}  // namespace

std::string write_group_numbers(const std::vector<DialGroup>& groups, std::string_view closed_announcement,
                                const UnansweredPlaces& places) {
    std::string out;
    for (const auto& group : groups) {
        out += write_number(group.number, "ring group", "quolix-group",
                            shape_of(group.is_active, group.members, group.unanswered, places), closed_announcement);
    }
    return out;
}

std::string write_queue_numbers(const std::vector<DialQueue>& queues, std::string_view closed_announcement,
                                const UnansweredPlaces& places) {
    std::string out;
    for (const auto& queue : queues) {
        out += write_number(queue.number, "queue", "quolix-queue",
                            shape_of(queue.is_active, queue.members, queue.unanswered, places), closed_announcement);
    }
    return out;
}

std::string write_group_context(const std::vector<DialGroup>& groups, const std::vector<std::string>& leaving,
                                std::string_view closed_announcement, const UnansweredPlaces& places) {
    std::string out =
        "\n; Every ring group's own steps: [quolix-ring] rings its members, then the call goes the group's\n"
        "; way. Groups switched off, without members, or removed lately are closed paths, so that\n"
        "; a caller who was ringing when that changed goes the closed way.\n"
        "[quolix-group]\n";
    for (const auto& group : groups) {
        const std::string first_member = group.members.empty() ? std::string() : group.members.front();
        out += write_own_steps(group.number, "ring group", shape_of(group.is_active, group.members, group.unanswered, places),
                               closed_announcement, "quolix-ring",
                               fmt::format("{},{}", joined_members(group.members), group.seconds), "rang out",
                               write_unanswered_steps(group.unanswered, first_member, places));
    }
    return out + write_leaving(leaving, "ring group", closed_announcement);
}

std::string write_queue_context(const std::vector<DialQueue>& queues, const std::vector<std::string>& leaving,
                                std::string_view closed_announcement, const UnansweredPlaces& places) {
    std::string out =
        "\n; Every queue's own steps: [quolix-wait] queues the caller for its agents, then the call goes\n"
        "; the queue's way. Queues switched off, without agents, or removed lately are closed paths,\n"
        "; so that a caller who was waiting when that changed goes the closed way.\n"
        "[quolix-queue]\n";
    for (const auto& queue : queues) {
        const std::string first_member = queue.members.empty() ? std::string() : queue.members.front();
        // Queue's timeout in seconds; empty means no limit.
        const std::string longest_wait = queue.max_wait > 0 ? fmt::format("{}", queue.max_wait) : std::string();
        out += write_own_steps(queue.number, "queue", shape_of(queue.is_active, queue.members, queue.unanswered, places),
                               closed_announcement, "quolix-wait",
                               fmt::format("{},{}", joined_members(queue.members), longest_wait), "took nobody",
                               write_unanswered_steps(queue.unanswered, first_member, places));
    }
    return out + write_leaving(leaving, "queue", closed_announcement);
}

std::string write_ring_routine() {
    return "\n; Rings ring group ${EXTEN}: ARG1 its members (extensions joined by \"&\"), ARG2 its seconds.\n"
           "; Only members with a phone that is there are rung, all at once.\n"
           "[quolix-ring]\n" +
           write_routine_start("ring group") +
           " same => n(woken),GoSub(quolix-record,s,1(${EXTEN},in))\n"
           " same => n,Set(QUOLIX_RING=)\n"
           " same => n,Set(LOCAL(LEFT)=${ARG1})\n" +
           fmt::format(" same => n(gather),GotoIf($[{} = 0]?gathered)\n", length_of("LEFT")) +
           " same => n,Set(LOCAL(MEMBER)=${FILTER(0-9,${SHIFT(LEFT,&)})})\n" +
           fmt::format(" same => n,ExecIf($[{}]?Set(QUOLIX_RING=${{QUOLIX_RING}}&PJSIP/${{MEMBER}}))\n",
                       phone_is_there("${MEMBER}")) +
           " same => n,Goto(gather)\n" +
           fmt::format(" same => n(gathered),GotoIf($[{} = 0]?done)\n", length_of("QUOLIX_RING")) +
           " same => n,Dial(${QUOLIX_RING:1},${ARG2},${QUOLIX_TONE})\n"
           " same => n(done),Return()\n";
}

std::string write_wait_routine() {
    return "\n; Queues the caller in queue ${EXTEN}: ARG1 its agents (extensions joined by \"&\"), ARG2 the\n"
           "; longest wait in seconds (empty: no limit). The queue is only tried when an agent can take\n"
           "; the call now (see [quolix-taker]); else the call is written down for the queue all the same.\n"
           "[quolix-wait]\n" +
           write_routine_start("queue") +
           " same => n(woken),GoSub(quolix-record,s,1(${EXTEN}))\n"
           " same => n,Answer()\n"
           " same => n,Set(QUOLIX_QUEUE=${EXTEN})\n"
           "; The wait starts now, and with it the longest wait; PLACE is where the caller joins\n"
           "; (empty: at the back).\n"
           " same => n,Set(LOCAL(SINCE)=${EPOCH})\n"
           " same => n,Set(LOCAL(PLACE)=)\n"
           " same => n(join),Set(QUOLIX_TAKERS=0)\n"
           " same => n,Set(LOCAL(LEFT)=${ARG1})\n" +
           fmt::format(" same => n(count),GotoIf($[{} = 0]?counted)\n", length_of("LEFT")) +
           " same => n,GoSub(quolix-taker,s,1(${EXTEN},${FILTER(0-9,${SHIFT(LEFT,&)})}))\n"
           " same => n,Goto(count)\n"
           " same => n(counted),GotoIf($[${QUOLIX_TAKERS} = 0]?nobody)\n"
           "; What is left of the longest wait, at least a second: a wait that has run out runs out\n"
           "; in the queue, as any other.\n"
           " same => n,Set(LOCAL(LONGEST)=)\n" +
           fmt::format(" same => n,GotoIf($[{} = 0]?queue)\n", length_of("ARG2")) +
           " same => n,Set(LOCAL(LONGEST)=$[${ARG2} - ${EPOCH} + ${SINCE}])\n"
           " same => n,ExecIf($[${LONGEST} < 1]?Set(LOCAL(LONGEST)=1))\n" +
           " same => n(queue),Queue(${EXTEN},,,,${LONGEST},,,,${PLACE})\n"
           "; Asterisk reports a wait that ran out as an abandon, like a caller who hung up.\n"
           " same => n,ExecIf($[\"${QUEUESTATUS}\" = \"TIMEOUT\"]?UserEvent(QuolixQueueTimeout))\n"
           " same => n,Return()\n"
           "; Nobody could take the call: Asterisk never saw it join, so the dial plan names the queue.\n"
           " same => n(nobody),UserEvent(QuolixQueueNobody,Queue: ${EXTEN})\n"
           " same => n,Return()\n"
           "; A caller whose call back was refused ([quolix-callback]) comes back into the wait they\n"
           "; left, still inside this routine: at the place they had, with the wait they spent.\n"
           " same => n(resume),Set(LOCAL(PLACE)=${FILTER(0-9,${QUEUEPOSITION})})\n"
           " same => n,Goto(join)\n";
}

}  // namespace quolix::asterisk
