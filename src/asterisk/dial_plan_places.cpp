#include "asterisk/dial_plan_places.hpp"

#include <array>

#include <fmt/format.h>

#include "asterisk/call_values.hpp"
#include "asterisk/closing_minute.hpp"
#include "asterisk/dial_text.hpp"
#include "asterisk/places_passed.hpp"
#include "asterisk/schedule_names.hpp"
#include "core/dialplan_secret.hpp"

namespace quolix::asterisk {
namespace {

const DialSchedule built_in_schedule{
    .name = "Standard",
    .hours = "09:00-17:00,mon-fri,*,*",
    .closed_announcement = "vm-goodbye",
    .closed_target = "",
};

// The shapes in which trunks deliver a number that no block names: digits, E.164 with a
// leading plus, and "s" for a trunk that names no number.
constexpr std::array<std::string_view, 3> catch_all_patterns = {"_X.", "_+X.", "s"};

// Eighteen and seventeen blanks: the indentation of a menu context's lines.
constexpr std::string_view menu_same_indent = "                  ";
constexpr std::string_view menu_exten_indent = "                 ";

template <class Entry, class Write>
std::string write_each(const std::vector<Entry>& entries, Write write) {
    std::string out;
    for (const auto& entry : entries) out += write(entry);
    return out;
}

}  // namespace

DialSchedules::DialSchedules(const std::vector<DialSchedule>& stored)
    : schedules_(stored.empty() ? std::vector<DialSchedule>{built_in_schedule} : stored) {}

const DialSchedule& DialSchedules::named(std::string_view name) const {
    for (const auto& schedule : schedules_) {
        if (schedule.name == name) return schedule;
    }
    return first();
}

std::string schedule_context_name(const DialSchedule& schedule) {
    return fmt::format("quolix-schedule-{}", schedule_word(schedule.name));
}

std::string write_closed_path(std::string_view number, std::string_view kind, std::string_view state,
                              std::string_view closed_announcement) {
    return fmt::format(
        "exten => {},1,NoOp(quolix: {} {} {})\n"
        "          same => n,Set(QUOLIX_ANNOUNCEMENT={})\n"
        "          same => n,Goto(quolix-closed,s,1)\n",
        number, kind, number, state, closed_announcement);
}

std::string write_inbound_number(const DialInbound& number, std::string_view exten, const DialSchedules& schedules) {
    if (!number.is_active) return write_closed_path(exten, "inbound number", closed_switched_off, schedules.closed_announcement());
    std::string extra;
    if (!number.announcement.empty()) {
        extra += fmt::format(" same => n,Set(QUOLIX_OWN_ANNOUNCEMENT={})\n", number.announcement);
    }
    if (number.priority > 0) extra += fmt::format(" same => n,Set(QUEUE_PRIO={})\n", number.priority);
    return fmt::format("exten => {},1,Set(QUOLIX_TARGET={})\n{} same => n,Goto({},s,1)\n", exten,
                       stored_target(number.target), extra,
                       schedule_context_name(schedules.named(number.schedule)));
}

std::string write_inbound_numbers(const std::vector<DialInbound>& inbound, const DialSchedules& schedules) {
    std::string out;
    for (const auto& number : inbound) {
        if (!number.did.empty()) out += write_inbound_number(number, number.did, schedules);
    }
    return out;
}

std::string write_inbound_nets(const std::vector<DialInbound>& inbound, std::string_view inbound_target,
                               const DialSchedules& schedules, bool target_exists) {
    const DialInbound* catch_all = nullptr;
    for (const auto& number : inbound) {
        if (number.did.empty()) {
            catch_all = &number;
            break;
        }
    }
    std::string out;
    for (std::string_view pattern : catch_all_patterns) {
        if (catch_all) {
            out += write_inbound_number(*catch_all, pattern, schedules);
        } else if (!target_exists) {
            const std::string state = inbound_target.empty()
                                          ? std::string("has no target")
                                          : fmt::format("goes to {}, which is not configured", inbound_target);
            out += write_closed_path(pattern, "inbound number", state, schedules.closed_announcement());
        } else {
            out += fmt::format("exten => {},1,Set(QUOLIX_TARGET={})\n same => n,Goto({},s,1)\n", pattern,
                               inbound_target, schedule_context_name(schedules.first()));
        }
    }
    return out;
}

std::string write_schedule_checks(const DialSchedule& schedule, const std::vector<DialHoliday>& holidays) {
    return write_each(holidays, [&](const DialHoliday& holiday) {
        std::string out = fmt::format(" same => n,ExecIfTime({}?Set(QUOLIX_CLOSED=1))\n", holiday.spec);
        // A schedule with a closed target plays only the day off's own announcement on the way there;
        // the closed announcement stays what a caller hears when the target took nobody, so the day
        // off's is not heard twice.
        if (!schedule.closed_target.empty()) {
            out += fmt::format(" same => n,ExecIfTime({}?Set(QUOLIX_DAY_OFF_ANNOUNCEMENT={}))\n", holiday.spec,
                               holiday.announcement);
            return out;
        }
        const std::string& announcement =
            holiday.announcement.empty() ? schedule.closed_announcement : holiday.announcement;
        out += fmt::format(" same => n,ExecIfTime({}?Set(QUOLIX_ANNOUNCEMENT={}))\n", holiday.spec, announcement);
        return out;
    });
}

namespace {

// A day off closes a schedule with a closed target the way its closed hours do: the caller
// reaches the closed target, after the day off's own announcement where it has one. The length
// decides, so the announcement's text never stands in an expression.
std::string write_day_off_to_closed_target() {
    return "; On a day off the caller reaches the closed target, after the day off's own\n"
           "; announcement where it has one.\n"
           " same => n(dayoff),ExecIf(${LEN(${QUOLIX_DAY_OFF_ANNOUNCEMENT})}"
           "?Playback(${QUOLIX_DAY_OFF_ANNOUNCEMENT}))\n"
           " same => n,Goto(closed)\n";
}

}  // namespace

std::string write_schedule_context(const DialSchedule& schedule, const std::vector<DialHoliday>& holidays,
                                   std::string_view dialplan_url) {
    const std::string closed_action =
        schedule.closed_target.empty() ? std::string("Goto(quolix-closed,s,1)")
                                       : fmt::format("Goto(quolix-dial,{},1)", stored_target(schedule.closed_target));
    const bool day_off_to_target = !schedule.closed_target.empty() && !holidays.empty();
    std::string out;
    out += fmt::format("\n; {}\n[{}]\n", schedule.name, schedule_context_name(schedule));
    out += fmt::format("exten => s,1,NoOp(quolix: inbound for ${{QUOLIX_TARGET}} from ${{CALLERID(num)}}, keeping {})\n",
                       schedule.name);
    out += "; The caller's name is looked up for the display. An empty answer is fine;\n"
           "; a slow one is not, so the lookup gives up after the two timeouts.\n";
    out += curl_option_lines();
    out += fmt::format(" same => n,Set(NAME=${{CURL({}/lookup?number={})}})\n", dialplan_url,
                       uri_encoded(number_in("CALLERID(num)")));
    // The name is whatever the phone book, a plugin or the integration holds: it is set as it is,
    // never put into an expression or another application's arguments.
    out += fmt::format(" same => n,GotoIf($[{} = 0]?named)\n", length_of("NAME"));
    out += " same => n,Set(CALLERID(name)=${NAME})\n";
    out += " same => n(named),NoOp(quolix: the caller is ${CALLERID(name)})\n";
    out += fmt::format(" same => n,Set(QUOLIX_ANNOUNCEMENT={})\n", schedule.closed_announcement);
    out += fmt::format(" same => n,ExecIf($[{} > 0]?Set(QUOLIX_ANNOUNCEMENT=${{QUOLIX_OWN_ANNOUNCEMENT}}))\n",
                       length_of("QUOLIX_OWN_ANNOUNCEMENT"));
    out += write_schedule_checks(schedule, holidays);
    out += fmt::format(" same => n,GotoIf($[\"${{QUOLIX_CLOSED}}\" = \"1\"]?{})\n",
                       day_off_to_target ? "dayoff" : "quolix-closed,s,1");
    out += "; The jump below names a label of this extension, not an extension: \"?open\"\n"
           "; has two fields, so it goes to the step labelled (open) further down.\n"
           "; Outside the hours the step after it runs instead: the closed target,\n"
           "; or [quolix-closed] with the announcement chosen above.\n";
    out += fmt::format(" same => n,GotoIfTime({}?open)\n", hours_for_asterisk(schedule.hours));
    out += " same => n,Set(QUOLIX_CLOSED=1)\n";
    out += fmt::format(" same => n{},{}\n", day_off_to_target ? "(closed)" : "", closed_action);
    out += " same => n(open),Goto(quolix-dial,${QUOLIX_TARGET},1)\n";
    if (day_off_to_target) out += write_day_off_to_closed_target();
    return out;
}

std::string write_schedule_contexts(const DialSchedules& schedules, const std::vector<DialHoliday>& holidays,
                                    std::string_view dialplan_url) {
    std::string out;
    for (const auto& schedule : schedules.all()) {
        out += write_schedule_context(schedule, holidays, dialplan_url);
    }
    return out;
}

void write_menu_number(std::string& out, const DialMenu& menu, std::string_view closed_announcement) {
    if (!menu.is_active) {
        out += write_closed_path(menu.number, "menu", closed_switched_off, closed_announcement);
    } else if (menu.choices.empty()) {
        out += write_closed_path(menu.number, "menu", closed_nobody_in_it, closed_announcement);
    } else {
        append_format(out,
                      "exten => {},1,NoOp(quolix: menu {} from ${{CALLERID(num)}})\n"
                      "{}"
                      " same => n,Goto(quolix-menu-{},s,1)\n",
                      menu.number, menu.number, write_pass_step(menu.number), menu.number);
    }
}

void write_menu_numbers(std::string& out, const std::vector<DialMenu>& menus, std::string_view closed_announcement) {
    for (const auto& menu : menus) write_menu_number(out, menu, closed_announcement);
}

std::string write_dial_line(std::string_view target) {
    if (target.empty()) return "Goto(quolix-closed,s,1)";
    return fmt::format("Goto(quolix-dial,{},1)", stored_target(target));
}

namespace {

// The steps of a menu's "t" or "i" after its first "exten => …,1,": the dial plan's own way on to
// `target`, marked as such when the target notes the places a call passed.
std::string write_menu_way(std::string_view target, const UnansweredPlaces& places) {
    if (target.empty() || !places.passes(target)) return write_dial_line(target) + "\n";
    return "Set(QUOLIX_WAY=1)\n" + write_way_on(target, false);
}

}  // namespace

std::string write_menu_context(const DialMenu& menu, std::string_view closed_announcement,
                               const UnansweredPlaces& places) {
    std::string keys;
    // A wrong key that leads back to the menu itself is another try in the same place, not a
    // way round: the caller hears the menu again without passing its number.
    const std::string invalid_steps = menu.invalid_target == menu.number
                                          ? fmt::format("Goto(quolix-menu-{},s,1)\n", menu.number)
                                          : write_menu_way(menu.invalid_target, places);
    // A key is the caller's own choice: the way it leads carries no mark, and starts a path of
    // its own.
    for (const auto& choice : menu.choices) {
        keys += fmt::format("exten => {},1,Goto(quolix-dial,{},1)\n", choice.digit, stored_target(choice.target));
    }
    return fmt::format(
        "\n[quolix-menu-{}]\n"
        "exten => s,1,Answer()\n"
        "{}same => n,Set(QUOLIX_ANNOUNCEMENT={})\n"
        "{}same => n,Background({})\n"
        "{}same => n,WaitExten({})\n"
        "{}"
        "{}exten => t,1,{}"
        "{}exten => i,1,{}",
        menu.number, menu_same_indent, closed_announcement, menu_same_indent, menu.announcement, menu_same_indent,
        menu.seconds, keys, menu_exten_indent, write_menu_way(menu.timeout_target, places), menu_exten_indent,
        invalid_steps);
}

// The context of a menu nobody can come into any more, for the callers still inside it: whatever
// they press, and when they press nothing, they go the closed path. Its first steps have the
// shape of a menu's: a caller who was listening to the announcement (the third step) comes back
// to the fourth, which goes the closed path too.
std::string write_closed_menu_context(std::string_view number, std::string_view state,
                                      std::string_view closed_announcement) {
    return fmt::format(
        "\n[quolix-menu-{}]\n"
        "exten => s,1,NoOp(quolix: menu {} {})\n"
        " same => n,Set(QUOLIX_ANNOUNCEMENT={})\n"
        " same => n(closed),Goto(quolix-closed,s,1)\n"
        " same => n,Goto(closed)\n"
        "exten => t,1,Goto(quolix-closed,s,1)\n"
        "exten => i,1,Goto(quolix-closed,s,1)\n",
        number, number, state, closed_announcement);
}

std::string write_menu_contexts(const RoutingTables& tables, std::string_view closed_announcement,
                                const UnansweredPlaces& places) {
    // Every menu has its context, whatever it is now: Asterisk may still hold a caller in it who
    // came in before the change. A menu without keys sends every key to its invalid target. A
    // switched-off menu keeps its context, and so does a removed one for a day; new callers never
    // come into either: the first's number in [quolix-dial] is a closed path, the second's is free.
    std::string out;
    for (const auto& menu : tables.menus) {
        out += menu.is_active ? write_menu_context(menu, closed_announcement, places)
                              : write_closed_menu_context(menu.number, closed_switched_off, closed_announcement);
    }
    for (const auto& number : tables.leaving_menus) {
        out += write_closed_menu_context(number, closed_removed, closed_announcement);
    }
    return out;
}

std::string write_caller_name_line(const OutboundCaller& caller) {
    // CALLER: the caller's number, filtered where [quolix-caller] begins. The stored number stands
    // in ExecIf's step, which would read a ":" or ")" in it as its own: only the number is written.
    return fmt::format(" same => n,ExecIf($[\"${{CALLER}}\" = \"{}\"]?Set(SHOW={}))\n",
                       expression_number(caller.extension), expression_number(caller.outbound_caller));
}

std::string write_caller_name_lines(const std::vector<OutboundCaller>& callers) {
    return write_each(callers, write_caller_name_line);
}

namespace {

// RUNG and CALLER: ARG1 and ARG3 filtered where [quolix-record] begins.
std::string write_wish(const RecordedNumber& wish) {
    const std::string number = expression_number(wish.number);
    return fmt::format(" same => n,ExecIf($[\"${{RUNG}}\" = \"{}\" | \"${{CALLER}}\" = \"{}\"]?Set(WANT={}))\n",
                       number, number, expression_word(wish.record_calls));
}

}  // namespace

std::string write_recording_wish_other(const std::vector<RecordedNumber>& recorded) {
    std::string out;
    for (const auto& wish : recorded) {
        if (wish.record_calls != "none") out += write_wish(wish);
    }
    return out;
}

std::string write_recording_wish_none(const std::vector<RecordedNumber>& recorded) {
    std::string out;
    for (const auto& wish : recorded) {
        if (wish.record_calls == "none") out += write_wish(wish);
    }
    return out;
}

std::string write_recording_wishes(const std::vector<RecordedNumber>& recorded) {
    return write_recording_wish_other(recorded) + write_recording_wish_none(recorded);
}

std::string curl_option_lines() {
    return " same => n,Set(CURLOPT(conntimeout)=2)\n"
           " same => n,Set(CURLOPT(httptimeout)=3)\n";
}

std::string write_curl_login(std::string_view dialplan_secret) {
    // A function named in [globals] is written with no channel: the option holds for every
    // channel, and no step shows it.
    return fmt::format(
        "\n; The service's login for every call back to it. Never a step's argument: Asterisk logs\n"
        "; those.\n"
        "[globals]\n"
        "CURLOPT(userpwd)={}:{}\n",
        dialplan_login_name, dialplan_secret);
}

}  // namespace quolix::asterisk
