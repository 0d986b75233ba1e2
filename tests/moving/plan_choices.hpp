#pragma once
// What every plan read in these tests must hold: the names the plan chooses itself, and every
// value its steps carry, pass the checks that their steps meet when the plan is carried over,
// asked of the actions' own checks. The readers' test helpers run it over every configuration and
// dump they read, as move.plan keeps the plan (its values fitted), so each fixture checks it.

#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "actions/checks.hpp"
#include "actions/move_plan_values.hpp"
#include "actions/numbered.hpp"
#include "asterisk/endpoint_secrets.hpp"
#include "asterisk/schedule_names.hpp"
#include "asterisk/unanswered.hpp"
#include "core/slug.hpp"
#include "moving/plan.hpp"
#include "moving/plan_names.hpp"
#include "snapshot/move.hpp"
#include "support/plan_notes_check.hpp"

namespace quolix::moving {

// Every value of every step passes the check its action makes of it, without the database.
inline void expect_values_pass(const Plan& plan) {
    constexpr Language en = Language::english;
    const auto text = [](const Step& step, const char* name) {
        return std::string(trim(step.arguments.value(name, std::string())));
    };
    const auto number_passes = [&](const std::string& number) {
        return is_ascii_digits(number) && check_two_digits(en, number) && check_length(en, internal_number_field, number);
    };
    for (const Step& step : plan.steps) {
        const std::string& shown = step.what;
        const Arguments arguments(nlohmann::json{{"arguments", step.arguments}});
        EXPECT_FALSE(first_argument_with_control_character(arguments)) << shown;
        const std::string& action = step.action;
        if (action == "endpoint.add" || action == "endpoint.update") {
            EXPECT_TRUE(check_length(en, display_name_field, text(step, "display_name"))) << shown;
        }
        if (action == "endpoint.add") {
            EXPECT_TRUE(number_passes(text(step, "extension"))) << shown;
            const std::string secret = text(step, "secret");
            EXPECT_TRUE(secret.empty() || asterisk::is_long_enough_secret(secret)) << shown;
        }
        if (action == "endpoint.update") {
            EXPECT_TRUE(is_recording_choice(text(step, "recording"))) << shown;
            EXPECT_TRUE(check_caller_number(en, step.arguments.value("endpoint_caller", std::string()))) << shown;
        }
        for (const auto& [adds, number] : {std::pair{"group.add", "group_number"}, std::pair{"queue.add", "queue_number"},
                                           std::pair{"menu.add", "menu_number"}}) {
            if (action == adds) EXPECT_TRUE(number_passes(text(step, number))) << shown;
        }
        for (const auto& [changes, label] : {std::pair{"group", "group_label"}, std::pair{"queue", "queue_label"},
                                             std::pair{"menu", "menu_label"}}) {
            if (action.starts_with(changes) && (action.ends_with(".add") || action.ends_with(".update"))) {
                EXPECT_TRUE(check_length(en, label_field, text(step, label))) << shown;
            }
        }
        if (action == "holiday.add") {
            EXPECT_TRUE(check_length(en, day_off_name_field, text(step, "holiday_name"))) << shown;
            EXPECT_TRUE(holiday_spec(en, text(step, "holiday_day"), text(step, "holiday_month"))) << shown;
        }
        if (action == "schedule.add" || action == "hours.set") {
            EXPECT_TRUE(read_hours(en, arguments)) << shown;
        }
        if (action == "trunk.add") {
            EXPECT_TRUE(check_trunk_host(en, text(step, "trunk_host"))) << shown;
            EXPECT_TRUE(check_sip_user(en, username_field, text(step, "trunk_user"))) << shown;
            EXPECT_TRUE(check_sip_user(en, from_user_field, text(step, "trunk_from_user"))) << shown;
            EXPECT_TRUE(check_length(en, trunk_secret_field, text(step, "trunk_secret"))) << shown;
            EXPECT_TRUE(check_caller_number(en, text(step, "trunk_caller"))) << shown;
        }
        if (action == "outbound.add") {
            const std::string pattern = text(step, "route_pattern");
            EXPECT_FALSE(is_catch_all_pattern(pattern)) << shown;
            EXPECT_TRUE(check_outbound_pattern(en, pattern)) << shown;
            const auto digits = read_strip_prepend(en, arguments);
            EXPECT_TRUE(digits) << shown;
            if (digits) EXPECT_TRUE(check_leaves_a_number(en, pattern, *digits)) << shown;
            EXPECT_TRUE(check_caller_number(en, text(step, "route_caller"))) << shown;
        }
        for (const SecondsArgument& seconds : seconds_arguments) {
            if (action == seconds.action && step.arguments.contains(seconds.argument)) {
                EXPECT_TRUE(read_seconds_argument(text(step, std::string(seconds.argument).c_str()), seconds))
                    << shown << ": " << seconds.argument;
            }
        }
        if (action == "inbound.add") {
            const std::string did = text(step, "inbound_did");
            EXPECT_TRUE(did.empty() || check_inbound_did(en, did)) << shown;
        }
    }
}

// Every note can be acted on by a person who reads it (support/plan_notes_check.hpp).
inline void expect_notes_can_be_acted_on(const Plan& plan) { testing::expect_notes_can_be_acted_on(plan.skipped); }

inline void expect_own_choices_pass(const Plan& plan) {
    expect_values_pass(plan);
    expect_notes_can_be_acted_on(plan);
    std::set<std::string> schedule_names;
    std::set<std::string> schedule_words;
    std::set<std::string> trunk_names;
    for (const Step& step : plan.steps) {
        const std::string shown = step.what;
        if (step.action == "schedule.add") {
            const std::string name = step.arguments.value("schedule_name", "");
            EXPECT_TRUE(check_length(Language::english, schedule_name_field, name)) << shown;
            EXPECT_FALSE(has_control_character(name)) << shown;
            const std::string word = asterisk::schedule_word(name);
            EXPECT_FALSE(word.empty()) << shown;
            // Two steps of one name are the old system's own twins; two names of one word clash.
            if (schedule_names.insert(name).second) EXPECT_TRUE(schedule_words.insert(word).second) << shown;
        } else if (step.action == "trunk.add") {
            const std::string name = step.arguments.value("trunk_name", "");
            EXPECT_EQ(make_slug(name), name) << shown;
            EXPECT_TRUE(check_length(Language::english, trunk_name_field, name)) << shown;
            EXPECT_TRUE(trunk_names.insert(name).second) << shown;
        } else if (step.action == "group.update") {
            // Unlike an add, an update names its ringing time.
            EXPECT_TRUE(read_seconds(step.arguments.value("group_seconds", ""), 1)) << shown;
        }
    }
    // A number keeps a schedule the plan makes, or the office's Standard one.
    for (const Step& step : plan.steps) {
        if (step.action != "inbound.add") continue;
        const std::string schedule = step.arguments.value("inbound_schedule", "");
        if (!schedule.empty() && schedule != "Standard") EXPECT_TRUE(schedule_names.contains(schedule)) << step.what;
    }
    // A way for the calls nobody took leads to something the plan adds, and comes after it.
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const Step& step = plan.steps[i];
        for (const char* argument : {"group_unanswered", "queue_unanswered"}) {
            if (!step.arguments.contains(argument)) continue;
            const asterisk::UnansweredWay way = asterisk::read_unanswered_way(step.arguments.value(argument, ""));
            Plan before;
            before.steps.assign(plan.steps.begin(), plan.steps.begin() + static_cast<std::ptrdiff_t>(i));
            if (way.kind == asterisk::UnansweredKind::mailbox) EXPECT_TRUE(plan_adds(before, "endpoint", way.number)) << step.what;
            if (way.kind == asterisk::UnansweredKind::number) EXPECT_TRUE(plan_adds(before, "", way.number)) << step.what;
        }
    }
}

// A plan a test read by its own way, named and fitted as move.plan does, holds to the same checks.
inline void expect_fitted_plan_passes(Plan plan) {
    fit_plan_names(plan);
    fit_plan_values(plan);
    expect_own_choices_pass(plan);
}

}  // namespace quolix::moving
