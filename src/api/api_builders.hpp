#pragma once
// The builders of the API's answer types: plain functions from one snapshot record (or the whole
// snapshot) to one value. They copy and never fail; texts go out as the snapshot holds them,
// except for the few members computed here (the announce word, the menu's choices, the hours
// split, the holiday's day and month).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_types.hpp"
#include "snapshot/snapshot.hpp"

namespace quolix::api {

Extension extension_from_record(const EndpointRecord& record);
Trunk trunk_from_record(const TrunkRecord& record);
Route route_from_record(const OutboundRecord& record);
Number number_from_record(const InboundRecord& record);
Group group_from_record(const GroupRecord& record);
Queue queue_from_record(const QueueRecord& record);
Menu menu_from_record(const MenuRecord& record);
Schedule schedule_from_record(const ScheduleRecord& record);
Holiday holiday_from_record(const HolidayRecord& record);
Sound sound_from_file(const SoundFile& file);
Person person_from_record(const UserRecord& record);
Message message_from_record(const MessageRecord& record);
// The first schedule named exactly "Standard" gives the closed announcement.
Settings settings_from_snapshot(const Snapshot& snapshot);
// The wallboard rows the snapshot computed, one per active queue.
std::vector<Board> board_from_snapshot(const Snapshot& snapshot);
// The snapshot's calls part: the listed calls, their totals and each queue's share.
Calls calls_from_snapshot(const Snapshot& snapshot);

// "both", "position", "holdtime" or "no" from the queue's two announce flags.
std::string announce_word(bool position, bool holdtime);

// The stored choice texts "{key} → {target}" as key to target; a text without the separator is
// skipped, a later text of the same key wins.
std::map<std::string, std::string> menu_choices(const std::vector<std::string>& texts);

// Opening hours as Asterisk reads them ("08:00-17:00,mon-fri,*,*") in their three parts.
struct HoursSplit {
    std::string from;
    std::string to;
    std::string days;
};
// The first comma piece is the time range, the second the days; the range splits at its first
// hyphen, and without one both times are empty.
HoursSplit split_hours(std::string_view hours);

// The third field of a time spec ("*,*,25,dec") as a day: digits with at most one leading "+",
// within 32 bits; 0 for anything else or when there is no third field.
std::int32_t holiday_day(std::string_view spec);
// The fourth field of a time spec; empty when there is none.
std::string holiday_month(std::string_view spec);

}  // namespace quolix::api
