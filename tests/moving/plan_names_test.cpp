// The names a plan chooses fit what their steps meet: a schedule's name and a trunk's name within
// their lengths and free of each other and of the office's.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"
#include "freepbx_plan_fixture.hpp"
#include "moving/plan.hpp"
#include "moving/plan_names.hpp"

namespace quolix::moving {
namespace {

using namespace test_3cx;

const std::string berlin = "Telekom DeutschlandLAN SIP-Trunk Berlin";

std::string plan_destination(const std::string& element, const std::string& type, const std::string& number) {
    return "<" + element + "><To>" + type + "</To><Internal DN=\"" + number + "\"/></" + element + ">";
}

// A rule that rings `office` in the office hours and `outside` outside them.
std::string plan_rule(const std::string& kind, const std::string& data, const std::string& office, const std::string& outside) {
    return "<ExternalLineRule><Conditions><Condition Type=\"" + kind + "\"/></Conditions><Data>" + data +
           R"(</Data><Hours HoursType="OfficeHours"/><ForwardDestinations>)" +
           plan_destination("OfficeHoursDestination", "Extension", office) +
           "<AlterDestinationDuringOutOfOfficeHours>True</AlterDestinationDuringOutOfOfficeHours>" +
           plan_destination("OutOfOfficeHoursDestination", "Extension", outside) + "</ForwardDestinations></ExternalLineRule>";
}

// A law firm's line named after the provider's product: the on-call number rings 210 and after
// hours 211, the rest of the line 200 and after hours 201.
std::string law_firm() {
    std::string extensions;
    for (const char* number : {"200", "201", "210", "211"}) {
        extensions += std::string("<Extension><Number>") + number + "</Number><Enabled>True</Enabled></Extension>";
    }
    return configuration(
        R"(<Groups><Group><Name>__DEFAULT__</Name><Hours><PeriodsOfDay DayOfWeek="Monday">
           <PeriodOfDay begin="08:00" end="17:00"/></PeriodsOfDay></Hours></Group></Groups><DN>)" +
            extensions + "<ExternalLine><Number>10000</Number><Gateway>" + berlin +
            "</Gateway><AuthID>u</AuthID><AuthPassword>p</AuthPassword><DIDNumbers>03084711000,03084711099"
            "</DIDNumbers><RoutingRules>" +
            plan_rule("ForwardAll", "", "200", "201") + plan_rule("BasedOnDID", "03084711099", "210", "211") +
            "</RoutingRules></ExternalLine></DN>",
        "<Gateways><VoipProvider><Name>" + berlin + "</Name><Host>sip.example.org</Host></VoipProvider></Gateways>");
}

std::vector<std::string> arguments_of(const Plan& plan, const std::string& action, const std::string& argument) {
    std::vector<std::string> values;
    for (const Step& step : plan.steps) {
        if (step.action == action) values.push_back(step.arguments.value(argument, ""));
    }
    return values;
}

TEST(PlanNames, ALinesSchedulesNamedAfterALongTrunkFitAndStayApart) {
    const Plan plan = read_plan(law_firm());
    // The number of a later schedule stays whole; the first is the trunk's name, cut.
    EXPECT_EQ(arguments_of(plan, "schedule.add", "schedule_name"),
              (std::vector<std::string>{"Telekom DeutschlandLAN SIP-Tru", "Telekom Deutschlan 03084711000"}));
    EXPECT_EQ(arguments_of(plan, "inbound.add", "inbound_schedule"),
              (std::vector<std::string>{"Telekom DeutschlandLAN SIP-Tru", "Telekom Deutschlan 03084711000"}));
    EXPECT_EQ(arguments_of(plan, "inbound.add", "inbound_did"), (std::vector<std::string>{"03084711099", "03084711000"}));
    for (const Step& step : plan.steps) {
        if (step.action == "inbound.add") EXPECT_TRUE(step.what.ends_with(", keeping " + step.arguments.value("inbound_schedule", "")));
    }
    EXPECT_NE(std::find(plan.skipped.begin(), plan.skipped.end(),
                        "schedule " + berlin +
                            " is called Telekom DeutschlandLAN SIP-Tru here: a schedule's name holds at most 30 characters"),
              plan.skipped.end());
    // The later schedule's name is cut as it is made, and says so too.
    EXPECT_NE(std::find(plan.skipped.begin(), plan.skipped.end(),
                        "schedule " + berlin +
                            " 03084711000 is called Telekom Deutschlan 03084711000 here: a schedule's name holds at most "
                            "30 characters, and the number that tells it apart stays whole"),
              plan.skipped.end());
    EXPECT_EQ(arguments_of(plan, "trunk.add", "trunk_name"), (std::vector<std::string>{"telekom-deutschlandlan-sip-trunk-berlin"}));
}

// Moved into an office, the plan's schedules pass over the office's names as well; the
// any-hour schedule too, and the numbers keeping it follow.
TEST(PlanNames, SchedulesTakeNamesTheOfficeAndThePlanHaveFree) {
    Plan plan;
    const std::string any_hour = any_hour_schedule(plan);
    auto add_schedule = [&](const std::string& name) {
        add_step(plan, "schedule " + name + ": 08:00 to 17:00", "schedule.add",
                 {{"schedule_name", name}, {"hours_from", "08:00"}, {"hours_to", "17:00"}, {"hours_days", "mon-fri"}});
        add_step(plan, "number 1 rings 200, keeping " + name, "inbound.add", {{"inbound_schedule", name}});
    };
    struct Case {
        std::string name;
        std::string here;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"Nacht", "Nacht", ""},
        {"nacht", "nacht 2", "two schedules may not share a name, and the office or the plan has that one already"},
        {"Standard", "Standard 2", "two schedules may not share a name, and the office or the plan has that one already"},
        {"Rufbereitschaft\tWochenende", "Rufbereitschaft Wochenende", "a schedule's name holds no control characters"},
        {"Bereitschaftsdienst am Wochenende und an Feiertagen", "Bereitschaftsdienst am Wochene",
         "a schedule's name holds at most 30 characters"},
        {"Bereitschaftsdienst am Wochenende", "Bereitschaftsdienst am Woche 2",
         "a schedule's name holds at most 30 characters; two schedules may not share a name, and the office or the plan "
         "has that one already"},
        {"Öffnungszeiten für die Ärztinnen", "Öffnungszeiten für die Ärztinn", "a schedule's name holds at most 30 characters"},
        {"---", "Schedule", "a schedule's name needs a letter or a digit"},
    };
    for (const Case& c : cases) add_schedule(c.name);
    fit_plan_names(plan, {"Standard", "At any hour"});

    const std::vector<std::string> names = arguments_of(plan, "schedule.add", "schedule_name");
    const std::vector<std::string> kept = arguments_of(plan, "inbound.add", "inbound_schedule");
    ASSERT_EQ(names.size(), cases.size() + 1);
    EXPECT_EQ(names[0], "At any hour 2");
    EXPECT_EQ(plan.any_hour_schedule, "At any hour 2");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(names[i + 1], cases[i].here);
        EXPECT_EQ(kept[i], cases[i].here);
        EXPECT_EQ(plan.steps[2 * i + 1].what, "schedule " + cases[i].here + ": 08:00 to 17:00");
        const std::string note = "schedule " + cases[i].name + " is called " + cases[i].here + " here: " + cases[i].why;
        EXPECT_EQ(std::count(plan.skipped.begin(), plan.skipped.end(), note), cases[i].why.empty() ? 0 : 1) << note;
    }
    expect_own_choices_pass(plan);

    // Fitting again against the same office changes nothing more.
    const Plan fitted = plan;
    fit_plan_names(plan, {"Standard", "At any hour"});
    EXPECT_EQ(plan, fitted);
}

// A FreePBX trunk whose name makes a slug longer than a trunk's name holds is cut, and the
// routes out over it follow.
TEST(PlanNames, ATrunkNameIsCutToWhatATrunkHolds) {
    const nlohmann::json plan = read_dump_plan(R"(
INSERT INTO `trunks` (`trunkid`, `name`, `tech`, `outcid`, `disabled`) VALUES
(1,'Deutsche Telekom Company Flex Anschluss Hauptsitz','pjsip','','off'),
(2,'Deutsche Telekom Company Flex Anschluss Hauptsitz Reserve','pjsip','','off');
INSERT INTO `pjsip` (`id`, `keyword`, `data`) VALUES ('1','sip_server','sip.example.org'),('1','username','u'),
('1','secret','p'),('2','sip_server','sip.example.org'),('2','username','u'),('2','secret','p');
INSERT INTO `outbound_routes` (`route_id`, `name`, `outcid`, `outcid_mode`, `password`, `time_group_id`) VALUES
(1,'Deutschland','','','','');
INSERT INTO `outbound_route_trunks` (`route_id`, `trunk_id`, `seq`) VALUES (1,1,0),(1,2,1);
INSERT INTO `outbound_route_patterns` (`route_id`, `match_pattern_prefix`, `match_pattern_pass`, `match_cid`,
`prepend_digits`) VALUES (1,'','0X.','','');
)");
    ASSERT_TRUE(plan.is_object());
    std::vector<std::string> trunks;
    std::string route_trunk;
    std::string fallback;
    for (const auto& step : plan["steps"]) {
        if (step["action"] == "trunk.add") trunks.push_back(step["arguments"]["trunk_name"]);
        if (step["action"] == "outbound.add") {
            route_trunk = step["arguments"].value("route_trunk", "");
            fallback = step["arguments"].value("route_fallback_1", "");
        }
    }
    EXPECT_EQ(trunks, (std::vector<std::string>{"deutsche-telekom-company-flex-anschluss", "deutsche-telekom-company-flex-anschlus-2"}));
    EXPECT_EQ(route_trunk, trunks.at(0));
    EXPECT_EQ(fallback, trunks.at(1));
}

}  // namespace
}  // namespace quolix::moving
