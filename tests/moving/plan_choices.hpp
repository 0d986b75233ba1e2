#pragma once
// What every plan read in these tests must hold: the names the plan chooses itself pass the
// checks that their steps meet when the plan is carried over. The readers' test helpers run it
// over every configuration and dump they read, so each fixture checks it.

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "actions/checks_sip.hpp"
#include "actions/checks_stored.hpp"
#include "actions/numbered.hpp"
#include "asterisk/schedule_names.hpp"
#include "asterisk/unanswered.hpp"
#include "core/slug.hpp"
#include "moving/plan.hpp"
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

}  // namespace quolix::moving
