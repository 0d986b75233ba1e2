#include "openapi/schedule_entries.hpp"

#include "openapi/call_flow.hpp"

namespace quolix::openapi {
namespace {

// The reads show the schedule every number keeps unless told otherwise; the remove shows another.
Json schedule_parameter(std::string_view example) {
    return parameter(In::path, "name", "The schedule's name.", example);
}

Json holiday_parameter() { return parameter(In::path, "name", "The day's name.", "Christmas"); }

Resource schedule() {
    return {.name = "Schedule",
            .schema = describe_schedule(),
            .body_name = "ScheduleBody",
            .body = describe_schedule_body()};
}

Resource holiday() {
    return {.name = "Holiday", .schema = describe_holiday(), .body_name = "HolidayBody", .body = describe_holiday_body()};
}

}  // namespace

std::optional<Entry> schedule_entry(std::string_view id) {
    if (id == "list_schedules") {
        return list_entry("Every schedule, Standard first.", "The schedules.", "Schedule", describe_schedule());
    }
    if (id == "create_schedule") return create_entry("Add a schedule. A number picks it by name.", "Added.", schedule());
    if (id == "get_schedule") {
        return read_entry("One schedule.", schedule_parameter("Standard"), "The schedule.", "Schedule",
                          describe_schedule(), "No such schedule.");
    }
    if (id == "update_schedule") {
        // The body's example names the schedule its create makes: a change of it says that name.
        return update_entry("Change a schedule. Fields left out keep their value; the name cannot change.",
                            schedule_parameter("Shop"), schedule(), "No such schedule.");
    }
    if (id == "delete_schedule") {
        return remove_entry("Remove a schedule. Asks to confirm, and refuses while a number keeps it.",
                            schedule_parameter("Shop"), "No such schedule.", "Not confirmed, or still in use.");
    }
    if (id == "list_holidays") {
        return list_entry("Every day off.", "The days off, by name.", "Holiday", describe_holiday());
    }
    if (id == "create_holiday") return create_entry("Add a day off.", "Added.", holiday());
    if (id == "get_holiday") {
        return read_entry("One day off.", holiday_parameter(), "The day off.", "Holiday", describe_holiday(),
                          "No such day off.");
    }
    if (id == "update_holiday") {
        return update_entry("Change a day off. Fields left out keep their value.", holiday_parameter(), holiday(),
                            "No such day off.");
    }
    if (id == "delete_holiday") {
        return remove_entry("Remove a day off. Asks to confirm.", holiday_parameter(), "No such day off.",
                            "Not confirmed.");
    }
    return std::nullopt;
}

}  // namespace quolix::openapi
