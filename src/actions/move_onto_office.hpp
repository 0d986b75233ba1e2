#pragma once
// Moving onto an office that is there already. A plan is read against what the office has, so
// that carrying it over changes nothing of the office unsaid: a number the office routes or a
// pattern it dials out by stays with it, and the plan's step for it stays behind with a note;
// the plan's routes out come after the office's own; the office's Standard hours and voicemail
// switch are kept where its own calls depend on them, and the plan names what it would change
// of them otherwise; and each day off that would close the office's own numbers says so.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "actions/transaction.hpp"
#include "core/result.hpp"
#include "snapshot/move.hpp"

namespace quolix {

// A number arriving from outside that the office routes: its did (empty for the catch-all Any
// other number), what it rings and the schedule it keeps.
struct OfficeNumber {
    std::string did;
    std::string target;
    std::string schedule;
};

// A route out of the office: its pattern, its place in the order, the trunk it goes out over, and
// whether it is on (a route that is off is not in the dial plan).
struct OfficeRoute {
    std::string pattern;
    std::int32_t position = 0;
    std::string trunk;
    bool on = true;
};

// The office's Standard schedule: its hours as stored ("09:00-17:00,mon-fri,*,*") and where a
// call goes while it is closed.
struct OfficeStandard {
    std::string hours;
    std::string closed_announcement;
    std::string closed_target;
};

// What the office has already that a plan's steps would meet: each internal number with what has
// it ("a queue"), its trunks' names, its days off by name with their dates ("1 jan") and the names
// of those switched off, the numbers it routes, its routes out in their order, its schedules'
// names, its Standard schedule and its voicemail switch ("all" or "none"). The last two are none
// where the office was not read, and then the plan keeps its settings as they are.
struct OfficeAsItIs {
    std::map<std::string, std::string, std::less<>> numbers;
    std::set<std::string, std::less<>> trunks;
    std::map<std::string, std::string, std::less<>> days_off;
    std::set<std::string, std::less<>> days_off_switched_off;
    std::vector<OfficeNumber> routed;
    std::vector<OfficeRoute> routes;
    std::set<std::string, std::less<>> schedules;
    std::optional<OfficeStandard> standard;
    std::optional<std::string> voicemail;
};

// The office as it is, or a database Error with the server's text.
Result<OfficeAsItIs> read_office_as_it_is(Reader& reader);

// Why the step would take a number the office routes or a pattern it dials out by, in words for
// the plan's note; none when it takes neither.
std::optional<std::string> taken_from_office(const Step& step, const OfficeAsItIs& office);

// The plan's Standard hours and voicemail switch against the office's. Where the office's own
// numbers keep its Standard hours, the plan's hours come over as a schedule of their own that the
// plan's numbers keep instead, and where the office has extensions of its own, voicemail stays
// switched as it is; either with a note naming the value before and after. A change that touches
// none of the office's calls stays in the plan, named the same way.
void keep_office_settings(Plan& plan, const OfficeAsItIs& office);

// The plan's routes out after the office's own, which are tried first, and a note on each whose
// numbers the office's routes match as well, or whose numbers the office's own phones now reach
// over the plan's trunk.
void place_routes_after_office(Plan& plan, const OfficeAsItIs& office);

// One note on the days off of the plan that close the office's own numbers on a date they were
// open, a day off here closing every number, with what the office's callers hear on them.
void note_days_off_closing_office_numbers(Plan& plan, const OfficeAsItIs& office);

}  // namespace quolix
