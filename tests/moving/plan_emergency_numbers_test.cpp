// An emergency number that is also a number inside (a doctor's extension 110) comes over beside
// the route that dials it out: the plan says so at its head, and which of the two a phone here
// reaches when it dials the number.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"
#include "freepbx_plan_fixture.hpp"
#include "plan_lookups.hpp"
#include "actions/move_plan_values.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

// What the note says when a route carries the number.
std::string reaches_route(const std::string& thing, const std::string& number, const std::string& route,
                          const std::string& trunk, const std::string& kind) {
    return "EMERGENCY CALLS: " + thing + " has the emergency number " + number + ": a phone here that dials " + number +
           " reaches route " + route + " over " + trunk + ", the emergency call, and never the " + kind +
           ", since a route matches the number more closely; a call from outside, a menu key or a group that sends a "
           "caller to " +
           number + " still reaches the " + kind + ". Give the " + kind +
           " another number so that colleagues can dial it";
}

std::vector<std::string> emergency_notes(const std::vector<std::string>& notes) {
    std::vector<std::string> found;
    for (const std::string& note : notes) {
        if (note.starts_with("EMERGENCY CALLS:")) found.push_back(note);
    }
    return found;
}

// A medical practice on FreePBX: Dr. Weber has extension 110, and the emergency route dials 110
// and 112 out over the practice's line. Both come over; the head of the plan says that a
// colleague who dials 110 calls the police.
TEST(PlanEmergencyNumbers, AFreePbxExtensionOnAnEmergencyNumberIsNamedWithTheRouteThatWins) {
    const nlohmann::json plan = read_dump_plan(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('110','Dr. Weber'),('111','Empfang');
INSERT INTO `trunks` (`trunkid`, `name`, `tech`, `outcid`, `disabled`) VALUES (1,'praxis','pjsip','','off');
INSERT INTO `pjsip` (`id`, `keyword`, `data`) VALUES (1,'sip_server','sip.example.org'),(1,'username','praxis'),
(1,'secret','Praxis-Leitung-1');
INSERT INTO `outbound_routes` (`route_id`, `name`, `outcid`, `outcid_mode`, `password`, `time_group_id`) VALUES
(1,'Notruf','','','',''),(2,'Amt','','','','');
INSERT INTO `outbound_route_trunks` (`route_id`, `trunk_id`, `seq`) VALUES (1,1,0),(2,1,0);
INSERT INTO `outbound_route_patterns` (`route_id`, `match_pattern_prefix`, `match_pattern_pass`, `match_cid`,
`prepend_digits`) VALUES (1,'','110','',''),(1,'','112','',''),(2,'','0X.','','');
INSERT INTO `outbound_route_sequence` (`route_id`, `seq`) VALUES (1,0),(2,1);
)");
    ASSERT_FALSE(plan.is_null());
    std::vector<std::string> notes = plan.at("skipped").get<std::vector<std::string>>();
    EXPECT_EQ(emergency_notes(notes),
              (std::vector<std::string>{reaches_route("extension 110, Dr. Weber,", "110", "_110", "praxis", "extension")}));
    EXPECT_EQ(notes.front(), emergency_notes(notes).front());
}

// The same on 3CX: extension 110 and a rule for 110 and 112.
TEST(PlanEmergencyNumbers, A3cxExtensionOnAnEmergencyNumberIsNamedWithTheRouteThatWins) {
    using namespace test_3cx;
    const Plan plan = read_plan(configuration(
        R"(<DN><Extension><Number>110</Number><FirstName>Dr.</FirstName><LastName>Weber</LastName><Enabled>True</Enabled>
           </Extension>
           <ExternalLine><Number>10000</Number><Gateway>Praxis</Gateway><AuthID>praxis</AuthID>
           <AuthPassword>Praxis-Leitung-1</AuthPassword></ExternalLine></DN>
           <OutboundRules><OutboundRule><Name>Notruf</Name><Priority>1</Priority><Prefix>110,112</Prefix>
           <OutboundRoutes><OutboundRoute><Gateway>Praxis</Gateway><StripDigits>0</StripDigits></OutboundRoute>
           </OutboundRoutes></OutboundRule></OutboundRules>)",
        "<Gateways><VoipProvider><Name>Praxis</Name><Host>sip.example.org</Host></VoipProvider></Gateways>"));
    EXPECT_EQ(emergency_notes(plan.skipped),
              (std::vector<std::string>{reaches_route("extension 110, Dr. Weber,", "110", "_110", "praxis", "extension")}))
        << ::testing::PrintToString(plan.skipped);
}

// Which of the two a phone reaches, judged from what stays of the plan and what the office has:
// the office's routes come first, a route over a trunk that does not come over carries nothing,
// and where the plan brings neither the thing nor the route there is nothing to say.
TEST(PlanEmergencyNumbers, TheNoteNamesWhatAPhoneHereReaches) {
    const auto with = [](bool extension, const std::vector<std::string>& patterns, const std::string& trunk) {
        Plan plan;
        plan.dials_out = true;
        add_step(plan, "trunk praxis", "trunk.add",
                 {{"trunk_name", "praxis"}, {"trunk_host", "sip.example.org"}, {"trunk_user", "praxis"},
                  {"trunk_secret", "Praxis-Leitung-1"}});
        if (extension) {
            add_step(plan, "extension 110", "endpoint.add", {{"extension", "110"}, {"display_name", "Dr. Weber"}});
        }
        for (const std::string& pattern : patterns) {
            add_step(plan, "route " + pattern, "outbound.add", {{"route_pattern", pattern}, {"route_trunk", trunk}});
        }
        return plan;
    };
    const OfficeAsItIs office_with_route{.trunks = {"office-line"},
                                         .routes = {{.pattern = "_11[02]", .position = 1, .trunk = "office-line"}}};
    const OfficeAsItIs office_with_extension{.numbers = {{"110", "an extension"}}, .trunks = {"office-line"}};
    OfficeAsItIs office_with_both = office_with_extension;
    office_with_both.routes = office_with_route.routes;

    struct Case {
        std::string name;
        Plan plan;
        OfficeAsItIs office;
        std::vector<std::string> notes;
    } cases[] = {
        {"the plan's route", with(true, {"_11[02]"}, "praxis"), {},
         {reaches_route("extension 110, Dr. Weber,", "110", "_11[02]", "praxis", "extension")}},
        {"no route carries it", with(true, {"_112"}, "praxis"), {},
         {"EMERGENCY CALLS: extension 110, Dr. Weber, has the emergency number 110, and no route carries 110: a phone "
          "here that dials 110 reaches the extension, not the emergency call"}},
        {"a route over a trunk that does not come over", with(true, {"_110", "_112"}, "elsewhere"), office_with_route,
         {reaches_route("extension 110, Dr. Weber,", "110", "_11[02]", "office-line", "extension")}},
        {"the office's route comes first", with(true, {"_110"}, "praxis"), office_with_route,
         {reaches_route("extension 110, Dr. Weber,", "110", "_11[02]", "office-line", "extension")}},
        {"the office's extension and the plan's route", with(false, {"_110"}, "praxis"), office_with_extension,
         {reaches_route("this office's extension 110", "110", "_110", "praxis", "extension")}},
        {"the office's own extension and route", with(false, {}, "praxis"), office_with_both, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        fit_plan_values(c.plan, c.office);
        std::vector<std::string> notes = emergency_notes(c.plan.skipped);
        // The note on the emergency numbers no route carries is the plan's own, judged elsewhere.
        std::erase_if(notes, [](const std::string& note) { return note.find("no route out of this plan") != std::string::npos; });
        EXPECT_EQ(notes, c.notes) << ::testing::PrintToString(c.plan.skipped);
    }
}

}  // namespace
}  // namespace quolix::moving
