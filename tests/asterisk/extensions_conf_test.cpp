// The dial plan of one rich installation and of an empty one, line for line.

#include "asterisk/config_files.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/text.hpp"

namespace quolix::asterisk {
namespace {

// Pins the whole extensions.conf that render_asterisk_config writes against two long expected
// texts: one for a plan that uses most kinds of routing, one for a plan that holds only the
// service's address and secret. Two builders make the plans, a helper compares output and
// expectation line by line, and a last test renders both plans again into used buffers and expects
// the same bytes. Plan and expected text belong together: a value changed in a builder, or wording
// changed in the writer, has to be carried into the matching text by hand.
DialPlan rich_plan() {
    DialPlan plan;
    // The address stands directly in front of the paths the dial plan asks for, such as /lookup,
    // /wake, /callback and /recording/pause. Those paths bring their own leading slash, so the
    // value ends with the port. Changing it here means changing each CURL step of the rich text.
    plan.dialplan_url = "http://127.0.0.1:8080";
    // The secret shows up once in the expected text, in [globals], as the password of the login
    // quolix:s3cret. The CURL steps further down carry no login of their own, and the comparison
    // would fail if the writer ever put the secret into one of them, where Asterisk would log it.
    plan.dialplan_secret = "s3cret";
    // This target is for numbers that no inbound entry takes. The first entry below has no did and
    // so takes all three catch-all patterns, which is why no block of the rich text sends a call
    // to 00. Without that entry 00 would come into play, and nothing in this plan answers it.
    plan.inbound_target = "00";
    // The general wish becomes the first value of WANT in [quolix-record], ahead of the lines for
    // single numbers, so it holds only where none of them matches. When 13 calls group 20, RUNG is
    // 20 and CALLER is empty, no line matches, WANT stays none and the routine returns before it
    // starts a recording.
    plan.record_calls = "none";
    // Played in [quolix-callback] once the server has answered ok, just before the hangup. The
    // empty plan leaves this field alone and gets vm-goodbye in the same step, so the two expected
    // texts together cover both the chosen announcement and its replacement.
    plan.callback_announcement = "quolix/callback-promised";
    // The value is written as a literal into two conditions. In [quolix-mailbox] the test "all" !=
    // "all" is false, so the routine does not return and VoiceMail runs. In [quolix-unanswered]
    // the same comparison leaves only an empty QUOLIX_MAILBOX as a reason to skip the mailbox. The
    // empty plan shows the other side: "" != "all" is true, the first routine returns at once and
    // the second goes to (nobody).
    plan.voicemail = "all";
    // A reference, not a copy: the assignments through t below have to land in the plan that is
    // returned. With a plain RoutingTables here they would fill a local object, and the plan would
    // come back without numbers, groups or routes.
    RoutingTables& t = plan.tables;
    // One entry for each way a number can be written. 0301 has its own announcement and priority
    // 5, so it gets the steps for QUOLIX_OWN_ANNOUNCEMENT and QUEUE_PRIO. 0302 is switched off and
    // becomes a closed block; its target 11 appears nowhere in it. 0303 names a schedule that does
    // not exist and goes to Standard, the first one, and its priority of -1 writes no QUEUE_PRIO
    // step. The entry without a did is listed first but written last, as the three catch-all
    // blocks.
    t.inbound = {
        {.did = "", .target = "20", .announcement = "", .priority = 0, .schedule = "Standard", .is_active = true},
        {.did = "0301", .target = "30", .announcement = "quolix/welcome", .priority = 5, .schedule = "Support",
         .is_active = true},
        {.did = "0302", .target = "11", .announcement = "", .priority = 0, .schedule = "Standard", .is_active = false},
        {.did = "0303", .target = "40", .announcement = "", .priority = -1, .schedule = "Gone", .is_active = true},
    };
    // The end of the hours is written one minute earlier, since GotoIfTime counts the last minute
    // as inside: 08:00-18:00 becomes 08:00-17:59, and a call at 18:00 is closed. Standard has no
    // closed target and ends in [quolix-closed]. Support Desk has target 20, so its context gets
    // the label (closed) and the (dayoff) branch. A call it sends to 20 carries QUOLIX_CLOSED=1,
    // so when nobody in the group answers, [quolix-unanswered] plays the closed announcement. The
    // first schedule's announcement also serves places that belong to no schedule, such as a group
    // that is switched off.
    t.schedules = {
        {.name = "Standard", .hours = "08:00-18:00,mon-fri,*,*", .closed_announcement = "quolix/closed",
         .closed_target = ""},
        {.name = "Support Desk", .hours = "09:00-13:00,mon-thu,*,*", .closed_announcement = "quolix/support-closed",
         .closed_target = "20"},
    };
    // Index 1 is the number 0301, so this line depends on the order of the inbound list above. The
    // name first given there, Support, equals neither stored schedule; the full name set here is
    // what leads 0301 to quolix-schedule-support-desk. A name that is not found would go to the
    // first schedule instead, as 0303 shows.
    t.inbound[1].schedule = "Support Desk";
    // Group 20 is written as (11&12&13,20): members joined by &, then the seconds. [quolix-ring]
    // walks that list twice, first to wake the phones, then to gather those that are there. With
    // 11 and 13 there, QUOLIX_RING is &PJSIP/11&PJSIP/13, and ${QUOLIX_RING:1} drops the leading
    // &. The first member, 11, gives the mailbox for calls nobody took. Group 21 is switched off:
    // it gets a closed block in both [quolix-dial] and [quolix-group], and its 15 seconds are not
    // written.
    t.groups = {
        {.number = "20", .members = {"11", "12", "13"}, .seconds = 20, .is_active = true},
        {.number = "21", .members = {"11"}, .seconds = 15, .is_active = false},
    };
    // A limit of 120 seconds is passed on as it is; 0 means no limit and is written as an empty
    // argument, (13,). Written as 0 it would be raised to a wait of one second. For queue 30, a
    // caller who joined at second 1000 and comes back from a refused callback at 1045 has 120 -
    // 1045 + 1000 = 75 seconds left. Queue 32 is active but has no members, so it gets a closed
    // block in [quolix-dial] and in [quolix-queue] that says nobody is in it.
    t.queues = {
        {.number = "30", .members = {"11", "12"}, .max_wait = 120, .is_active = true},
        {.number = "31", .members = {"13"}, .max_wait = 0, .is_active = true},
        {.number = "32", .members = {}, .max_wait = 60, .is_active = true},
    };
    // Menu 40 has two keys, a target for a caller who presses nothing and none for a wrong key,
    // which therefore goes to [quolix-closed]. Only its timeout step sets QUOLIX_WAY. After that
    // step [quolix-pass] keeps the path and group 20 makes it -40-20; after key 1 it forgets the
    // path and starts again with -20. Menu 41 is active without keys: [quolix-dial] closes it, yet
    // its own context is still written. Menu 42 is switched off, and its key 1 is left out.
    t.menus = {
        {.number = "40", .announcement = "quolix/menu", .choices = {{"1", "20"}, {"2", "30"}}, .timeout_target = "20",
         .invalid_target = "", .seconds = 5, .is_active = true},
        {.number = "41", .announcement = "quolix/empty", .choices = {}, .timeout_target = "", .invalid_target = "",
         .seconds = 5, .is_active = true},
        {.number = "42", .announcement = "quolix/off", .choices = {{"1", "20"}}, .timeout_target = "",
         .invalid_target = "", .seconds = 5, .is_active = false},
    };
    // The first route removes one digit and puts +49 in front: 0301234 is dialled as +49301234.
    // Its two spare trunks become the labels (try2) and (try3), reached only on CHANUNAVAIL or
    // CONGESTION, so a busy far end is not tried again elsewhere. The note becomes a comment line
    // above the pattern. The second route takes 110 and 112 unchanged, on one trunk, and so has no
    // jump and no comment. Each route's context is numbered by its place in this list, and the
    // includes follow the same order, so moving a route changes which pattern is tried first.
    t.routes = {
        {.pattern = "_0X.", .trunk_name = "sipgate", .fallback_trunks = {"easybell", "spare"}, .caller_id = "0301",
         .strip = 1, .prepend = "+49", .note = "Calls into Germany"},
        {.pattern = "_11[02]", .trunk_name = "sipgate", .fallback_trunks = {}, .caller_id = "", .strip = 0,
         .prepend = "", .note = ""},
    };
    // Name and number agree with the entry for the same trunk in trunk_callers below, so the
    // expected text reads the same whichever of the two a caller number is taken from. A change to
    // one of them alone would make the two disagree about what that trunk shows.
    t.trunk = DialTrunk{"sipgate", "0301"};
    // Only the pattern of such a route is kept, since there is no trunk left to dial. It still
    // gets its line in [quolix-internal], so that a handset's call reaches [quolix-outbound], and
    // a block in [quolix-outbound-stranded], which is included after the numbered routes. The
    // caller hears all-circuits-busy-now, not the message for a number nothing answers.
    t.stranded_routes = {"_00X."};
    // A trunk's own number is set just before that trunk is dialled, and only while SHOW is empty,
    // so neither a route's caller id nor an extension's own number is overwritten. When 12 dials
    // 110, the second route leaves SHOW empty and the call shows 0301. The third trunk, spare, is
    // not listed here, and its part of the chain has no step that sets CALLERID(num).
    plan.trunk_callers = {{"easybell", "+49302222"}, {"sipgate", "0301"}};
    // Each holiday adds two ExecIfTime steps to each schedule, ahead of the check of the hours, so
    // a holiday closes a day the hours would leave open. In Standard the holiday's announcement
    // also replaces the number's own; the second holiday has none and gets quolix/closed. Support
    // Desk keeps it apart in QUOLIX_DAY_OFF_ANNOUNCEMENT: on 1 January the caller hears
    // quolix/new-year and then reaches 20, on 25 December the variable is empty and the call goes
    // to 20 at once. The holidays' names are not written into the text.
    plan.holidays = {
        {.name = "Neujahr", .spec = "*,*,1,jan", .announcement = "quolix/new-year"},
        {.name = "Weihnachten", .spec = "*,*,24-26,dec", .announcement = ""},
    };
    // Becomes one line in [quolix-caller], after the route has set SHOW and before SHOW is used.
    // When 11 takes the first route, SHOW goes from 0301 to +49301111 and that is the number
    // shown; a call from 12 on the same route keeps 0301. Since SHOW is then not empty, the
    // trunk's own number is passed over as well.
    plan.outbound_callers = {{"11", "+49301111"}};
    // The entry none for 12 stands second here but is written last, so that it wins over the
    // others. When 11 calls 12, RUNG is 12 and CALLER is 11: WANT goes from none to all and back
    // to none, and the routine returns without recording. In the order of this list a later entry
    // could turn the recording on again for a call with 12 in it. The entries other than none keep
    // their order, 11 before 30.
    plan.recorded = {{"11", "all"}, {"12", "none"}, {"30", "in"}};
    // 20 is a ring group's number too: the group answers it, the extension's block is left out.
    plan.endpoints = {{"11", "Anna Berg"}, {"12", "Bernd Kraus"}, {"20", "Zweitnummer"}};
    // The numbers above refer to each other as plain text, and some are meant not to match. 13 is
    // a member of group 20 and queue 31 but no endpoint, so the group may ring it, while a call
    // straight to 13 finds no block in [quolix-dial] and ends in [quolix-unknown]. 20 keeps its
    // line in [quolix-messages] although the group answers its calls. The names given to the
    // endpoints appear nowhere in the expected text.
    return plan;
}

// The least a plan can hold here: where the service is and how to log in to it. Tables,
// announcements, the inbound target and the wishes for voicemail and recording keep what a new
// DialPlan starts with, so a change to one of those defaults can show up in the empty text without
// a change in this function.
DialPlan empty_plan() {
    // The expected text shows some of the starting values: the comparison "" != "all" comes from
    // an empty voicemail wish, Set(WANT=) from an empty recording wish, and "has no target" in the
    // catch-all blocks from an empty inbound target.
    DialPlan plan;
    // The same address as in the rich plan, so the shared routines that call the service, such as
    // [quolix-wake] and [quolix-pause], read alike in both expected texts and a change to one of
    // them is made the same way twice.
    plan.dialplan_url = "http://127.0.0.1:8080";
    // Needed even without any routing: the login line in [globals] is written for the empty plan
    // too, because lookups, wake-ups and the feature code *46 all call the service.
    plan.dialplan_secret = "s3cret";
    return plan;
}

// A line for line comparison, so that a failure names the first line that differs.
void expect_same_lines(const std::string& got, const std::string& want) {
    // Both texts are cut by the same function, so whatever it does with the line end at the very
    // end of a text, it does to both sides, and the counts compared below stay comparable.
    std::vector<std::string> got_lines = split(got, '\n');
    std::vector<std::string> want_lines = split(want, '\n');
    // Stops at the end of the shorter text, so neither list is read past its end when lines are
    // missing or added. What the longer text has beyond that point is left to the two checks after
    // the loop.
    for (std::size_t i = 0; i < std::min(got_lines.size(), want_lines.size()); ++i) {
        ASSERT_EQ(got_lines[i], want_lines[i]) << "line " << i + 1;
    }
    // Reached only when the common part agrees. If the writer drops the last block, every compared
    // line still matches, and this check is the first to fail, giving both counts.
    EXPECT_EQ(got_lines.size(), want_lines.size());
    // The final word on equality: the whole text, with its line ends, has to match. It covers
    // whatever cutting into lines might not show, such as a missing line end after the last step.
    EXPECT_EQ(got, want);
}

// The whole file as Asterisk would read it, comments included. To follow a call, start at its
// number: 0301 sets QUOLIX_TARGET=30 and goes to quolix-schedule-support-desk; within the hours
// that goes to [quolix-dial] at 30, where [quolix-pass] notes the queue, then to [quolix-queue]
// and [quolix-wait]. If no agent takes it, the call returns to the queue's block and goes to
// [quolix-unanswered] with mailbox 11. Spaces count: the same lines of closed blocks are indented
// further than those of ordinary steps, and the text must begin and end exactly as here.
const std::string rich_golden = R"golden(; Written by quolix. Changes here are overwritten.
; Endpoints, their passwords and addresses come from the database through realtime;
; this file holds only the routing.
[general]
static = yes
writeprotect = yes

; The service's login for every call back to it. Never a step's argument: Asterisk logs
; those.
[globals]
CURLOPT(userpwd)=quolix:s3cret

; Every call from a trunk lands here: its own number, or a catch-all for the rest.
[quolix-inbound]
exten => 0301,1,Set(QUOLIX_TARGET=30)
 same => n,Set(QUOLIX_OWN_ANNOUNCEMENT=quolix/welcome)
 same => n,Set(QUEUE_PRIO=5)
 same => n,Goto(quolix-schedule-support-desk,s,1)
exten => 0302,1,NoOp(quolix: inbound number 0302 is switched off)
          same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
          same => n,Goto(quolix-closed,s,1)
exten => 0303,1,Set(QUOLIX_TARGET=40)
 same => n,Goto(quolix-schedule-standard,s,1)
exten => _X.,1,Set(QUOLIX_TARGET=20)
 same => n,Goto(quolix-schedule-standard,s,1)
exten => _+X.,1,Set(QUOLIX_TARGET=20)
 same => n,Goto(quolix-schedule-standard,s,1)
exten => s,1,Set(QUOLIX_TARGET=20)
 same => n,Goto(quolix-schedule-standard,s,1)

; Standard
[quolix-schedule-standard]
exten => s,1,NoOp(quolix: inbound for ${QUOLIX_TARGET} from ${CALLERID(num)}, keeping Standard)
; The caller's name is looked up for the display. An empty answer is fine;
; a slow one is not, so the lookup gives up after the two timeouts.
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(NAME=${CURL(http://127.0.0.1:8080/lookup?number=${URIENCODE(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})})})})
 same => n,GotoIf($[${LEN(${NAME})} = 0]?named)
 same => n,Set(CALLERID(name)=${NAME})
 same => n(named),NoOp(quolix: the caller is ${CALLERID(name)})
 same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
 same => n,ExecIf($[${LEN(${QUOLIX_OWN_ANNOUNCEMENT})} > 0]?Set(QUOLIX_ANNOUNCEMENT=${QUOLIX_OWN_ANNOUNCEMENT}))
 same => n,ExecIfTime(*,*,1,jan?Set(QUOLIX_CLOSED=1))
 same => n,ExecIfTime(*,*,1,jan?Set(QUOLIX_ANNOUNCEMENT=quolix/new-year))
 same => n,ExecIfTime(*,*,24-26,dec?Set(QUOLIX_CLOSED=1))
 same => n,ExecIfTime(*,*,24-26,dec?Set(QUOLIX_ANNOUNCEMENT=quolix/closed))
 same => n,GotoIf($["${QUOLIX_CLOSED}" = "1"]?quolix-closed,s,1)
; The jump below names a label of this extension, not an extension: "?open"
; has two fields, so it goes to the step labelled (open) further down.
; Outside the hours the step after it runs instead: the closed target,
; or [quolix-closed] with the announcement chosen above.
 same => n,GotoIfTime(08:00-17:59,mon-fri,*,*?open)
 same => n,Set(QUOLIX_CLOSED=1)
 same => n,Goto(quolix-closed,s,1)
 same => n(open),Goto(quolix-dial,${QUOLIX_TARGET},1)

; Support Desk
[quolix-schedule-support-desk]
exten => s,1,NoOp(quolix: inbound for ${QUOLIX_TARGET} from ${CALLERID(num)}, keeping Support Desk)
; The caller's name is looked up for the display. An empty answer is fine;
; a slow one is not, so the lookup gives up after the two timeouts.
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(NAME=${CURL(http://127.0.0.1:8080/lookup?number=${URIENCODE(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})})})})
 same => n,GotoIf($[${LEN(${NAME})} = 0]?named)
 same => n,Set(CALLERID(name)=${NAME})
 same => n(named),NoOp(quolix: the caller is ${CALLERID(name)})
 same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/support-closed)
 same => n,ExecIf($[${LEN(${QUOLIX_OWN_ANNOUNCEMENT})} > 0]?Set(QUOLIX_ANNOUNCEMENT=${QUOLIX_OWN_ANNOUNCEMENT}))
 same => n,ExecIfTime(*,*,1,jan?Set(QUOLIX_CLOSED=1))
 same => n,ExecIfTime(*,*,1,jan?Set(QUOLIX_DAY_OFF_ANNOUNCEMENT=quolix/new-year))
 same => n,ExecIfTime(*,*,24-26,dec?Set(QUOLIX_CLOSED=1))
 same => n,ExecIfTime(*,*,24-26,dec?Set(QUOLIX_DAY_OFF_ANNOUNCEMENT=))
 same => n,GotoIf($["${QUOLIX_CLOSED}" = "1"]?dayoff)
; The jump below names a label of this extension, not an extension: "?open"
; has two fields, so it goes to the step labelled (open) further down.
; Outside the hours the step after it runs instead: the closed target,
; or [quolix-closed] with the announcement chosen above.
 same => n,GotoIfTime(09:00-12:59,mon-thu,*,*?open)
 same => n,Set(QUOLIX_CLOSED=1)
 same => n(closed),Goto(quolix-dial,20,1)
 same => n(open),Goto(quolix-dial,${QUOLIX_TARGET},1)
; On a day off the caller reaches the closed target, after the day off's own
; announcement where it has one.
 same => n(dayoff),ExecIf(${LEN(${QUOLIX_DAY_OFF_ANNOUNCEMENT})}?Playback(${QUOLIX_DAY_OFF_ANNOUNCEMENT}))
 same => n,Goto(closed)

; Where a caller lands when nobody is to take the call. A call from a handset straight
; into a group or queue passed no schedule, and is never played silence.
[quolix-closed]
exten => s,1,NoOp(quolix: closed, playing ${QUOLIX_ANNOUNCEMENT})
 same => n,ExecIf($[${LEN(${QUOLIX_ANNOUNCEMENT})} = 0]?Set(QUOLIX_ANNOUNCEMENT=quolix/closed))
 same => n,Answer()
 same => n,Playback(${QUOLIX_ANNOUNCEMENT})
 same => n,Hangup()

; A caller waiting in a queue that offers a callback presses 1. The server takes the
; number down; the call back is placed later, nothing is dialled here.
[quolix-callback]
exten => 1,1,NoOp(quolix: ${CALLERID(num)} asked to be called back from queue ${QUOLIX_QUEUE})
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(QUOLIX_ASKED=${CURL(http://127.0.0.1:8080/callback?queue=${URIENCODE(${QUOLIX_QUEUE})}&number=${URIENCODE(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})})})})
 same => n,GotoIf($["${FILTER(a-z-,${QUOLIX_ASKED})}" = "ok"]?promised:sorry)
 same => n(promised),Playback(quolix/callback-promised)
 same => n,Hangup()
 same => n(sorry),NoOp(quolix: could not take the call back, ${QUOLIX_ASKED})
; The caller hears why once, then waits on in the queue; a second refusal says nothing.
 same => n,GotoIf($["${QUOLIX_CALLBACK_TOLD}" = "1"]?again)
 same => n,Set(QUOLIX_CALLBACK_TOLD=1)
 same => n,Set(QUOLIX_SORRY=im-sorry)
 same => n,ExecIf($["${FILTER(a-z-,${QUOLIX_ASKED})}" = "nonumbertocallback"]?Set(QUOLIX_SORRY=unidentified-no-callback))
 same => n,ExecIf($["${FILTER(a-z-,${QUOLIX_ASKED})}" = "noroutereachesthenumber"]?Set(QUOLIX_SORRY=cannot-complete-as-dialed))
 same => n,Playback(${QUOLIX_SORRY})
; Back into the wait the caller left, where they were: the routine that queued them is
; still theirs.
 same => n(again),Goto(quolix-wait,${IF(${LEN(${FILTER(+,${QUOLIX_QUEUE:0:1})}${FILTER(0-9*#,${QUOLIX_QUEUE})})}?${FILTER(+,${QUOLIX_QUEUE:0:1})}${FILTER(0-9*#,${QUOLIX_QUEUE})}:i)},resume)

; The handsets' context: the feature codes, the outbound patterns, and every other
; number to the choke point.
[quolix-internal]
; *97: the mailbox of the phone that dials it, without a password.
exten => *97,1,NoOp(quolix: ${CALLERID(num)} is opening their mailbox)
 same => n,Answer()
 same => n,VoiceMailMain(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})}@quolix,s)
 same => n,Hangup()
; *46: step out of the queues or come back, always for the extension that dials it.
; The answer is played back so that the caller knows whether it took.
exten => *46,1,NoOp(quolix: ${CALLERID(num)} is changing whether they take calls)
 same => n,Answer()
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(WAS=${CURL(http://127.0.0.1:8080/agent/${URIENCODE(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})})})})
 same => n,NoOp(quolix: agent ${CALLERID(num)} -> ${WAS})
 same => n,ExecIf($["${FILTER(a-z-,${WAS})}" = "paused"]?Playback(agent-loggedoff))
 same => n,ExecIf($["${FILTER(a-z-,${WAS})}" = "back"]?Playback(agent-loginok))
 same => n,ExecIf($["${FILTER(a-z-,${WAS})}" = "not-in-a-queue"]?Playback(vm-nobodyavail))
 same => n,Hangup()
; A dialled string goes on as the number in it; what nothing answers, [quolix-dial]
; turns away.
exten => _X.,1,Goto(quolix-dial,${IF(${LEN(${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})})}?${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})}:i)},1)
exten => _0X.,1,Goto(quolix-outbound,${IF(${LEN(${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})})}?${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})}:i)},1)
exten => _11[02],1,Goto(quolix-outbound,${IF(${LEN(${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})})}?${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})}:i)},1)
exten => _00X.,1,Goto(quolix-outbound,${IF(${LEN(${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})})}?${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})}:i)},1)

; Out to the world, in the order the patterns are tried.
; Each route has a context of its own, and Asterisk tries the included contexts
; in the order they are named: the first route whose pattern matches takes the call.
; A number no pattern takes goes to [quolix-unknown].
[quolix-outbound]
include => quolix-outbound-1
include => quolix-outbound-2
include => quolix-outbound-stranded
exten => i,1,Goto(quolix-unknown,s,1)

[quolix-outbound-1]
; Calls into Germany
exten => _0X.,1,NoOp(quolix: outbound ${EXTEN} via sipgate as +49${EXTEN:1})
 same => n,GotoIf($[${LEN(+49${EXTEN:1})} = 0]?quolix-unknown,s,1)
 same => n,GoSub(quolix-record,s,1(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})},out))
 same => n,Set(SHOW=0301)
 same => n,GoSub(quolix-caller,s,1)
 same => n,ExecIf($[${LEN(${SHOW})} = 0]?Set(CALLERID(num)=0301))
 same => n,ExecIf($["${QUOLIX_RECORDED}" = "1"]?Set(QUOLIX_FAR_TONE=A(beep)):Set(QUOLIX_FAR_TONE=))
 same => n,Dial(PJSIP/+49${EXTEN:1}@sipgate,60,${QUOLIX_FAR_TONE})
 same => n,GotoIf($["${DIALSTATUS}" = "CHANUNAVAIL" | "${DIALSTATUS}" = "CONGESTION"]?try2)
 same => n,NoOp(quolix: ${EXTEN} went out via sipgate, ${DIALSTATUS})
 same => n,Hangup()
 same => n(try2),NoOp(quolix: sipgate is down or refused ${EXTEN}, trying easybell)
 same => n,ExecIf($[${LEN(${SHOW})} = 0]?Set(CALLERID(num)=+49302222))
 same => n,ExecIf($["${QUOLIX_RECORDED}" = "1"]?Set(QUOLIX_FAR_TONE=A(beep)):Set(QUOLIX_FAR_TONE=))
 same => n,Dial(PJSIP/+49${EXTEN:1}@easybell,60,${QUOLIX_FAR_TONE})
 same => n,GotoIf($["${DIALSTATUS}" = "CHANUNAVAIL" | "${DIALSTATUS}" = "CONGESTION"]?try3)
 same => n,NoOp(quolix: ${EXTEN} went out via easybell, ${DIALSTATUS})
 same => n,Hangup()
 same => n(try3),NoOp(quolix: easybell is down or refused ${EXTEN}, trying spare)
 same => n,ExecIf($["${QUOLIX_RECORDED}" = "1"]?Set(QUOLIX_FAR_TONE=A(beep)):Set(QUOLIX_FAR_TONE=))
 same => n,Dial(PJSIP/+49${EXTEN:1}@spare,60,${QUOLIX_FAR_TONE})
 same => n,NoOp(quolix: ${EXTEN} went out via spare, ${DIALSTATUS})
 same => n,Hangup()

[quolix-outbound-2]
exten => _11[02],1,NoOp(quolix: outbound ${EXTEN} via sipgate)
 same => n,GotoIf($[${LEN(${EXTEN})} = 0]?quolix-unknown,s,1)
 same => n,GoSub(quolix-record,s,1(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})},out))
 same => n,Set(SHOW=)
 same => n,GoSub(quolix-caller,s,1)
 same => n,ExecIf($[${LEN(${SHOW})} = 0]?Set(CALLERID(num)=0301))
 same => n,ExecIf($["${QUOLIX_RECORDED}" = "1"]?Set(QUOLIX_FAR_TONE=A(beep)):Set(QUOLIX_FAR_TONE=))
 same => n,Dial(PJSIP/${EXTEN}@sipgate,60,${QUOLIX_FAR_TONE})
 same => n,NoOp(quolix: ${EXTEN} went out via sipgate, ${DIALSTATUS})
 same => n,Hangup()

[quolix-outbound-stranded]
; _00X.: every trunk of this route is switched off.
exten => _00X.,1,NoOp(quolix: outbound ${EXTEN}, no trunk of its route is on)
 same => n,Playback(all-circuits-busy-now)
 same => n,Hangup()

; The number shown outside, decided in one place: the route's caller id (SHOW, set by
; the route), replaced by an extension's own outbound number; empty leaves it to the
; trunk's own outbound caller, set just before the trunk is dialled.
[quolix-caller]
exten => s,1,NoOp(quolix: ${CALLERID(num)} goes out, the route shows ${SHOW})
 same => n,Set(LOCAL(CALLER)=${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})})
 same => n,ExecIf($["${CALLER}" = "11"]?Set(SHOW=+49301111))
 same => n,ExecIf($[${LEN(${SHOW})} > 0]?Set(CALLERID(num)=${SHOW}))
 same => n,Return()

; The choke point that every call that rings anything passes: menus, queues and ring
; groups by their numbers, then each extension by its own, ringing for 30 seconds. W
; and w let either side press the recording codes. Nothing else is dialled: any other
; number goes to [quolix-unknown].
[quolix-dial]
exten => 40,1,NoOp(quolix: menu 40 from ${CALLERID(num)})
 same => n,GoSub(quolix-pass,s,1(40))
 same => n,Goto(quolix-menu-40,s,1)
exten => 41,1,NoOp(quolix: menu 41 has nobody in it)
          same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
          same => n,Goto(quolix-closed,s,1)
exten => 42,1,NoOp(quolix: menu 42 is switched off)
          same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
          same => n,Goto(quolix-closed,s,1)
exten => 30,1,NoOp(quolix: queue 30 from ${CALLERID(num)})
 same => n,GoSub(quolix-pass,s,1(30))
 same => n,Goto(quolix-queue,30,1)
exten => 31,1,NoOp(quolix: queue 31 from ${CALLERID(num)})
 same => n,GoSub(quolix-pass,s,1(31))
 same => n,Goto(quolix-queue,31,1)
exten => 32,1,NoOp(quolix: queue 32 has nobody in it)
          same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
          same => n,Goto(quolix-closed,s,1)
exten => 20,1,NoOp(quolix: ring group 20 from ${CALLERID(num)})
 same => n,GoSub(quolix-pass,s,1(20))
 same => n,Goto(quolix-group,20,1)
exten => 21,1,NoOp(quolix: ring group 21 is switched off)
          same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
          same => n,Goto(quolix-closed,s,1)
exten => 11,1,Set(QUOLIX_EXTENSION=11)
 same => n,Goto(quolix-extension,11,1)
exten => 12,1,Set(QUOLIX_EXTENSION=12)
 same => n,Goto(quolix-extension,12,1)
exten => i,1,GotoIf($[${LEN(${QUOLIX_EXTENSION})} > 0 & "${FILTER(+,${QUOLIX_EXTENSION:0:1})}${FILTER(0-9*#,${QUOLIX_EXTENSION})}" = "${FILTER(+,${INVALID_EXTEN:0:1})}${FILTER(0-9*#,${INVALID_EXTEN})}"]?removed)
 same => n,Goto(quolix-unknown,s,1)
 same => n(removed),NoOp(quolix: extension ${QUOLIX_EXTENSION} is removed)
 same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
 same => n,Goto(quolix-closed,s,1)

; The steps of every extension's number, reached from its number in [quolix-dial].
[quolix-extension]
exten => _X.,1,GotoIf($[${LEN(${EXTEN})} = ${LEN(${QUOLIX_EXTENSION})} & "${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})}" = "${FILTER(+,${QUOLIX_EXTENSION:0:1})}${FILTER(0-9*#,${QUOLIX_EXTENSION})}"]?steps)
 same => n,Goto(quolix-dial,${IF(${LEN(${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})})}?${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})}:i)},1)
 same => n(steps),NoOp(quolix: call to ${EXTEN} from ${CALLERID(num)})
 same => n,GoSub(quolix-wake,s,1(${EXTEN}))
; An extension without a phone that is there goes straight on to its mailbox.
 same => n,GotoIf($["${DEVICE_STATE(PJSIP/${EXTEN})}" != "UNAVAILABLE" & "${DEVICE_STATE(PJSIP/${EXTEN})}" != "INVALID"]?ring:mailbox)
 same => n(ring),GoSub(quolix-record,s,1(${EXTEN},in,${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})}))
 same => n,Dial(PJSIP/${EXTEN},30,Ww${QUOLIX_TONE})
; An extension removed while it rang has no mailbox any more: its caller goes the closed
; way, as one of a removed group or queue does.
 same => n(mailbox),GotoIf(${DIALPLAN_EXISTS(quolix-dial,${EXTEN},1)}?leave)
 same => n,Goto(quolix-dial,i,removed)
 same => n(leave),GoSub(quolix-mailbox,s,1(${EXTEN}))
 same => n,Hangup()

; Every ring group's own steps: [quolix-ring] rings its members, then the call goes the group's
; way. Groups switched off, without members, or removed lately are closed paths, so that
; a caller who was ringing when that changed goes the closed way.
[quolix-group]
exten => 20,1,NoOp(quolix: ring group 20 takes the call)
 same => n,GoSub(quolix-ring,20,1(11&12&13,20))
 same => n(unanswered),NoOp(quolix: ring group 20 rang out, falling through)
 same => n,Set(QUOLIX_MAILBOX=11)
 same => n,Goto(quolix-unanswered,s,1)
exten => 21,1,NoOp(quolix: ring group 21 is switched off)
          same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
          same => n,Goto(quolix-closed,s,1)

; Every queue's own steps: [quolix-wait] queues the caller for its agents, then the call goes
; the queue's way. Queues switched off, without agents, or removed lately are closed paths,
; so that a caller who was waiting when that changed goes the closed way.
[quolix-queue]
exten => 30,1,NoOp(quolix: queue 30 takes the call)
 same => n,GoSub(quolix-wait,30,1(11&12,120))
 same => n(unanswered),NoOp(quolix: queue 30 took nobody, falling through)
 same => n,Set(QUOLIX_MAILBOX=11)
 same => n,Goto(quolix-unanswered,s,1)
exten => 31,1,NoOp(quolix: queue 31 takes the call)
 same => n,GoSub(quolix-wait,31,1(13,))
 same => n(unanswered),NoOp(quolix: queue 31 took nobody, falling through)
 same => n,Set(QUOLIX_MAILBOX=13)
 same => n,Goto(quolix-unanswered,s,1)
exten => 32,1,NoOp(quolix: queue 32 has nobody in it)
          same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
          same => n,Goto(quolix-closed,s,1)

; A call comes to ring group, queue or menu ARG1. QUOLIX_PATH holds the groups, queues and menus
; it passed on the dial plan's own ways (a group's or queue's way for calls nobody took, a
; menu's for a caller who pressed nothing or a wrong key), each of which marks the call in
; QUOLIX_WAY: coming to one of them again is going round in a circle, which goes the closed way,
; and the Manager hears so for the call's record. A call that comes without the mark was sent
; here by somebody's choice (a call in, a menu's key, a transfer, a Redirect) and starts anew.
[quolix-pass]
exten => s,1,Set(LOCAL(PLACE)=${FILTER(+,${ARG1:0:1})}${FILTER(0-9*#,${ARG1})})
 same => n,Set(LOCAL(PASSED)=${SHARED(QUOLIX_PATH)})
 same => n,ExecIf($[${LEN(${QUOLIX_WAY})} = 0]?Set(LOCAL(PASSED)=))
 same => n,Set(QUOLIX_WAY=)
 same => n,GotoIf($[${FIELDNUM(PASSED,-,${PLACE})} > 0]?circle)
 same => n,Set(SHARED(QUOLIX_PATH)=${PASSED}-${PLACE})
 same => n,Return()
 same => n(circle),NoOp(quolix: the call came back to ${PLACE} after ${PASSED}, a circle, so it goes the closed way)
 same => n,UserEvent(QuolixCircle,Place: ${PLACE})
 same => n,StackPop()
 same => n,Goto(quolix-closed,s,1)

; Rings ring group ${EXTEN}: ARG1 its members (extensions joined by "&"), ARG2 its seconds.
; Only members with a phone that is there are rung, all at once.
[quolix-ring]
exten => _X.,1,NoOp(quolix: ring group ${EXTEN}: ${ARG1})
 same => n,Set(LOCAL(LEFT)=${ARG1})
 same => n(wake),GotoIf($[${LEN(${LEFT})} = 0]?woken)
 same => n,GoSub(quolix-wake,s,1(${FILTER(0-9,${SHIFT(LEFT,&)})}))
 same => n,Goto(wake)
 same => n(woken),GoSub(quolix-record,s,1(${EXTEN},in))
 same => n,Set(QUOLIX_RING=)
 same => n,Set(LOCAL(LEFT)=${ARG1})
 same => n(gather),GotoIf($[${LEN(${LEFT})} = 0]?gathered)
 same => n,Set(LOCAL(MEMBER)=${FILTER(0-9,${SHIFT(LEFT,&)})})
 same => n,ExecIf($["${DEVICE_STATE(PJSIP/${MEMBER})}" != "UNAVAILABLE" & "${DEVICE_STATE(PJSIP/${MEMBER})}" != "INVALID"]?Set(QUOLIX_RING=${QUOLIX_RING}&PJSIP/${MEMBER}))
 same => n,Goto(gather)
 same => n(gathered),GotoIf($[${LEN(${QUOLIX_RING})} = 0]?done)
 same => n,Dial(${QUOLIX_RING:1},${ARG2},${QUOLIX_TONE})
 same => n(done),Return()

; Queues the caller in queue ${EXTEN}: ARG1 its agents (extensions joined by "&"), ARG2 the
; longest wait in seconds (empty: no limit). The queue is only tried when an agent can take
; the call now (see [quolix-taker]); else the call is written down for the queue all the same.
[quolix-wait]
exten => _X.,1,NoOp(quolix: queue ${EXTEN}: ${ARG1})
 same => n,Set(LOCAL(LEFT)=${ARG1})
 same => n(wake),GotoIf($[${LEN(${LEFT})} = 0]?woken)
 same => n,GoSub(quolix-wake,s,1(${FILTER(0-9,${SHIFT(LEFT,&)})}))
 same => n,Goto(wake)
 same => n(woken),GoSub(quolix-record,s,1(${EXTEN}))
 same => n,Answer()
 same => n,Set(QUOLIX_QUEUE=${EXTEN})
; The wait starts now, and with it the longest wait; PLACE is where the caller joins
; (empty: at the back).
 same => n,Set(LOCAL(SINCE)=${EPOCH})
 same => n,Set(LOCAL(PLACE)=)
 same => n(join),Set(QUOLIX_TAKERS=0)
 same => n,Set(LOCAL(LEFT)=${ARG1})
 same => n(count),GotoIf($[${LEN(${LEFT})} = 0]?counted)
 same => n,GoSub(quolix-taker,s,1(${EXTEN},${FILTER(0-9,${SHIFT(LEFT,&)})}))
 same => n,Goto(count)
 same => n(counted),GotoIf($[${QUOLIX_TAKERS} = 0]?nobody)
; What is left of the longest wait, at least a second: a wait that has run out runs out
; in the queue, as any other.
 same => n,Set(LOCAL(LONGEST)=)
 same => n,GotoIf($[${LEN(${ARG2})} = 0]?queue)
 same => n,Set(LOCAL(LONGEST)=$[${ARG2} - ${EPOCH} + ${SINCE}])
 same => n,ExecIf($[${LONGEST} < 1]?Set(LOCAL(LONGEST)=1))
 same => n(queue),Queue(${EXTEN},,,,${LONGEST},,,,${PLACE})
; Asterisk reports a wait that ran out as an abandon, like a caller who hung up.
 same => n,ExecIf($["${QUEUESTATUS}" = "TIMEOUT"]?UserEvent(QuolixQueueTimeout))
 same => n,Return()
; Nobody could take the call: Asterisk never saw it join, so the dial plan names the queue.
 same => n(nobody),UserEvent(QuolixQueueNobody,Queue: ${EXTEN})
 same => n,Return()
; A caller whose call back was refused ([quolix-callback]) comes back into the wait they
; left, still inside this routine: at the place they had, with the wait they spent.
 same => n(resume),Set(LOCAL(PLACE)=${FILTER(0-9,${QUEUEPOSITION})})
 same => n,Goto(join)

; A number nothing here answers: the caller hears so (as early media, before any
; answer) and the call is refused as unallocated, which a phone shows as not found.
[quolix-unknown]
; A route that has no number to dial (none left of it, or a prefix that is none) jumps
; here without one, and the log says so.
exten => s,1,NoOp(quolix: nothing answers ${INVALID_EXTEN}${IF($[${LEN(${INVALID_EXTEN})} = 0]?a call without a number)}, called by ${CALLERID(num)})
 same => n,Progress()
 same => n,Playback(ss-noservice,noanswer)
 same => n,Hangup(1)

; Nobody picked up: the mailbox takes the call only when voicemail is on for all.
[quolix-mailbox]
exten => s,1,ExecIf($["all" != "all"]?Return())
; u: the caller hears "unavailable", not "busy". The call ends here, with the message:
; the extension's own steps may be gone by now, removed while the caller spoke.
 same => n,VoiceMail(${ARG1}@quolix,u)
 same => n,Hangup()

; Nobody in a ring group answered, or a queue took nobody, and it names no way of its own.
; Only a call the schedule let in as closed hears the closed announcement; within the
; hours, and from a handset, the first member's mailbox takes it when voicemail is on,
; else the caller hears that nobody is free. A mailbox the group or queue names comes in
; at (mailbox), at every hour.
[quolix-unanswered]
exten => s,1,NoOp(quolix: nobody answered, mailbox ${QUOLIX_MAILBOX})
 same => n,GotoIf($["${QUOLIX_CLOSED}" = "1"]?quolix-closed,s,1)
 same => n(mailbox),GotoIf($["all" != "all" | "${QUOLIX_MAILBOX}" = ""]?nobody)
; u: the caller hears "unavailable", not "busy".
 same => n,VoiceMail(${QUOLIX_MAILBOX}@quolix,u)
 same => n,Hangup()
 same => n(nobody),Answer()
 same => n,Playback(vm-nobodyavail&vm-goodbye)
 same => n,Hangup()

; Whether this call is recorded: ARG1 the number rung, ARG2 in or out, ARG3 the caller
; on the direct path. Later wish lines win. At most one recording per call, and the
; tone always comes first: nothing is recorded silently.
[quolix-record]
exten => s,1,Set(__DYNAMIC_FEATURES=quolix-record#quolix-pause)
 same => n,Set(LOCAL(RUNG)=${FILTER(+,${ARG1:0:1})}${FILTER(0-9*#,${ARG1})})
 same => n,Set(LOCAL(CALLER)=${FILTER(+,${ARG3:0:1})}${FILTER(0-9*#,${ARG3})})
 same => n,Set(WANT=none)
 same => n,ExecIf($["${RUNG}" = "11" | "${CALLER}" = "11"]?Set(WANT=all))
 same => n,ExecIf($["${RUNG}" = "30" | "${CALLER}" = "30"]?Set(WANT=in))
 same => n,ExecIf($["${RUNG}" = "12" | "${CALLER}" = "12"]?Set(WANT=none))
 same => n,ExecIf($["${WANT}" != "all"]?Return())
 same => n,ExecIf($["${QUOLIX_RECORDED}" = "1"]?Return())
 same => n,Set(__QUOLIX_RECORDED=1)
; An outgoing call's own channel is not answered: Dial plays the tone to the far end
; on its own leg when it answers (QUOLIX_FAR_TONE).
 same => n,GotoIf($["${ARG2}" = "out"]?record)
; Nor is a call to an extension or a group: it keeps ringing, and Dial plays the tone
; to both sides when the callee answers (QUOLIX_TONE); the recording holds only what
; is said once they are joined.
 same => n,GotoIf($["${ARG2}" = "in"]?ringing)
 same => n,Answer()
 same => n,Playback(beep)
 same => n(record),MixMonitor(quolix-${CHANNEL(linkedid)}.wav,b)
 same => n,Return()
 same => n(ringing),Set(QUOLIX_TONE=A(beep:beep))
 same => n,Goto(record)

; Counts in QUOLIX_TAKERS a member who can take a queue's call now: in queue ARG1,
; not paused, with a phone that is there. A queue no member can take refuses the caller
; and Asterisk warns for every such call, so the queue is only tried when one can. The
; membership is asked first: Asterisk logs an error for a pause asked of a non-member.
[quolix-taker]
exten => s,1,Set(LOCAL(QUEUE)=${FILTER(0-9,${ARG1})})
 same => n,Set(LOCAL(MEMBER)=PJSIP/${FILTER(0-9,${ARG2})})
 same => n,GotoIf($[$[",${QUEUE_MEMBER_LIST(${QUEUE})}," : ".*,${MEMBER},"] = 0]?none)
 same => n,GotoIf($[${QUEUE_MEMBER(${QUEUE},paused,${MEMBER})} = 1]?none)
 same => n,Set(LOCAL(STATE)=${DEVICE_STATE(${MEMBER})})
 same => n,GotoIf($["${STATE}" = "UNAVAILABLE" | "${STATE}" = "INVALID"]?none)
 same => n,Set(QUOLIX_TAKERS=$[${QUOLIX_TAKERS} + 1])
 same => n(none),Return()

; Wakes an extension's phone before it is rung, so that it is awake before the INVITE
; goes out. The call is tried whatever the answer. Every value from outside is
; URI-encoded, so a caller id cannot add parameters. Only a SIP channel has a call id: on
; any other (the Local channel of a callback) Asterisk warns when asked for one, and
; ExecIf would ask before it looked at its condition.
[quolix-wake]
exten => s,1,NoOp(quolix: wake ${ARG1} before ringing)
 same => n,Set(WAKE_CALL_ID=)
 same => n,GotoIf($["${CHANNEL(channeltype)}" != "PJSIP"]?ask)
 same => n,Set(WAKE_CALL_ID=${CHANNEL(pjsip,call-id)})
 same => n(ask),NoOp(quolix: waking ${ARG1} for call ${WAKE_CALL_ID})
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(WAKE=${CURL(http://127.0.0.1:8080/wake/${URIENCODE(${FILTER(+,${ARG1:0:1})}${FILTER(0-9*#,${ARG1})})}?caller=${URIENCODE(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})})}&call_id=${URIENCODE(${WAKE_CALL_ID})})})
 same => n,NoOp(quolix: wake ${ARG1} -> ${WAKE})
 same => n,Return()

; The recording code *3. The server decides whether the press starts or stops a
; recording, since either leg may press it; the recording starts here, so the file
; name never leaves Asterisk.
[quolix-ondemand]
exten => s,1,NoOp(quolix: recording asked for on ${CHANNEL})
 same => n,ExecIf($["${QUOLIX_RECORDED}" = "1"]?Return())
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(ASKED=${CURL(http://127.0.0.1:8080/recording/request?call=${URIENCODE(${CHANNEL(linkedid)})}&channel=${URIENCODE(${CHANNEL})}&peer=${URIENCODE(${BRIDGEPEER})})})
 same => n,NoOp(quolix: recording asked for -> ${ASKED})
 same => n,GotoIf($["${FILTER(a-z-,${ASKED})}" = "start"]?start)
 same => n,GotoIf($["${FILTER(a-z-,${ASKED})}" = "stopped"]?stopped)
 same => n,Playback(beeperr)
 same => n,Return()
 same => n(start),Playback(beep)
 same => n,MixMonitor(quolix-${CHANNEL(linkedid)}.wav,b)
 same => n,Return()
 same => n(stopped),Playback(beep)
 same => n,Return()

; The pause code *4: the server keeps one switch per call and mutes the recording on
; whichever leg carries it. A server that is down sounds like a failure, never like a
; pause that took.
[quolix-pause]
exten => s,1,NoOp(quolix: recording pause asked for on ${CHANNEL})
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(PAUSE=${CURL(http://127.0.0.1:8080/recording/pause?call=${URIENCODE(${CHANNEL(linkedid)})}&channel=${URIENCODE(${CHANNEL})}&peer=${URIENCODE(${BRIDGEPEER})})})
 same => n,NoOp(quolix: recording pause -> ${PAUSE})
 same => n,GotoIf($["${FILTER(a-z-,${PAUSE})}" = "paused" | "${FILTER(a-z-,${PAUSE})}" = "resumed"]?took)
 same => n,Playback(beeperr)
 same => n,Return()
 same => n(took),Playback(beep)
 same => n,Return()

; SIP MESSAGE between handsets. The text travels in the wake-up, since Asterisk neither
; stores nor repeats a message. Only an extension's number takes one: Asterisk refuses a
; message to any other as not found.
[quolix-messages]
exten => 11,1,Goto(quolix-message,11,1)
exten => 12,1,Goto(quolix-message,12,1)
exten => 20,1,Goto(quolix-message,20,1)

; The steps of every extension's number in [quolix-messages], which comes here with it.
[quolix-message]
exten => _X.,1,NoOp(quolix: SIP MESSAGE for ${EXTEN})
 same => n,Set(SENDER=${URIENCODE(${MESSAGE(from)})})
 same => n,Set(BODY=${URIENCODE(${MESSAGE(body)})})
 same => n,Set(CALLID=${URIENCODE(${MESSAGE_DATA(Call-ID)})})
 same => n,Set(CSEQ=${URIENCODE(${MESSAGE_DATA(CSeq)})})
 same => n,Set(TO=${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})})
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(WAKE=${CURL(http://127.0.0.1:8080/message-wake/${URIENCODE(${TO})}?sender=${SENDER}&body=${BODY}&call_id=${CALLID}&cseq=${CSEQ})})
 same => n,NoOp(quolix: message wake ${TO} -> ${WAKE})
 same => n,MessageSend(pjsip:${TO})
 same => n,NoOp(quolix: delivered ${MESSAGE_SEND_STATUS})
 same => n,Hangup()

[quolix-menu-40]
exten => s,1,Answer()
                  same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
                  same => n,Background(quolix/menu)
                  same => n,WaitExten(5)
exten => 1,1,Goto(quolix-dial,20,1)
exten => 2,1,Goto(quolix-dial,30,1)
                 exten => t,1,Set(QUOLIX_WAY=1)
 same => n,Goto(quolix-dial,20,1)
                 exten => i,1,Goto(quolix-closed,s,1)

[quolix-menu-41]
exten => s,1,Answer()
                  same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
                  same => n,Background(quolix/empty)
                  same => n,WaitExten(5)
                 exten => t,1,Goto(quolix-closed,s,1)
                 exten => i,1,Goto(quolix-closed,s,1)

[quolix-menu-42]
exten => s,1,NoOp(quolix: menu 42 is switched off)
 same => n,Set(QUOLIX_ANNOUNCEMENT=quolix/closed)
 same => n(closed),Goto(quolix-closed,s,1)
 same => n,Goto(closed)
exten => t,1,Goto(quolix-closed,s,1)
exten => i,1,Goto(quolix-closed,s,1)
)golden";

// What is left when nothing is configured. The shared routines are all there, while
// [quolix-group], [quolix-queue] and [quolix-messages] are only headings and [quolix-outbound] has
// no includes, just the step that sends a number to [quolix-unknown]. The headings have to stay,
// since the text is compared as a whole. The built-in schedule, 09:00-17:00, is written as
// 09:00-16:59, and its vm-goodbye stands where the rich text has quolix/closed. No inbound number
// leads to that schedule: all three catch-alls go straight to [quolix-closed]. A change to a
// shared routine must be made here and in the rich text.
const std::string empty_golden = R"golden(; Written by quolix. Changes here are overwritten.
; Endpoints, their passwords and addresses come from the database through realtime;
; this file holds only the routing.
[general]
static = yes
writeprotect = yes

; The service's login for every call back to it. Never a step's argument: Asterisk logs
; those.
[globals]
CURLOPT(userpwd)=quolix:s3cret

; Every call from a trunk lands here: its own number, or a catch-all for the rest.
[quolix-inbound]
exten => _X.,1,NoOp(quolix: inbound number _X. has no target)
          same => n,Set(QUOLIX_ANNOUNCEMENT=vm-goodbye)
          same => n,Goto(quolix-closed,s,1)
exten => _+X.,1,NoOp(quolix: inbound number _+X. has no target)
          same => n,Set(QUOLIX_ANNOUNCEMENT=vm-goodbye)
          same => n,Goto(quolix-closed,s,1)
exten => s,1,NoOp(quolix: inbound number s has no target)
          same => n,Set(QUOLIX_ANNOUNCEMENT=vm-goodbye)
          same => n,Goto(quolix-closed,s,1)

; Standard
[quolix-schedule-standard]
exten => s,1,NoOp(quolix: inbound for ${QUOLIX_TARGET} from ${CALLERID(num)}, keeping Standard)
; The caller's name is looked up for the display. An empty answer is fine;
; a slow one is not, so the lookup gives up after the two timeouts.
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(NAME=${CURL(http://127.0.0.1:8080/lookup?number=${URIENCODE(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})})})})
 same => n,GotoIf($[${LEN(${NAME})} = 0]?named)
 same => n,Set(CALLERID(name)=${NAME})
 same => n(named),NoOp(quolix: the caller is ${CALLERID(name)})
 same => n,Set(QUOLIX_ANNOUNCEMENT=vm-goodbye)
 same => n,ExecIf($[${LEN(${QUOLIX_OWN_ANNOUNCEMENT})} > 0]?Set(QUOLIX_ANNOUNCEMENT=${QUOLIX_OWN_ANNOUNCEMENT}))
 same => n,GotoIf($["${QUOLIX_CLOSED}" = "1"]?quolix-closed,s,1)
; The jump below names a label of this extension, not an extension: "?open"
; has two fields, so it goes to the step labelled (open) further down.
; Outside the hours the step after it runs instead: the closed target,
; or [quolix-closed] with the announcement chosen above.
 same => n,GotoIfTime(09:00-16:59,mon-fri,*,*?open)
 same => n,Set(QUOLIX_CLOSED=1)
 same => n,Goto(quolix-closed,s,1)
 same => n(open),Goto(quolix-dial,${QUOLIX_TARGET},1)

; Where a caller lands when nobody is to take the call. A call from a handset straight
; into a group or queue passed no schedule, and is never played silence.
[quolix-closed]
exten => s,1,NoOp(quolix: closed, playing ${QUOLIX_ANNOUNCEMENT})
 same => n,ExecIf($[${LEN(${QUOLIX_ANNOUNCEMENT})} = 0]?Set(QUOLIX_ANNOUNCEMENT=vm-goodbye))
 same => n,Answer()
 same => n,Playback(${QUOLIX_ANNOUNCEMENT})
 same => n,Hangup()

; A caller waiting in a queue that offers a callback presses 1. The server takes the
; number down; the call back is placed later, nothing is dialled here.
[quolix-callback]
exten => 1,1,NoOp(quolix: ${CALLERID(num)} asked to be called back from queue ${QUOLIX_QUEUE})
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(QUOLIX_ASKED=${CURL(http://127.0.0.1:8080/callback?queue=${URIENCODE(${QUOLIX_QUEUE})}&number=${URIENCODE(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})})})})
 same => n,GotoIf($["${FILTER(a-z-,${QUOLIX_ASKED})}" = "ok"]?promised:sorry)
 same => n(promised),Playback(vm-goodbye)
 same => n,Hangup()
 same => n(sorry),NoOp(quolix: could not take the call back, ${QUOLIX_ASKED})
; The caller hears why once, then waits on in the queue; a second refusal says nothing.
 same => n,GotoIf($["${QUOLIX_CALLBACK_TOLD}" = "1"]?again)
 same => n,Set(QUOLIX_CALLBACK_TOLD=1)
 same => n,Set(QUOLIX_SORRY=im-sorry)
 same => n,ExecIf($["${FILTER(a-z-,${QUOLIX_ASKED})}" = "nonumbertocallback"]?Set(QUOLIX_SORRY=unidentified-no-callback))
 same => n,ExecIf($["${FILTER(a-z-,${QUOLIX_ASKED})}" = "noroutereachesthenumber"]?Set(QUOLIX_SORRY=cannot-complete-as-dialed))
 same => n,Playback(${QUOLIX_SORRY})
; Back into the wait the caller left, where they were: the routine that queued them is
; still theirs.
 same => n(again),Goto(quolix-wait,${IF(${LEN(${FILTER(+,${QUOLIX_QUEUE:0:1})}${FILTER(0-9*#,${QUOLIX_QUEUE})})}?${FILTER(+,${QUOLIX_QUEUE:0:1})}${FILTER(0-9*#,${QUOLIX_QUEUE})}:i)},resume)

; The handsets' context: the feature codes, the outbound patterns, and every other
; number to the choke point.
[quolix-internal]
; *97: the mailbox of the phone that dials it, without a password.
exten => *97,1,NoOp(quolix: ${CALLERID(num)} is opening their mailbox)
 same => n,Answer()
 same => n,VoiceMailMain(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})}@quolix,s)
 same => n,Hangup()
; *46: step out of the queues or come back, always for the extension that dials it.
; The answer is played back so that the caller knows whether it took.
exten => *46,1,NoOp(quolix: ${CALLERID(num)} is changing whether they take calls)
 same => n,Answer()
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(WAS=${CURL(http://127.0.0.1:8080/agent/${URIENCODE(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})})})})
 same => n,NoOp(quolix: agent ${CALLERID(num)} -> ${WAS})
 same => n,ExecIf($["${FILTER(a-z-,${WAS})}" = "paused"]?Playback(agent-loggedoff))
 same => n,ExecIf($["${FILTER(a-z-,${WAS})}" = "back"]?Playback(agent-loginok))
 same => n,ExecIf($["${FILTER(a-z-,${WAS})}" = "not-in-a-queue"]?Playback(vm-nobodyavail))
 same => n,Hangup()
; A dialled string goes on as the number in it; what nothing answers, [quolix-dial]
; turns away.
exten => _X.,1,Goto(quolix-dial,${IF(${LEN(${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})})}?${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})}:i)},1)

; Out to the world, in the order the patterns are tried.
; Each route has a context of its own, and Asterisk tries the included contexts
; in the order they are named: the first route whose pattern matches takes the call.
; A number no pattern takes goes to [quolix-unknown].
[quolix-outbound]
exten => i,1,Goto(quolix-unknown,s,1)

; The number shown outside, decided in one place: the route's caller id (SHOW, set by
; the route), replaced by an extension's own outbound number; empty leaves it to the
; trunk's own outbound caller, set just before the trunk is dialled.
[quolix-caller]
exten => s,1,NoOp(quolix: ${CALLERID(num)} goes out, the route shows ${SHOW})
 same => n,Set(LOCAL(CALLER)=${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})})
 same => n,ExecIf($[${LEN(${SHOW})} > 0]?Set(CALLERID(num)=${SHOW}))
 same => n,Return()

; The choke point that every call that rings anything passes: menus, queues and ring
; groups by their numbers, then each extension by its own, ringing for 30 seconds. W
; and w let either side press the recording codes. Nothing else is dialled: any other
; number goes to [quolix-unknown].
[quolix-dial]
exten => i,1,GotoIf($[${LEN(${QUOLIX_EXTENSION})} > 0 & "${FILTER(+,${QUOLIX_EXTENSION:0:1})}${FILTER(0-9*#,${QUOLIX_EXTENSION})}" = "${FILTER(+,${INVALID_EXTEN:0:1})}${FILTER(0-9*#,${INVALID_EXTEN})}"]?removed)
 same => n,Goto(quolix-unknown,s,1)
 same => n(removed),NoOp(quolix: extension ${QUOLIX_EXTENSION} is removed)
 same => n,Set(QUOLIX_ANNOUNCEMENT=vm-goodbye)
 same => n,Goto(quolix-closed,s,1)

; The steps of every extension's number, reached from its number in [quolix-dial].
[quolix-extension]
exten => _X.,1,GotoIf($[${LEN(${EXTEN})} = ${LEN(${QUOLIX_EXTENSION})} & "${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})}" = "${FILTER(+,${QUOLIX_EXTENSION:0:1})}${FILTER(0-9*#,${QUOLIX_EXTENSION})}"]?steps)
 same => n,Goto(quolix-dial,${IF(${LEN(${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})})}?${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})}:i)},1)
 same => n(steps),NoOp(quolix: call to ${EXTEN} from ${CALLERID(num)})
 same => n,GoSub(quolix-wake,s,1(${EXTEN}))
; An extension without a phone that is there goes straight on to its mailbox.
 same => n,GotoIf($["${DEVICE_STATE(PJSIP/${EXTEN})}" != "UNAVAILABLE" & "${DEVICE_STATE(PJSIP/${EXTEN})}" != "INVALID"]?ring:mailbox)
 same => n(ring),GoSub(quolix-record,s,1(${EXTEN},in,${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})}))
 same => n,Dial(PJSIP/${EXTEN},30,Ww${QUOLIX_TONE})
; An extension removed while it rang has no mailbox any more: its caller goes the closed
; way, as one of a removed group or queue does.
 same => n(mailbox),GotoIf(${DIALPLAN_EXISTS(quolix-dial,${EXTEN},1)}?leave)
 same => n,Goto(quolix-dial,i,removed)
 same => n(leave),GoSub(quolix-mailbox,s,1(${EXTEN}))
 same => n,Hangup()

; Every ring group's own steps: [quolix-ring] rings its members, then the call goes the group's
; way. Groups switched off, without members, or removed lately are closed paths, so that
; a caller who was ringing when that changed goes the closed way.
[quolix-group]

; Every queue's own steps: [quolix-wait] queues the caller for its agents, then the call goes
; the queue's way. Queues switched off, without agents, or removed lately are closed paths,
; so that a caller who was waiting when that changed goes the closed way.
[quolix-queue]

; A call comes to ring group, queue or menu ARG1. QUOLIX_PATH holds the groups, queues and menus
; it passed on the dial plan's own ways (a group's or queue's way for calls nobody took, a
; menu's for a caller who pressed nothing or a wrong key), each of which marks the call in
; QUOLIX_WAY: coming to one of them again is going round in a circle, which goes the closed way,
; and the Manager hears so for the call's record. A call that comes without the mark was sent
; here by somebody's choice (a call in, a menu's key, a transfer, a Redirect) and starts anew.
[quolix-pass]
exten => s,1,Set(LOCAL(PLACE)=${FILTER(+,${ARG1:0:1})}${FILTER(0-9*#,${ARG1})})
 same => n,Set(LOCAL(PASSED)=${SHARED(QUOLIX_PATH)})
 same => n,ExecIf($[${LEN(${QUOLIX_WAY})} = 0]?Set(LOCAL(PASSED)=))
 same => n,Set(QUOLIX_WAY=)
 same => n,GotoIf($[${FIELDNUM(PASSED,-,${PLACE})} > 0]?circle)
 same => n,Set(SHARED(QUOLIX_PATH)=${PASSED}-${PLACE})
 same => n,Return()
 same => n(circle),NoOp(quolix: the call came back to ${PLACE} after ${PASSED}, a circle, so it goes the closed way)
 same => n,UserEvent(QuolixCircle,Place: ${PLACE})
 same => n,StackPop()
 same => n,Goto(quolix-closed,s,1)

; Rings ring group ${EXTEN}: ARG1 its members (extensions joined by "&"), ARG2 its seconds.
; Only members with a phone that is there are rung, all at once.
[quolix-ring]
exten => _X.,1,NoOp(quolix: ring group ${EXTEN}: ${ARG1})
 same => n,Set(LOCAL(LEFT)=${ARG1})
 same => n(wake),GotoIf($[${LEN(${LEFT})} = 0]?woken)
 same => n,GoSub(quolix-wake,s,1(${FILTER(0-9,${SHIFT(LEFT,&)})}))
 same => n,Goto(wake)
 same => n(woken),GoSub(quolix-record,s,1(${EXTEN},in))
 same => n,Set(QUOLIX_RING=)
 same => n,Set(LOCAL(LEFT)=${ARG1})
 same => n(gather),GotoIf($[${LEN(${LEFT})} = 0]?gathered)
 same => n,Set(LOCAL(MEMBER)=${FILTER(0-9,${SHIFT(LEFT,&)})})
 same => n,ExecIf($["${DEVICE_STATE(PJSIP/${MEMBER})}" != "UNAVAILABLE" & "${DEVICE_STATE(PJSIP/${MEMBER})}" != "INVALID"]?Set(QUOLIX_RING=${QUOLIX_RING}&PJSIP/${MEMBER}))
 same => n,Goto(gather)
 same => n(gathered),GotoIf($[${LEN(${QUOLIX_RING})} = 0]?done)
 same => n,Dial(${QUOLIX_RING:1},${ARG2},${QUOLIX_TONE})
 same => n(done),Return()

; Queues the caller in queue ${EXTEN}: ARG1 its agents (extensions joined by "&"), ARG2 the
; longest wait in seconds (empty: no limit). The queue is only tried when an agent can take
; the call now (see [quolix-taker]); else the call is written down for the queue all the same.
[quolix-wait]
exten => _X.,1,NoOp(quolix: queue ${EXTEN}: ${ARG1})
 same => n,Set(LOCAL(LEFT)=${ARG1})
 same => n(wake),GotoIf($[${LEN(${LEFT})} = 0]?woken)
 same => n,GoSub(quolix-wake,s,1(${FILTER(0-9,${SHIFT(LEFT,&)})}))
 same => n,Goto(wake)
 same => n(woken),GoSub(quolix-record,s,1(${EXTEN}))
 same => n,Answer()
 same => n,Set(QUOLIX_QUEUE=${EXTEN})
; The wait starts now, and with it the longest wait; PLACE is where the caller joins
; (empty: at the back).
 same => n,Set(LOCAL(SINCE)=${EPOCH})
 same => n,Set(LOCAL(PLACE)=)
 same => n(join),Set(QUOLIX_TAKERS=0)
 same => n,Set(LOCAL(LEFT)=${ARG1})
 same => n(count),GotoIf($[${LEN(${LEFT})} = 0]?counted)
 same => n,GoSub(quolix-taker,s,1(${EXTEN},${FILTER(0-9,${SHIFT(LEFT,&)})}))
 same => n,Goto(count)
 same => n(counted),GotoIf($[${QUOLIX_TAKERS} = 0]?nobody)
; What is left of the longest wait, at least a second: a wait that has run out runs out
; in the queue, as any other.
 same => n,Set(LOCAL(LONGEST)=)
 same => n,GotoIf($[${LEN(${ARG2})} = 0]?queue)
 same => n,Set(LOCAL(LONGEST)=$[${ARG2} - ${EPOCH} + ${SINCE}])
 same => n,ExecIf($[${LONGEST} < 1]?Set(LOCAL(LONGEST)=1))
 same => n(queue),Queue(${EXTEN},,,,${LONGEST},,,,${PLACE})
; Asterisk reports a wait that ran out as an abandon, like a caller who hung up.
 same => n,ExecIf($["${QUEUESTATUS}" = "TIMEOUT"]?UserEvent(QuolixQueueTimeout))
 same => n,Return()
; Nobody could take the call: Asterisk never saw it join, so the dial plan names the queue.
 same => n(nobody),UserEvent(QuolixQueueNobody,Queue: ${EXTEN})
 same => n,Return()
; A caller whose call back was refused ([quolix-callback]) comes back into the wait they
; left, still inside this routine: at the place they had, with the wait they spent.
 same => n(resume),Set(LOCAL(PLACE)=${FILTER(0-9,${QUEUEPOSITION})})
 same => n,Goto(join)

; A number nothing here answers: the caller hears so (as early media, before any
; answer) and the call is refused as unallocated, which a phone shows as not found.
[quolix-unknown]
; A route that has no number to dial (none left of it, or a prefix that is none) jumps
; here without one, and the log says so.
exten => s,1,NoOp(quolix: nothing answers ${INVALID_EXTEN}${IF($[${LEN(${INVALID_EXTEN})} = 0]?a call without a number)}, called by ${CALLERID(num)})
 same => n,Progress()
 same => n,Playback(ss-noservice,noanswer)
 same => n,Hangup(1)

; Nobody picked up: the mailbox takes the call only when voicemail is on for all.
[quolix-mailbox]
exten => s,1,ExecIf($["" != "all"]?Return())
; u: the caller hears "unavailable", not "busy". The call ends here, with the message:
; the extension's own steps may be gone by now, removed while the caller spoke.
 same => n,VoiceMail(${ARG1}@quolix,u)
 same => n,Hangup()

; Nobody in a ring group answered, or a queue took nobody, and it names no way of its own.
; Only a call the schedule let in as closed hears the closed announcement; within the
; hours, and from a handset, the first member's mailbox takes it when voicemail is on,
; else the caller hears that nobody is free. A mailbox the group or queue names comes in
; at (mailbox), at every hour.
[quolix-unanswered]
exten => s,1,NoOp(quolix: nobody answered, mailbox ${QUOLIX_MAILBOX})
 same => n,GotoIf($["${QUOLIX_CLOSED}" = "1"]?quolix-closed,s,1)
 same => n(mailbox),GotoIf($["" != "all" | "${QUOLIX_MAILBOX}" = ""]?nobody)
; u: the caller hears "unavailable", not "busy".
 same => n,VoiceMail(${QUOLIX_MAILBOX}@quolix,u)
 same => n,Hangup()
 same => n(nobody),Answer()
 same => n,Playback(vm-nobodyavail&vm-goodbye)
 same => n,Hangup()

; Whether this call is recorded: ARG1 the number rung, ARG2 in or out, ARG3 the caller
; on the direct path. Later wish lines win. At most one recording per call, and the
; tone always comes first: nothing is recorded silently.
[quolix-record]
exten => s,1,Set(__DYNAMIC_FEATURES=quolix-record#quolix-pause)
 same => n,Set(LOCAL(RUNG)=${FILTER(+,${ARG1:0:1})}${FILTER(0-9*#,${ARG1})})
 same => n,Set(LOCAL(CALLER)=${FILTER(+,${ARG3:0:1})}${FILTER(0-9*#,${ARG3})})
 same => n,Set(WANT=)
 same => n,ExecIf($["${WANT}" != "all"]?Return())
 same => n,ExecIf($["${QUOLIX_RECORDED}" = "1"]?Return())
 same => n,Set(__QUOLIX_RECORDED=1)
; An outgoing call's own channel is not answered: Dial plays the tone to the far end
; on its own leg when it answers (QUOLIX_FAR_TONE).
 same => n,GotoIf($["${ARG2}" = "out"]?record)
; Nor is a call to an extension or a group: it keeps ringing, and Dial plays the tone
; to both sides when the callee answers (QUOLIX_TONE); the recording holds only what
; is said once they are joined.
 same => n,GotoIf($["${ARG2}" = "in"]?ringing)
 same => n,Answer()
 same => n,Playback(beep)
 same => n(record),MixMonitor(quolix-${CHANNEL(linkedid)}.wav,b)
 same => n,Return()
 same => n(ringing),Set(QUOLIX_TONE=A(beep:beep))
 same => n,Goto(record)

; Counts in QUOLIX_TAKERS a member who can take a queue's call now: in queue ARG1,
; not paused, with a phone that is there. A queue no member can take refuses the caller
; and Asterisk warns for every such call, so the queue is only tried when one can. The
; membership is asked first: Asterisk logs an error for a pause asked of a non-member.
[quolix-taker]
exten => s,1,Set(LOCAL(QUEUE)=${FILTER(0-9,${ARG1})})
 same => n,Set(LOCAL(MEMBER)=PJSIP/${FILTER(0-9,${ARG2})})
 same => n,GotoIf($[$[",${QUEUE_MEMBER_LIST(${QUEUE})}," : ".*,${MEMBER},"] = 0]?none)
 same => n,GotoIf($[${QUEUE_MEMBER(${QUEUE},paused,${MEMBER})} = 1]?none)
 same => n,Set(LOCAL(STATE)=${DEVICE_STATE(${MEMBER})})
 same => n,GotoIf($["${STATE}" = "UNAVAILABLE" | "${STATE}" = "INVALID"]?none)
 same => n,Set(QUOLIX_TAKERS=$[${QUOLIX_TAKERS} + 1])
 same => n(none),Return()

; Wakes an extension's phone before it is rung, so that it is awake before the INVITE
; goes out. The call is tried whatever the answer. Every value from outside is
; URI-encoded, so a caller id cannot add parameters. Only a SIP channel has a call id: on
; any other (the Local channel of a callback) Asterisk warns when asked for one, and
; ExecIf would ask before it looked at its condition.
[quolix-wake]
exten => s,1,NoOp(quolix: wake ${ARG1} before ringing)
 same => n,Set(WAKE_CALL_ID=)
 same => n,GotoIf($["${CHANNEL(channeltype)}" != "PJSIP"]?ask)
 same => n,Set(WAKE_CALL_ID=${CHANNEL(pjsip,call-id)})
 same => n(ask),NoOp(quolix: waking ${ARG1} for call ${WAKE_CALL_ID})
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(WAKE=${CURL(http://127.0.0.1:8080/wake/${URIENCODE(${FILTER(+,${ARG1:0:1})}${FILTER(0-9*#,${ARG1})})}?caller=${URIENCODE(${FILTER(+,${CALLERID(num):0:1})}${FILTER(0-9*#,${CALLERID(num)})})}&call_id=${URIENCODE(${WAKE_CALL_ID})})})
 same => n,NoOp(quolix: wake ${ARG1} -> ${WAKE})
 same => n,Return()

; The recording code *3. The server decides whether the press starts or stops a
; recording, since either leg may press it; the recording starts here, so the file
; name never leaves Asterisk.
[quolix-ondemand]
exten => s,1,NoOp(quolix: recording asked for on ${CHANNEL})
 same => n,ExecIf($["${QUOLIX_RECORDED}" = "1"]?Return())
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(ASKED=${CURL(http://127.0.0.1:8080/recording/request?call=${URIENCODE(${CHANNEL(linkedid)})}&channel=${URIENCODE(${CHANNEL})}&peer=${URIENCODE(${BRIDGEPEER})})})
 same => n,NoOp(quolix: recording asked for -> ${ASKED})
 same => n,GotoIf($["${FILTER(a-z-,${ASKED})}" = "start"]?start)
 same => n,GotoIf($["${FILTER(a-z-,${ASKED})}" = "stopped"]?stopped)
 same => n,Playback(beeperr)
 same => n,Return()
 same => n(start),Playback(beep)
 same => n,MixMonitor(quolix-${CHANNEL(linkedid)}.wav,b)
 same => n,Return()
 same => n(stopped),Playback(beep)
 same => n,Return()

; The pause code *4: the server keeps one switch per call and mutes the recording on
; whichever leg carries it. A server that is down sounds like a failure, never like a
; pause that took.
[quolix-pause]
exten => s,1,NoOp(quolix: recording pause asked for on ${CHANNEL})
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(PAUSE=${CURL(http://127.0.0.1:8080/recording/pause?call=${URIENCODE(${CHANNEL(linkedid)})}&channel=${URIENCODE(${CHANNEL})}&peer=${URIENCODE(${BRIDGEPEER})})})
 same => n,NoOp(quolix: recording pause -> ${PAUSE})
 same => n,GotoIf($["${FILTER(a-z-,${PAUSE})}" = "paused" | "${FILTER(a-z-,${PAUSE})}" = "resumed"]?took)
 same => n,Playback(beeperr)
 same => n,Return()
 same => n(took),Playback(beep)
 same => n,Return()

; SIP MESSAGE between handsets. The text travels in the wake-up, since Asterisk neither
; stores nor repeats a message. Only an extension's number takes one: Asterisk refuses a
; message to any other as not found.
[quolix-messages]

; The steps of every extension's number in [quolix-messages], which comes here with it.
[quolix-message]
exten => _X.,1,NoOp(quolix: SIP MESSAGE for ${EXTEN})
 same => n,Set(SENDER=${URIENCODE(${MESSAGE(from)})})
 same => n,Set(BODY=${URIENCODE(${MESSAGE(body)})})
 same => n,Set(CALLID=${URIENCODE(${MESSAGE_DATA(Call-ID)})})
 same => n,Set(CSEQ=${URIENCODE(${MESSAGE_DATA(CSeq)})})
 same => n,Set(TO=${FILTER(+,${EXTEN:0:1})}${FILTER(0-9*#,${EXTEN})})
 same => n,Set(CURLOPT(conntimeout)=2)
 same => n,Set(CURLOPT(httptimeout)=3)
 same => n,Set(WAKE=${CURL(http://127.0.0.1:8080/message-wake/${URIENCODE(${TO})}?sender=${SENDER}&body=${BODY}&call_id=${CALLID}&cseq=${CSEQ})})
 same => n,NoOp(quolix: message wake ${TO} -> ${WAKE})
 same => n,MessageSend(pjsip:${TO})
 same => n,NoOp(quolix: delivered ${MESSAGE_SEND_STATUS})
 same => n,Hangup()
)golden";

// Covers the cases of rich_plan in one go, so a failure names a line of the written file, not the
// rule behind it. The section heading above that line in the expected text tells which writer to
// look at.
TEST(ExtensionsConf, RendersARichPlanLineForLine) {
    // The one-argument form starts without an earlier text to write into; the last test below
    // passes one. The result holds several named files, of which these tests read only the first.
    const auto files = render_asterisk_config(rich_plan());
    // The tests find the dial plan by its place, index 0. If the order of the files changed, this
    // check would say so at once, where the comparison below would report a puzzling difference in
    // its first line. It is an ASSERT because comparing another file's text would tell nothing.
    ASSERT_EQ(files[0].name, "extensions.conf");
    // The order of the arguments matters for the report: the first is taken as the rendered text
    // and the second as the expected one. This is the last statement, so it does no harm that a
    // failed ASSERT inside the helper does not end the test.
    expect_same_lines(files[0].text, rich_golden);
}

// Shows that a new system gets a complete file. The call routes that need no configuration, such
// as *97, the closed path and the message for unknown numbers, are present, and a call from
// outside hears vm-goodbye.
TEST(ExtensionsConf, RendersAnEmptyPlanWithTheBuiltInSchedule) {
    // No schedule is stored in this plan, so the writer has to supply Standard itself. Its context
    // appears in the text although no inbound number points to it.
    const auto files = render_asterisk_config(empty_plan());
    // Checked here again because the order of the files must not depend on what the plan holds: an
    // empty plan has to put the dial plan first as well.
    ASSERT_EQ(files[0].name, "extensions.conf");
    // Lines that hold a replacement value are the ones to watch: vm-goodbye for the missing
    // callback announcement, and an empty string on the left of the two voicemail comparisons.
    expect_same_lines(files[0].text, empty_golden);
}

// An apply renders into the text of the one before it, for its memory: what that text held, and
// how large it was, never shows in the new one.
TEST(ExtensionsConf, RendersIntoAnEarlierTextAsIntoNothing) {
    // Rendered without an earlier text, this is the measure for the cases below. The text is taken
    // into a string of its own, since the result it comes from is a temporary that ends with the
    // statement; a reference to its text member would be left dangling.
    const std::string rich = render_asterisk_config(rich_plan())[0].text;
    // Also a plain render, not the expected text above. The cases below therefore ask only whether
    // a used buffer changes the outcome, and they can pass while one of the line by line tests
    // fails over changed wording.
    const std::string empty = render_asterisk_config(empty_plan())[0].text;
    // One render into a used buffer. The three cases cover the ways old content could show: a
    // longer old text that might leave its tail behind, a shorter one that has to grow, and one
    // with far more room than is needed.
    struct Case {
        // Appears only in the message of a failed comparison, which would otherwise not tell which
        // of the three cases it was.
        const char* name;
        // Each case owns its plan, built anew by the function that also made the baseline, so one
        // render cannot affect the plan of the next.
        const DialPlan plan;
        // Refers to one of the two strings above instead of holding another copy. Those strings
        // are declared before the cases and so outlive them; a temporary given here would not be
        // kept for the loop.
        const std::string& want;
        // The earlier text to write into. It is not const, as the loop moves it away, and it is a
        // copy of its own: giving rich or empty as room leaves those strings untouched for the
        // comparison. The last case fills 8 << 20 = 8388608 characters with x, so a remainder that
        // was not cleared would make the result both too long and visibly wrong.
        std::string room;
    } cases[] = {
        {"a smaller plan into a larger one's text", empty_plan(), empty, rich},
        {"a larger plan into a smaller one's text", rich_plan(), rich, empty},
        {"into room far larger than the text", rich_plan(), rich, std::string(8 << 20, 'x')},
    };
    // The reference must not be const, because the room is moved out of the case. Through a const
    // reference std::move would still compile but would quietly copy the text.
    for (auto& c : cases) {
        // Hands the buffer over, as an apply does with the text of the one before it. After this
        // call c.room has no value to rely on, and nothing below reads it; the comparison uses
        // c.want, which is a different string.
        const auto files = render_asterisk_config(c.plan, std::move(c.room));
        // An ASSERT, so a wrong file at index 0 ends the whole test and the remaining cases are
        // not run. The name is checked in each case because the buffer must not change the order
        // of the files either.
        ASSERT_EQ(files[0].name, "extensions.conf");
        // Comparing inside EXPECT_TRUE keeps a failure short: it prints the name of the case,
        // where EXPECT_EQ would print both texts in full, hundreds of lines each. To find the line
        // that differs, pass the same two strings to expect_same_lines. A failure here does not
        // stop the loop, so the other cases still report.
        EXPECT_TRUE(files[0].text == c.want) << c.name;
    }
}

}  // namespace
}  // namespace quolix::asterisk
