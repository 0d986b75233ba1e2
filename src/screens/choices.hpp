#pragma once
// The lists and field groups that several forms share: where a call can be sent, what a caller
// can hear, which hours a number keeps, which trunk carries a route and which stand in for it,
// and the fields of an incoming number and of a schedule's hours. Every form that asks for one of
// these builds it here, so a choice reads the same on every screen.
//
// The option builders return English catalogue sentences as labels where a label is a sentence;
// the Choice writers translate every label when they write it.

#include <string>
#include <vector>

#include "core/language.hpp"
#include "snapshot/records.hpp"
#include "snapshot/snapshot.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// One option per extension: its number, labelled with its number and name joined by " · " (the
// dot stays when the name is empty). Who can be put into a ring group or a queue.
Options member_options(const std::vector<EndpointRecord>& extensions);

// Every place a call can be sent: the extensions, then the ring groups, the queues and the menus,
// each labelled with its number and name and, but for an extension, what it does.
Options target_options(const std::vector<EndpointRecord>& extensions, const std::vector<GroupRecord>& groups,
                       const std::vector<QueueRecord>& queues, const std::vector<MenuRecord>& menus,
                       Language language);

// Every sound by its reference and name, then the built in "Goodbye" last; never empty.
Options announcement_options(const std::vector<SoundFile>& sounds);

// "The schedule's own announcement" (the empty value) first, then every announcement: what a
// number or a day off plays when it names no sound of its own.
Options own_announcement_options(const std::vector<SoundFile>& sounds);

// A trunk by its name, labelled with its name and host, and "switched off" when it is.
Option trunk_option(const TrunkRecord& trunk, Language language);
Options trunk_options(const std::vector<TrunkRecord>& trunks, Language language);

// "No fallback" (the empty value) first, then every trunk.
Options fallback_options(const std::vector<TrunkRecord>& trunks, Language language);

// Every schedule by its name, labelled with its name and its hours in words.
Options schedule_options(const std::vector<ScheduleRecord>& schedules, Language language);

// The fields of an incoming number: the schedule it keeps (a soft note while there is none), what a
// caller hears outside the hours, and its priority in a queue. Appended inside the caller's sheet.
void write_number_fields(ScreenText& screen, const Form& form, const std::vector<ScheduleRecord>& schedules,
                         const std::vector<SoundFile>& sounds);

// The fields of a schedule's hours: from, until, the days, and what happens outside them.
// Appended inside the caller's sheet.
void write_schedule_fields(ScreenText& screen, const Form& form, const std::vector<SoundFile>& sounds);

// The fields of what a route does to a number: the caller id it shows, the digits taken off and
// put in front, and its order. Appended inside the caller's sheet or change form.
void write_route_number_fields(ScreenText& screen, const Form& form);

}  // namespace quolix
