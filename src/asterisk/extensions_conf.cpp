#include "asterisk/extensions_conf.hpp"

#include <string_view>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "asterisk/call_values.hpp"
#include "asterisk/dial_plan_places.hpp"
#include "asterisk/dial_text.hpp"
#include "asterisk/group_queue_places.hpp"
#include "asterisk/outbound_text.hpp"
#include "asterisk/places_passed.hpp"
#include "asterisk/reachable.hpp"
#include "asterisk/render_values.hpp"
#include "asterisk/sound_names.hpp"
#include "asterisk/stranded_routes.hpp"
#include "asterisk/time_specs.hpp"
#include "asterisk/unanswered.hpp"

namespace quolix::asterisk {
namespace {

// The server address and secret every HTTP call of the dial plan carries. The secret goes in
// unchanged: it is the installation's own, not a value from outside.
struct Server {
    std::string_view url;
    std::string_view secret;
};

std::string write_header() {
    return fmt::format(
        "{}"
        "; Endpoints, their passwords and addresses come from the database through realtime;\n"
        "; this file holds only the routing.\n"
        "[general]\n"
        "static = yes\n"
        "writeprotect = yes\n",
        written_by_line);
}

// The numbers the dial plan rings, gathered once, so that an office's size costs no search per
// group, queue or extension: the extensions, and the ring groups, queues and menus (switched off
// or not, each has its own block).
class PlanNumbers {
public:
    explicit PlanNumbers(const DialPlan& plan) {
        for (const auto& endpoint : plan.endpoints) extensions_.insert(endpoint.extension);
        for (const auto& group : plan.tables.groups) others_.insert(group.number);
        for (const auto& queue : plan.tables.queues) others_.insert(queue.number);
        for (const auto& menu : plan.tables.menus) others_.insert(menu.number);
    }
    bool rings(std::string_view number) const { return is_extension(number) || others_.contains(number); }
    bool is_extension(std::string_view number) const { return extensions_.contains(number); }
    // A group, queue or menu has this number: that one answers it, not the extension.
    bool is_taken(std::string_view number) const { return others_.contains(number); }

private:
    std::unordered_set<std::string_view> extensions_;
    std::unordered_set<std::string_view> others_;
};

std::string write_inbound_context(const DialPlan& plan, const DialSchedules& schedules, const PlanNumbers& numbers) {
    return "\n; Every call from a trunk lands here: its own number, or a catch-all for the rest.\n"
           "[quolix-inbound]\n" +
           write_inbound_numbers(plan.tables.inbound, schedules) +
           write_inbound_nets(plan.tables.inbound, plan.inbound_target, schedules, numbers.rings(plan.inbound_target));
}

std::string write_closed_context(std::string_view closed_announcement) {
    return fmt::format(
        "\n; Where a caller lands when nobody is to take the call. A call from a handset straight\n"
        "; into a group or queue passed no schedule, and is never played silence.\n"
        "[quolix-closed]\n"
        "exten => s,1,NoOp(quolix: closed, playing ${{QUOLIX_ANNOUNCEMENT}})\n"
        " same => n,ExecIf($[{} = 0]?Set(QUOLIX_ANNOUNCEMENT={}))\n"
        " same => n,Answer()\n"
        " same => n,Playback(${{QUOLIX_ANNOUNCEMENT}})\n"
        " same => n,Hangup()\n",
        length_of("QUOLIX_ANNOUNCEMENT"), closed_announcement);
}

std::string write_callback_context(const Server& server, std::string_view callback_announcement) {
    return fmt::format(
        "\n; A caller waiting in a queue that offers a callback presses 1. The server takes the\n"
        "; number down; the call back is placed later, nothing is dialled here.\n"
        "[quolix-callback]\n"
        "exten => 1,1,NoOp(quolix: ${{CALLERID(num)}} asked to be called back from queue ${{QUOLIX_QUEUE}})\n"
        "{}"
        " same => n,Set(QUOLIX_ASKED=${{CURL({}/callback?queue={}&number={})}})\n"
        " same => n,GotoIf($[\"{}\" = \"ok\"]?promised:sorry)\n"
        " same => n(promised),Playback({})\n"
        " same => n,Hangup()\n"
        " same => n(sorry),NoOp(quolix: could not take the call back, ${{QUOLIX_ASKED}})\n"
        "; The caller hears why once, then waits on in the queue; a second refusal says nothing.\n"
        " same => n,GotoIf($[\"${{QUOLIX_CALLBACK_TOLD}}\" = \"1\"]?again)\n"
        " same => n,Set(QUOLIX_CALLBACK_TOLD=1)\n"
        " same => n,Set(QUOLIX_SORRY=im-sorry)\n"
        " same => n,ExecIf($[\"{}\" = \"nonumbertocallback\"]?Set(QUOLIX_SORRY=unidentified-no-callback))\n"
        " same => n,ExecIf($[\"{}\" = \"noroutereachesthenumber\"]?Set(QUOLIX_SORRY=cannot-complete-as-dialed))\n"
        " same => n,Playback(${{QUOLIX_SORRY}})\n"
        "; Back into the wait the caller left, where they were: the routine that queued them is\n"
        "; still theirs.\n"
        " same => n(again),Goto(quolix-wait,{},resume)\n",
        curl_option_lines(), server.url, uri_encoded("${QUOLIX_QUEUE}"),
        uri_encoded(number_in("CALLERID(num)")), word_in("QUOLIX_ASKED"), callback_announcement,
        word_in("QUOLIX_ASKED"), word_in("QUOLIX_ASKED"), number_or_invalid("QUOLIX_QUEUE"));
}

std::string write_internal_context(const DialPlan& plan, const Server& server) {
    return fmt::format(
        "\n; The handsets' context: the feature codes, the outbound patterns, and every other\n"
        "; number to the choke point.\n"
        "[quolix-internal]\n"
        "; *97: the mailbox of the phone that dials it, without a password.\n"
        "exten => *97,1,NoOp(quolix: ${{CALLERID(num)}} is opening their mailbox)\n"
        " same => n,Answer()\n"
        " same => n,VoiceMailMain({}@quolix,s)\n"
        " same => n,Hangup()\n"
        "; *46: step out of the queues or come back, always for the extension that dials it.\n"
        "; The answer is played back so that the caller knows whether it took.\n"
        "exten => *46,1,NoOp(quolix: ${{CALLERID(num)}} is changing whether they take calls)\n"
        " same => n,Answer()\n"
        "{}"
        " same => n,Set(WAS=${{CURL({}/agent/{})}})\n"
        " same => n,NoOp(quolix: agent ${{CALLERID(num)}} -> ${{WAS}})\n"
        " same => n,ExecIf($[\"{}\" = \"paused\"]?Playback(agent-loggedoff))\n"
        " same => n,ExecIf($[\"{}\" = \"back\"]?Playback(agent-loginok))\n"
        " same => n,ExecIf($[\"{}\" = \"not-in-a-queue\"]?Playback(vm-nobodyavail))\n"
        " same => n,Hangup()\n"
        "; A dialled string goes on as the number in it; what nothing answers, [quolix-dial]\n"
        "; turns away.\n"
        "exten => _X.,1,Goto(quolix-dial,{},1)\n"
        "{}{}{}",
        number_in("CALLERID(num)"), curl_option_lines(), server.url,
        uri_encoded(number_in("CALLERID(num)")), word_in("WAS"), word_in("WAS"), word_in("WAS"), number_or_invalid("EXTEN"),
        write_outbound_line(plan.tables.routes), write_stranded_lines(plan.tables.stranded_routes),
        write_outbound_context(plan.tables.routes, plan.trunk_callers, plan.tables.stranded_routes));
}

std::string write_caller_context(const DialPlan& plan) {
    return "\n; The number shown outside, decided in one place: the route's caller id (SHOW, set by\n"
           "; the route), replaced by an extension's own outbound number; empty leaves it to the\n"
           "; trunk's own outbound caller, set just before the trunk is dialled.\n"
           "[quolix-caller]\n"
           "exten => s,1,NoOp(quolix: ${CALLERID(num)} goes out, the route shows ${SHOW})\n" +
           fmt::format(" same => n,Set(LOCAL(CALLER)={})\n", number_in("CALLERID(num)")) +
           write_caller_name_lines(plan.outbound_callers) +
           fmt::format(" same => n,ExecIf($[{} > 0]?Set(CALLERID(num)=${{SHOW}}))\n", length_of("SHOW")) +
           " same => n,Return()\n";
}

// Every extension's number, except one that a group, queue or menu has (that one answers it):
// two lines each, which name the extension and go on to its steps in [quolix-extension]. The
// steps are written once for all: a dial plan of thousands of extensions is then a fraction of
// the size, and Asterisk takes up a change of it in a fraction of the time.
void write_extension_numbers(std::string& out, const DialPlan& plan, const PlanNumbers& numbers) {
    for (const auto& endpoint : plan.endpoints) {
        if (numbers.is_taken(endpoint.extension)) continue;
        append_format(out, "exten => {0},1,Set(QUOLIX_EXTENSION={0})\n same => n,Goto(quolix-extension,{0},1)\n",
                      endpoint.extension);
    }
}

// The steps of every extension's number, reached from [quolix-dial] with QUOLIX_EXTENSION set to
// it. Anything else that lands here (a call an operator's manager puts here, say) is sent on to
// [quolix-dial], which knows every number: only an extension's own number goes through these
// steps, and so ${EXTEN} is digits where they use it. (A phone's transfer is taken in the phone's
// own context, not in the one its call waits in.) Each rings the extension's phone for 30
// seconds. The context never changes with the office: a caller in it goes on whatever is added or
// removed meanwhile.
std::string write_extension_steps() {
    std::string out = fmt::format(
        "\n; The steps of every extension's number, reached from its number in [quolix-dial].\n"
        "[quolix-extension]\n"
        "exten => _X.,1,GotoIf($[{} = {} & \"{}\" = \"{}\"]?steps)\n"
        " same => n,Goto(quolix-dial,{},1)\n"
        " same => n(steps),NoOp(quolix: call to ${{EXTEN}} from ${{CALLERID(num)}})\n"
        " same => n,GoSub(quolix-wake,s,1(${{EXTEN}}))\n"
        "; An extension without a phone that is there goes straight on to its mailbox.\n"
        " same => n,GotoIf($[",
        length_of("EXTEN"), length_of("QUOLIX_EXTENSION"), number_in("EXTEN"), number_in("QUOLIX_EXTENSION"),
        number_or_invalid("EXTEN"));
    append_phone_is_there(out, "${EXTEN}");
    append_format(out,
                  "]?ring:mailbox)\n"
                  " same => n(ring),GoSub(quolix-record,s,1(${{EXTEN}},in,{}))\n"
                  " same => n,Dial(PJSIP/${{EXTEN}},30,Ww${{QUOLIX_TONE}})\n"
                  "; An extension removed while it rang has no mailbox any more: its caller goes the closed\n"
                  "; way, as one of a removed group or queue does.\n"
                  " same => n(mailbox),GotoIf(${{DIALPLAN_EXISTS(quolix-dial,${{EXTEN}},1)}}?leave)\n"
                  " same => n,Goto(quolix-dial,i,removed)\n"
                  " same => n(leave),GoSub(quolix-mailbox,s,1(${{EXTEN}}))\n"
                  " same => n,Hangup()\n",
                  number_in("CALLERID(num)"));
    return out;
}

void write_dial_context(std::string& out, const DialPlan& plan, std::string_view closed_announcement,
                        const PlanNumbers& numbers, const UnansweredPlaces& places) {
    out += "\n; The choke point that every call that rings anything passes: menus, queues and ring\n"
           "; groups by their numbers, then each extension by its own, ringing for 30 seconds. W\n"
           "; and w let either side press the recording codes. Nothing else is dialled: any other\n"
           "; number goes to [quolix-unknown].\n"
           "[quolix-dial]\n";
    write_menu_numbers(out, plan.tables.menus, closed_announcement);
    out += write_queue_numbers(plan.tables.queues, closed_announcement, places);
    out += write_group_numbers(plan.tables.groups, closed_announcement, places);
    write_extension_numbers(out, plan, numbers);
    // A call comes to "i" for a number that is not here, and also when the extension whose number
    // it was in (QUOLIX_EXTENSION, set there) was removed under it: that caller goes the closed way,
    // as one of a removed group or queue does. The extension's steps send a caller whose extension
    // was removed while it rang to "removed" themselves.
    append_format(out,
                  "exten => i,1,GotoIf($[{} > 0 & \"{}\" = \"{}\"]?removed)\n"
                  " same => n,Goto(quolix-unknown,s,1)\n"
                  " same => n(removed),NoOp(quolix: extension ${{QUOLIX_EXTENSION}} is removed)\n"
                  " same => n,Set(QUOLIX_ANNOUNCEMENT={})\n"
                  " same => n,Goto(quolix-closed,s,1)\n",
                  length_of("QUOLIX_EXTENSION"), number_in("QUOLIX_EXTENSION"), number_in("INVALID_EXTEN"),
                  closed_announcement);
}

std::string write_unknown_context() {
    return "\n; A number nothing here answers: the caller hears so (as early media, before any\n"
           "; answer) and the call is refused as unallocated, which a phone shows as not found.\n"
           "[quolix-unknown]\n"
           "; A route that has no number to dial (none left of it, or a prefix that is none) jumps\n"
           "; here without one, and the log says so.\n"
           "exten => s,1,NoOp(quolix: nothing answers ${INVALID_EXTEN}${IF($[${LEN(${INVALID_EXTEN})} = 0]?a call "
           "without a number)}, called by ${CALLERID(num)})\n"
           " same => n,Progress()\n"
           " same => n,Playback(ss-noservice,noanswer)\n"
           " same => n,Hangup(1)\n";
}

std::string write_mailbox_context(std::string_view voicemail) {
    return fmt::format(
        "\n; Nobody picked up: the mailbox takes the call only when voicemail is on for all.\n"
        "[quolix-mailbox]\n"
        "exten => s,1,ExecIf($[\"{}\" != \"all\"]?Return())\n"
        "; u: the caller hears \"unavailable\", not \"busy\". The call ends here, with the message:\n"
        "; the extension's own steps may be gone by now, removed while the caller spoke.\n"
        " same => n,VoiceMail(${{ARG1}}@quolix,u)\n"
        " same => n,Hangup()\n",
        expression_word(voicemail));
}

std::string write_record_context(const DialPlan& plan) {
    return "\n; Whether this call is recorded: ARG1 the number rung, ARG2 in or out, ARG3 the caller\n"
           "; on the direct path. Later wish lines win. At most one recording per call, and the\n"
           "; tone always comes first: nothing is recorded silently.\n"
           "[quolix-record]\n"
           "exten => s,1,Set(__DYNAMIC_FEATURES=quolix-record#quolix-pause)\n" +
           fmt::format(" same => n,Set(LOCAL(RUNG)={})\n same => n,Set(LOCAL(CALLER)={})\n", number_in("ARG1"),
                       number_in("ARG3")) +
           fmt::format(" same => n,Set(WANT={})\n", expression_word(plan.record_calls)) +
           write_recording_wishes(plan.recorded) +
           " same => n,ExecIf($[\"${WANT}\" != \"all\"]?Return())\n"
           " same => n,ExecIf($[\"${QUOLIX_RECORDED}\" = \"1\"]?Return())\n"
           " same => n,Set(__QUOLIX_RECORDED=1)\n"
           "; An outgoing call's own channel is not answered: Dial plays the tone to the far end\n"
           "; on its own leg when it answers (QUOLIX_FAR_TONE).\n"
           " same => n,GotoIf($[\"${ARG2}\" = \"out\"]?record)\n"
           "; Nor is a call to an extension or a group: it keeps ringing, and Dial plays the tone\n"
           "; to both sides when the callee answers (QUOLIX_TONE); the recording holds only what\n"
           "; is said once they are joined.\n"
           " same => n,GotoIf($[\"${ARG2}\" = \"in\"]?ringing)\n"
           " same => n,Answer()\n"
           " same => n,Playback(beep)\n"
           " same => n(record),MixMonitor(quolix-${CHANNEL(linkedid)}.wav,b)\n"
           " same => n,Return()\n"
           " same => n(ringing),Set(QUOLIX_TONE=A(beep:beep))\n"
           " same => n,Goto(record)\n";
}

std::string write_taker_context() {
    return "\n; Counts in QUOLIX_TAKERS a member who can take a queue's call now: in queue ARG1,\n"
           "; not paused, with a phone that is there. A queue no member can take refuses the caller\n"
           "; and Asterisk warns for every such call, so the queue is only tried when one can. The\n"
           "; membership is asked first: Asterisk logs an error for a pause asked of a non-member.\n"
           "[quolix-taker]\n"
           "exten => s,1,Set(LOCAL(QUEUE)=${FILTER(0-9,${ARG1})})\n"
           " same => n,Set(LOCAL(MEMBER)=PJSIP/${FILTER(0-9,${ARG2})})\n"
           " same => n,GotoIf($[$[\",${QUEUE_MEMBER_LIST(${QUEUE})},\" : \".*,${MEMBER},\"] = 0]?none)\n"
           " same => n,GotoIf($[${QUEUE_MEMBER(${QUEUE},paused,${MEMBER})} = 1]?none)\n"
           " same => n,Set(LOCAL(STATE)=${DEVICE_STATE(${MEMBER})})\n"
           " same => n,GotoIf($[\"${STATE}\" = \"UNAVAILABLE\" | \"${STATE}\" = \"INVALID\"]?none)\n"
           " same => n,Set(QUOLIX_TAKERS=$[${QUOLIX_TAKERS} + 1])\n"
           " same => n(none),Return()\n";
}

std::string write_wake_context(const Server& server) {
    return fmt::format(
        "\n; Wakes an extension's phone before it is rung, so that it is awake before the INVITE\n"
        "; goes out. The call is tried whatever the answer. Every value from outside is\n"
        "; URI-encoded, so a caller id cannot add parameters. Only a SIP channel has a call id: on\n"
        "; any other (the Local channel of a callback) Asterisk warns when asked for one, and\n"
        "; ExecIf would ask before it looked at its condition.\n"
        "[quolix-wake]\n"
        "exten => s,1,NoOp(quolix: wake ${{ARG1}} before ringing)\n"
        " same => n,Set(WAKE_CALL_ID=)\n"
        " same => n,GotoIf($[\"${{CHANNEL(channeltype)}}\" != \"PJSIP\"]?ask)\n"
        " same => n,Set(WAKE_CALL_ID=${{CHANNEL(pjsip,call-id)}})\n"
        " same => n(ask),NoOp(quolix: waking ${{ARG1}} for call ${{WAKE_CALL_ID}})\n"
        "{}"
        " same => n,Set(WAKE=${{CURL({}/wake/{}?caller={}&call_id=${{URIENCODE(${{WAKE_CALL_ID}})}})}})\n"
        " same => n,NoOp(quolix: wake ${{ARG1}} -> ${{WAKE}})\n"
        " same => n,Return()\n",
        curl_option_lines(), server.url, uri_encoded(number_in("ARG1")),
        uri_encoded(number_in("CALLERID(num)")));
}

std::string write_ondemand_context(const Server& server) {
    return fmt::format(
        "\n; The recording code *3. The server decides whether the press starts or stops a\n"
        "; recording, since either leg may press it; the recording starts here, so the file\n"
        "; name never leaves Asterisk.\n"
        "[quolix-ondemand]\n"
        "exten => s,1,NoOp(quolix: recording asked for on ${{CHANNEL}})\n"
        " same => n,ExecIf($[\"${{QUOLIX_RECORDED}}\" = \"1\"]?Return())\n"
        "{}"
        " same => n,Set(ASKED=${{CURL({}/recording/request?call=${{URIENCODE(${{CHANNEL(linkedid)}})}}&channel=${{URIENCODE(${{CHANNEL}})}}&peer=${{URIENCODE(${{BRIDGEPEER}})}})}})\n"
        " same => n,NoOp(quolix: recording asked for -> ${{ASKED}})\n"
        " same => n,GotoIf($[\"{}\" = \"start\"]?start)\n"
        " same => n,GotoIf($[\"{}\" = \"stopped\"]?stopped)\n"
        " same => n,Playback(beeperr)\n"
        " same => n,Return()\n"
        " same => n(start),Playback(beep)\n"
        " same => n,MixMonitor(quolix-${{CHANNEL(linkedid)}}.wav,b)\n"
        " same => n,Return()\n"
        " same => n(stopped),Playback(beep)\n"
        " same => n,Return()\n",
        curl_option_lines(), server.url, word_in("ASKED"), word_in("ASKED"));
}

std::string write_pause_context(const Server& server) {
    return fmt::format(
        "\n; The pause code *4: the server keeps one switch per call and mutes the recording on\n"
        "; whichever leg carries it. A server that is down sounds like a failure, never like a\n"
        "; pause that took.\n"
        "[quolix-pause]\n"
        "exten => s,1,NoOp(quolix: recording pause asked for on ${{CHANNEL}})\n"
        "{}"
        " same => n,Set(PAUSE=${{CURL({}/recording/pause?call=${{URIENCODE(${{CHANNEL(linkedid)}})}}&channel=${{URIENCODE(${{CHANNEL}})}}&peer=${{URIENCODE(${{BRIDGEPEER}})}})}})\n"
        " same => n,NoOp(quolix: recording pause -> ${{PAUSE}})\n"
        " same => n,GotoIf($[\"{}\" = \"paused\" | \"{}\" = \"resumed\"]?took)\n"
        " same => n,Playback(beeperr)\n"
        " same => n,Return()\n"
        " same => n(took),Playback(beep)\n"
        " same => n,Return()\n",
        curl_option_lines(), server.url, word_in("PAUSE"), word_in("PAUSE"));
}

// The steps of every extension's number in [quolix-messages], written once in [quolix-message].
// The sender's From is the incoming message's own: MessageSend keeps it when given none, so the
// phone's text (a display name with a comma in it) never stands in an argument list.
std::string write_message_steps(const Server& server) {
    return fmt::format(
        "\n; The steps of every extension's number in [quolix-messages], which comes here with it.\n"
        "[quolix-message]\n"
        "exten => _X.,1,NoOp(quolix: SIP MESSAGE for ${{EXTEN}})\n"
        " same => n,Set(SENDER=${{URIENCODE(${{MESSAGE(from)}})}})\n"
        " same => n,Set(BODY=${{URIENCODE(${{MESSAGE(body)}})}})\n"
        " same => n,Set(CALLID=${{URIENCODE(${{MESSAGE_DATA(Call-ID)}})}})\n"
        " same => n,Set(CSEQ=${{URIENCODE(${{MESSAGE_DATA(CSeq)}})}})\n"
        " same => n,Set(TO={})\n"
        "{}"
        " same => n,Set(WAKE=${{CURL({}/message-wake/{}?sender=${{SENDER}}&body=${{BODY}}&call_id=${{CALLID}}&cseq=${{CSEQ}})}})\n"
        " same => n,NoOp(quolix: message wake ${{TO}} -> ${{WAKE}})\n"
        " same => n,MessageSend(pjsip:${{TO}})\n"
        " same => n,NoOp(quolix: delivered ${{MESSAGE_SEND_STATUS}})\n"
        " same => n,Hangup()\n",
        number_in("EXTEN"), curl_option_lines(), server.url, uri_encoded("${TO}"));
}

// Each extension's number in one line that goes on to the steps, which are written once: a dial
// plan of thousands of extensions is then a fraction of the size, and Asterisk takes up a change
// of it in a fraction of the time.
void write_messages_context(std::string& out, const DialPlan& plan, const Server& server) {
    out +=
        "\n; SIP MESSAGE between handsets. The text travels in the wake-up, since Asterisk neither\n"
        "; stores nor repeats a message. Only an extension's number takes one: Asterisk refuses a\n"
        "; message to any other as not found.\n"
        "[quolix-messages]\n";
    for (const auto& endpoint : plan.endpoints) {
        append_format(out, "exten => {0},1,Goto(quolix-message,{0},1)\n", endpoint.extension);
    }
    out += write_message_steps(server);
}

// What the file will about take, so that it is written into one buffer that never grows: a fixed
// part, per extension its number in two contexts, per member of a group or queue its number in
// that one's steps, per other thing a block of lines.
std::size_t expected_size(const DialPlan& plan) {
    const RoutingTables& t = plan.tables;
    const std::size_t things = t.groups.size() + t.queues.size() + t.menus.size() + t.inbound.size() +
                               t.routes.size() + t.schedules.size() + plan.holidays.size() + plan.recorded.size();
    std::size_t members = 0;
    for (const auto& group : t.groups) members += group.members.size();
    for (const auto& queue : t.queues) members += queue.members.size();
    return 64 * 1024 + plan.endpoints.size() * 160 + members * 32 + things * 1024;
}

}  // namespace

std::string render_extensions_conf(const DialPlan& stored, std::string room) {
    // Every stored text as the configuration parser and the dial plan's steps must read it, every
    // stored sound a name Asterisk plays from the sounds folder, every stored time a time spec.
    const DialPlan plan = dialplan_values_plan(usable_times_plan(playable_sounds_plan(stored)));
    const DialSchedules schedules(plan.tables.schedules);
    const std::string& closed_announcement = schedules.closed_announcement();
    const Server server{plan.dialplan_url, plan.dialplan_secret};

    const PlanNumbers numbers(plan);

    std::string out = std::move(room);
    out.clear();
    out.reserve(expected_size(plan));
    out += write_header();
    out += write_curl_login(server.secret);
    out += write_inbound_context(plan, schedules, numbers);
    out += write_schedule_contexts(schedules, plan.holidays, server.url);
    out += write_closed_context(closed_announcement);
    out += write_callback_context(server, plan.callback_announcement);
    out += write_internal_context(plan, server);
    out += write_caller_context(plan);
    // What the ways of groups and queues for calls nobody took can lead to.
    const UnansweredPlaces places{
        .rings = [&numbers](std::string_view number) { return numbers.rings(number); },
        .is_extension = [&numbers](std::string_view number) { return numbers.is_extension(number); },
        .passes = [&numbers](std::string_view number) { return numbers.is_taken(number); },
    };
    write_dial_context(out, plan, closed_announcement, numbers, places);
    out += write_extension_steps();
    out += write_group_context(plan.tables.groups, plan.tables.leaving_groups, closed_announcement, places);
    out += write_queue_context(plan.tables.queues, plan.tables.leaving_queues, closed_announcement, places);
    out += write_pass_routine();
    out += write_ring_routine();
    out += write_wait_routine();
    out += write_unknown_context();
    out += write_mailbox_context(plan.voicemail);
    out += write_unanswered_context(plan.voicemail);
    out += write_record_context(plan);
    out += write_taker_context();
    out += write_wake_context(server);
    out += write_ondemand_context(server);
    out += write_pause_context(server);
    write_messages_context(out, plan, server);
    out += write_menu_contexts(plan.tables, closed_announcement, places);
    return out;
}

}  // namespace quolix::asterisk
