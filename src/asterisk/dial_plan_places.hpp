#pragma once
// The configured pieces of the dial plan: inbound numbers and the catch-alls, one context per
// schedule with the days off tested in it, the menu numbers, the menus'
// own contexts, the extensions' outbound caller numbers and the recording wishes. Each writer
// gives the text of its entries in list order, or the empty text for an empty list.
//
// Values are written as they stand; render_asterisk_config hands these writers a plan whose
// values hold no line breaks (single_line_plan).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asterisk/routing_data.hpp"
#include "asterisk/unanswered.hpp"

namespace quolix::asterisk {

// The schedules every place of the dial plan sees: the stored ones, or, when none is stored,
// the one built-in schedule "Standard" (weekdays 09:00-17:00, vm-goodbye, no closed target).
class DialSchedules {
public:
    explicit DialSchedules(const std::vector<DialSchedule>& stored);

    std::span<const DialSchedule> all() const { return schedules_; }
    const DialSchedule& first() const { return schedules_.front(); }
    // What a thing that cannot take calls plays: the first schedule's closed announcement.
    const std::string& closed_announcement() const { return first().closed_announcement; }
    // The schedule whose name is exactly `name`, else the first one.
    const DialSchedule& named(std::string_view name) const;

private:
    std::vector<DialSchedule> schedules_;  // never empty
};

// "quolix-schedule-" and the word the schedule's whole name makes (Standard: standard, Day/Night:
// day-night).
std::string schedule_context_name(const DialSchedule& schedule);

// Why a number cannot take calls, as the closed path says it.
inline constexpr std::string_view closed_switched_off = "is switched off";
inline constexpr std::string_view closed_nobody_in_it = "has nobody in it";
inline constexpr std::string_view closed_removed = "is removed";

// The extension of a number that cannot take calls: it says why and plays the closed
// announcement through [quolix-closed]. `kind` is "inbound number", "ring group", "queue" or
// "menu"; `state` one of the three above.
std::string write_closed_path(std::string_view number, std::string_view kind, std::string_view state,
                              std::string_view closed_announcement);

// One inbound number under the extension `exten` (its did, or a catch-all pattern).
std::string write_inbound_number(const DialInbound& number, std::string_view exten, const DialSchedules& schedules);
// Every inbound number with a did, in list order.
std::string write_inbound_numbers(const std::vector<DialInbound>& inbound, const DialSchedules& schedules);
// The catch-alls "_X.", "_+X." and "s": the first number without a did, else `inbound_target`;
// when that names nothing configured (`target_exists` false), the closed path, which plays the
// default closed announcement rather than dialling an endpoint that does not exist.
std::string write_inbound_nets(const std::vector<DialInbound>& inbound, std::string_view inbound_target,
                               const DialSchedules& schedules, bool target_exists);

// The lines that close a schedule on each day off, in the holidays' order.
std::string write_schedule_checks(const DialSchedule& schedule, const std::vector<DialHoliday>& holidays);
// One schedule's context: caller-name lookup, announcements, days off, then its hours.
std::string write_schedule_context(const DialSchedule& schedule, const std::vector<DialHoliday>& holidays,
                                   std::string_view dialplan_url);
std::string write_schedule_contexts(const DialSchedules& schedules, const std::vector<DialHoliday>& holidays,
                                    std::string_view dialplan_url);

// The writers of the menus' numbers append to `out`: each line goes straight into the one text
// of the dial plan.
void write_menu_number(std::string& out, const DialMenu& menu, std::string_view closed_announcement);
void write_menu_numbers(std::string& out, const std::vector<DialMenu>& menus, std::string_view closed_announcement);
// "Goto(quolix-dial,{target},1)", or the closed context when the target is empty.
std::string write_dial_line(std::string_view target);
// A menu's context. Its keys lead where the caller chose; its ways for a caller who pressed
// nothing or a wrong key are the dial plan's own, marked as such (places_passed.hpp) when they
// lead to a ring group, queue or menu (`places`).
std::string write_menu_context(const DialMenu& menu, std::string_view closed_announcement,
                               const UnansweredPlaces& places);
// The context of every menu, and the closed ones of menus removed lately (callers may be inside).
std::string write_menu_contexts(const RoutingTables& tables, std::string_view closed_announcement,
                                const UnansweredPlaces& places);

// One line of [quolix-caller]: the extension's own number shown outside.
std::string write_caller_name_line(const OutboundCaller& caller);
std::string write_caller_name_lines(const std::vector<OutboundCaller>& callers);

// The per-number recording wishes: every other wish first, then every "none", so that a "none"
// on either side of a call wins.
std::string write_recording_wish_other(const std::vector<RecordedNumber>& recorded);
std::string write_recording_wish_none(const std::vector<RecordedNumber>& recorded);
std::string write_recording_wishes(const std::vector<RecordedNumber>& recorded);

// The lines in front of every HTTP call: 2 seconds to connect, 3 in all. The dial-plan secret is
// no step's argument (Asterisk logs every step with its arguments): write_curl_login sets it.
std::string curl_option_lines();

// The [globals] section that gives every HTTP call of Asterisk's CURL() the service's login, the
// name dialplan_login_name and the dial-plan secret, sent as basic authentication. Asterisk sets
// the option once as it loads the dial plan, logging neither, and replaces it at every reload,
// so a changed secret counts from the next apply.
std::string write_curl_login(std::string_view dialplan_secret);

}  // namespace quolix::asterisk
