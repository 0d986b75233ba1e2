#include "actions/schedules.hpp"

#include <optional>
#include <string>

#include "actions/checks.hpp"
#include "actions/named_over_stored.hpp"
#include "actions/routing_now.hpp"
#include "actions/transaction.hpp"
#include "actions/whole_change.hpp"
#include "asterisk/schedule_names.hpp"
#include "snapshot/list_helpers.hpp"

namespace quolix {
namespace {

// The holiday as its update's arguments, so that what a change leaves out stays as stored.
constexpr const char* stored_holiday_sql =
    "SELECT split_part(spec, ',', 3) AS holiday_day, split_part(spec, ',', 4) AS holiday_month,\n"
    "announcement AS holiday_announcement FROM holidays WHERE name = $1";

// The schedule as its update's arguments, so that what a change leaves out stays as stored.
constexpr const char* stored_schedule_sql =
    "SELECT CASE WHEN split_part(hours, ',', 1) = '*' THEN '*' ELSE split_part(split_part(hours, ',', 1), '-', 1) END\n"
    "AS hours_from,\n"
    "CASE WHEN split_part(hours, ',', 1) = '*' THEN '*' ELSE split_part(split_part(hours, ',', 1), '-', 2) END\n"
    "AS hours_to, split_part(hours, ',', 2) AS hours_days,\n"
    "closed_announcement, closed_target FROM schedules WHERE name = $1";

constexpr const char* schedule_names_sql = "SELECT name FROM schedules";
constexpr const char* insert_schedule_sql =
    "INSERT INTO schedules (name, hours, closed_announcement, closed_target) VALUES ($1, $2, $3, $4)";
constexpr const char* update_schedule_sql =
    "UPDATE schedules SET hours = $2, closed_announcement = $3, closed_target = $4 WHERE name = $1";
// The schedule's row: what it is set to, to tell whether a change changed it.
constexpr const char* schedule_image_sql = "SELECT to_jsonb(s)::text FROM schedules s WHERE name = $1 FOR UPDATE";
constexpr const char* standard_hours_sql = "UPDATE schedules SET hours = $1 WHERE name = 'Standard'";
// The hours "Standard" keeps now, its row held until the change is stored.
constexpr const char* standard_hours_now_sql = "SELECT hours FROM schedules WHERE name = 'Standard' FOR UPDATE";
constexpr const char* insert_holiday_sql =
    "INSERT INTO holidays (name, spec, announcement, is_active) VALUES ($1, $2, $3, $4)";
constexpr const char* update_holiday_sql = "UPDATE holidays SET spec = $2, announcement = $3 WHERE name = $1";
constexpr const char* toggle_holiday_sql =
    "UPDATE holidays SET is_active = NOT is_active WHERE name = $1 RETURNING is_active";
// The state before ($2 the one wanted), read in the statement that writes it.
constexpr const char* set_holiday_switch_sql =
    "UPDATE holidays n SET is_active = $2 FROM holidays o WHERE n.name = o.name AND n.name = $1\n"
    "RETURNING o.is_active";
// The day off's own row without its switch: what it is set to, to tell whether a change changed it.
constexpr const char* holiday_settings_image_sql =
    "SELECT (to_jsonb(h) - 'is_active')::text FROM holidays h WHERE name = $1 FOR UPDATE";

constexpr std::string_view day_off_again = "{name} is a day off again.";
constexpr std::string_view ordinary_day = "{name} is an ordinary day now.";

const SwitchWords holiday_switch_words{
    .set_sql = set_holiday_switch_sql,
    .placeholder = "name",
    .now_on = day_off_again,
    .now_off = ordinary_day,
    .no_such = "There is no day off called {key}.",
};


// What a schedule's hours, closed announcement and closed target are set to; schedule.add and
// schedule.update read them alike.
struct ScheduleForm {
    std::string hours;
    std::string closed_announcement;
    std::string closed_target;
};

Task<Result<ScheduleForm>> read_schedule_form(ActionContext& c) {
    auto hours = read_hours(c.language(), c.args);
    if (!hours) co_return hours.error();
    // Named here: the sound checker's own sentence does not say which sound is missing.
    if (c.args.text("closed_announcement").empty()) {
        co_return Error::sentence(c.say("Pick what a caller hears outside the hours: the closed announcement."));
    }
    auto announcement =
        co_await check_sound_reference(c.language(), c.args.text("closed_announcement"), sound_places(c.state));
    if (!announcement) co_return announcement.error();
    auto target = co_await read_alone(
        *c.state.db, [&c](Reader& reader) { return read_closed_target(reader, c.language(), c.args); });
    if (!target) co_return target.error();
    co_return ScheduleForm{std::move(*hours), std::move(*announcement), std::move(*target)};
}

// The refusal of a name that clashes with a stored one: the name typed, and the stored one it
// clashes with where the two are written differently.
ActionOutcome refuse_clash(const ActionContext& c, const std::string& name, const std::string& taken) {
    if (name == taken) {
        return c.refuse("There is already a schedule called {taken}. Pick another name, or change that one.",
                        {{"taken", taken}});
    }
    return c.refuse(
        "{name} is too like {taken}, a schedule there is already: the dial plan tells schedules apart by their letters "
        "and digits alone. Pick another name, or change that one.",
        {{"name", name}, {"taken", taken}});
}

Task<ActionOutcome> add_schedule(ActionContext& c) {
    const std::string name = c.args.text("schedule_name");
    if (name.empty()) co_return c.refuse("Give the schedule a name, so a number can say which one it keeps.");
    if (asterisk::schedule_word(name).empty()) {
        co_return c.refuse("A schedule's name needs at least one letter or digit.");
    }
    if (auto length = check_length(c.language(), schedule_name_field, name); !length) co_return refused(length.error());
    auto form = co_await read_schedule_form(c);
    if (!form) co_return refused(form.error());

    // Names clash by their sound-name form, so Night and night cannot both be schedules. The table's
    // key cannot tell, so the check and the insert run under one guard: of two adds at once, the
    // second sees the first's schedule.
    co_return co_await in_transaction(
        *c.state.db, {Guard::schedule_names},
        [&](pqxx::work& work) {
            auto clash = try_statement([&] { return find_schedule_clash(work.exec(schedule_names_sql), name); });
            if (!clash) return ActionOutcome::refuse(schedules_error(c.language(), clash.error().text()));
            if (clash->has_value()) return refuse_clash(c, name, **clash);
            work.exec_params(insert_schedule_sql, name, form->hours, form->closed_announcement, form->closed_target);
            return c.done("{name} keeps {hours}. A number picks it under Coming in.",
                          {{"name", name}, {"hours", form->hours}});
        },
        [&](const std::string& error) { return c.refuse("Could not add {name}: {error}", {{"name", name}, {"error", error}}); });
}

Task<ActionOutcome> update_schedule(ActionContext& c) {
    const std::string key = c.args.text("key");
    auto form = co_await read_schedule_form(c);
    if (!form) co_return refused(form.error());

    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            const std::string before = read_image(work, schedule_image_sql, key);
            if (work.exec_params(update_schedule_sql, key, form->hours, form->closed_announcement, form->closed_target)
                    .affected_rows() == 0) {
                return c.refuse("There is no schedule called {key}.", {{"key", key}});
            }
            if (read_image(work, schedule_image_sql, key) == before) return c.nothing_changed(key);
            return c.done("{key} keeps {hours} now.", {{"key", key}, {"hours", form->hours}});
        },
        [&](const std::string& error) {
            return c.refuse("Could not change {key}: {error}", {{"key", key}, {"error", error}});
        });
}

// The hours of "Standard", applied to Asterisk at once (or by a caller that applies the routing
// after a run of actions); a failed apply leaves them stored.
Task<ActionOutcome> set_standard_hours(ActionContext& c) {
    auto hours = read_hours(c.language(), c.args);
    if (!hours) co_return refused(hours.error());

    const ActionOutcome stored = co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            const pqxx::result now = work.exec(standard_hours_now_sql);
            if (now.empty()) {
                return c.refuse(
                    "There is no schedule called Standard any more. Change the hours on the schedule itself, under "
                    "Schedules.");
            }
            if (now[0][0].as<std::string>() == *hours) return c.nothing_changed("Standard");
            work.exec_params(standard_hours_sql, *hours);
            return ActionOutcome::done(std::string());
        },
        [&](const std::string& error) { return c.refuse("Could not store the hours: {error}", {{"error", error}}); });
    if (stored.refused || stored.unchanged) co_return stored;
    if (routing_left_to_caller(c)) {
        co_return c.done("The hours {hours} are stored; they reach the phones when the routing is applied.",
                         {{"hours", *hours}});
    }
    if (auto why = co_await apply_routing_now(c)) {
        co_return c.done("The hours are stored but not live yet: {why}", {{"why", *why}});
    }
    co_return c.done("Calls now ring during {hours}.", {{"hours", *hours}});
}

// Whether a new day off went in, or its name was taken already.
enum class HolidayInsert { added, name_taken };

Task<ActionOutcome> add_holiday(ActionContext& c) {
    const std::string name = c.args.text("holiday_name");
    const std::string day = c.args.text("holiday_day");
    const std::string month = c.args.text("holiday_month");
    auto announcement = co_await read_optional_sound(c.language(), c.args.text("holiday_announcement"), sound_places(c.state));
    if (!announcement) co_return refused(announcement.error());
    if (name.empty()) co_return c.refuse("Give the day off a name, so the list says what it is.");
    if (auto length = check_length(c.language(), day_off_name_field, name); !length) co_return refused(length.error());
    auto spec = holiday_spec(c.language(), day, month);
    if (!spec) co_return refused(spec.error());
    // A new day off is on; one asked for off is stored off by the same statement.
    const bool on = wanted_switch(c.args, "holiday_active").value_or(true);

    auto inserted =
        co_await c.state.db->run([name, spec = *spec, announcement = *announcement, on](pqxx::connection& connection) {
            pqxx::nontransaction work(connection);
            try {
                work.exec_params(insert_holiday_sql, name, spec, announcement, on);
            } catch (const pqxx::unique_violation&) {
                return Result<HolidayInsert>(HolidayInsert::name_taken);
            } catch (const pqxx::sql_error& e) {
                return Result<HolidayInsert>(Error::sentence(describe_db_error(e)));
            }
            return Result<HolidayInsert>(HolidayInsert::added);
        });
    // Only a taken name is worded as one; a statement the database refused names its reason, so
    // that nobody hunts for a free name while the database is the trouble; a database that did not
    // answer stored nothing.
    if (!inserted && inserted.error().kind() == Error::Kind::database) co_return ActionOutcome::database_failed();
    if (!inserted)
        co_return c.refuse("Could not add {name}: {error}", {{"name", name}, {"error", inserted.error().text()}});
    if (*inserted == HolidayInsert::name_taken) {
        co_return c.refuse("There is already a day off called {name}.", {{"name", name}});
    }

    // Switched off, it is stored as an ordinary day and changes nothing Asterisk has.
    if (!on) co_return c.done("{name} is stored switched off: it is an ordinary day until it is switched on.", {{"name", name}});
    if (routing_left_to_caller(c)) {
        co_return c.done("{name} is stored as a day off; it reaches the phones when the routing is applied.",
                         {{"name", name}});
    }
    if (auto why = co_await apply_routing_now(c)) {
        co_return c.done("{name} is stored, but Asterisk did not take it: {error}", {{"name", name}, {"error", *why}});
    }
    co_return c.done("{name} is a day off from now on.", {{"name", name}});
}

Task<ActionOutcome> update_holiday(ActionContext& c) {
    const std::string key = c.args.text("key");
    auto announcement = co_await read_optional_sound(c.language(), c.args.text("holiday_announcement"), sound_places(c.state));
    if (!announcement) co_return refused(announcement.error());
    auto spec = holiday_spec(c.language(), c.args.text("holiday_day"), c.args.text("holiday_month"));
    if (!spec) co_return refused(spec.error());
    // The switch a change names is stored with the rest of it, in one transaction.
    const std::optional<bool> active = wanted_switch(c.args, "holiday_active");

    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            const std::string before = read_image(work, holiday_settings_image_sql, key);
            if (work.exec_params(update_holiday_sql, key, *spec, *announcement).affected_rows() == 0) {
                return c.refuse("There is no day off called {key}.", {{"key", key}});
            }
            ChangeTold told;
            told.add_if(read_image(work, holiday_settings_image_sql, key) != before,
                        c.say("{key} is changed.", {{"key", key}}));
            if (active) {
                if (auto refusal = switch_within(c, work, holiday_switch_words, key, *active, told)) return std::move(*refusal);
            }
            return told.outcome(c, key);
        },
        [&](const std::string& error) {
            return c.refuse("Could not change {key}: {error}", {{"key", key}, {"error", error}});
        });
}

// Switches a day off on or off by its name exactly as sent.
Task<ActionOutcome> toggle_holiday(ActionContext& c) {
    const std::string name = c.args.untrimmed("name");
    auto now_on = co_await run_lone_write(*c.state.db, [name](pqxx::nontransaction& work) -> std::optional<bool> {
        auto rows = work.exec_params(toggle_holiday_sql, name);
        if (rows.empty()) return std::nullopt;
        return rows[0]["is_active"].as<bool>();
    });
    if (!now_on) {
        co_return lone_write_failed(now_on.error(), [&](const std::string& error) {
            return c.refuse("Could not change {name}: {error}", {{"name", name}, {"error", error}});
        });
    }
    if (!now_on->has_value()) co_return c.refuse("There is no day off called {name}.", {{"name", name}});
    co_return c.done(**now_on ? day_off_again : ordinary_day, {{"name", name}});
}

}  // namespace

void add_schedule_actions(ActionTable& table) {
    table["schedule.add"] = {
        add_schedule,
        {"schedule_name", "hours_from", "hours_to", "hours_days", "closed_announcement", "closed_target"}};
    table["schedule.update"] = {
        named_over_stored(stored_schedule_sql, "There is no schedule called {key}.", update_schedule),
        {"key", "hours_from", "hours_to", "hours_days", "closed_announcement", "closed_target"}};
    table["hours.set"] = {set_standard_hours, {"hours_from", "hours_to", "hours_days"}};
    table["holiday.add"] = {add_holiday,
                            {"holiday_name", "holiday_day", "holiday_month", "holiday_announcement", "holiday_active"}};
    // The switch is not read with the stored day off: left out, it stays as it is.
    table["holiday.update"] = {named_over_stored(stored_holiday_sql, "There is no day off called {key}.", update_holiday),
                               {"key", "holiday_day", "holiday_month", "holiday_announcement", "holiday_active"}};
    table["holiday.toggle"] = {toggle_holiday, {"name"}};
}

}  // namespace quolix
