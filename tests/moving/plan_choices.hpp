#pragma once
// What every plan read in these tests must hold: the names the plan chooses itself pass the
// checks that their steps meet when the plan is carried over. The readers' test helpers run it
// over every configuration and dump they read, so each fixture checks it.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "actions/checks_sip.hpp"
#include "actions/checks_stored.hpp"
#include "asterisk/schedule_names.hpp"
#include "core/slug.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

inline void expect_own_choices_pass(const Plan& plan) {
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
        }
    }
    // A number keeps a schedule the plan makes, or the office's Standard one.
    for (const Step& step : plan.steps) {
        if (step.action != "inbound.add") continue;
        const std::string schedule = step.arguments.value("inbound_schedule", "");
        if (!schedule.empty() && schedule != "Standard") EXPECT_TRUE(schedule_names.contains(schedule)) << step.what;
    }
}

}  // namespace quolix::moving
