// Moves whose old box kept a rule that is easy to read by half: a number written for people, an
// extension on an emergency number, a time entry of several parts, a route over a trunk the office
// has already. Each is carried over through the plugin door and judged by where Asterisk sends the
// call at the moment the case runs, against where the old box sent it.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "real_asterisk/door_move.hpp"
#include "real_asterisk/local_clock.hpp"
#include "real_asterisk/moved_calls.hpp"
#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"
#include "real_asterisk/provider.hpp"

namespace quolix::testing::real {
namespace {

// The routes out for 110 and 112 that a case's move brought go when the case ends, before the
// move's other routes and trunks: the door keeps an emergency number from losing its last route,
// and this shared office had none for them before the case.
struct EmergencyRoutesGo {
    Office& office;
    ~EmergencyRoutesGo() {
        office.query("DELETE FROM outbound_routes WHERE pattern IN ('_110', '_112', '_11[02]') RETURNING pattern");
        office.press("routing.apply", nlohmann::json::object());
    }
};

// A medical practice on FreePBX: Dr. Weber has extension 110, and the emergency route dials 110 and
// 112 out over the practice's line. Both come over, and the plan says at its head which of the two
// a colleague reaches who dials 110: the route, as Asterisk matches a route's pattern before the
// extensions. A call from outside to the doctor's number still rings the doctor.
TEST_F(RealAsterisk, AnExtensionOnAnEmergencyNumberIsNamedAndTheRouteIsWhatAPhoneReaches) {
    Provider praxis("praxis", "Praxis-Leitung-31");
    for (const char* name : {"110", "fbx-praxis", "4930555710"}) office.watch(name);
    office.extension("205");
    Phone& colleague = office.phone("205");

    const std::string dump = fmt::format(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('110','Dr. Weber');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('110','secret','Praxis-Weber-110');
INSERT INTO `trunks` (`trunkid`, `name`, `tech`, `outcid`, `disabled`) VALUES (1,'fbx-praxis','pjsip','','off');
INSERT INTO `pjsip` (`id`, `keyword`, `data`) VALUES {};
INSERT INTO `outbound_routes` (`route_id`, `name`, `outcid`, `outcid_mode`, `password`, `time_group_id`) VALUES
(1,'Notruf','','','','');
INSERT INTO `outbound_route_trunks` (`route_id`, `trunk_id`, `seq`) VALUES (1,1,0);
INSERT INTO `outbound_route_patterns` (`route_id`, `match_pattern_prefix`, `match_pattern_pass`, `match_cid`,
`prepend_digits`) VALUES (1,'','110','',''),(1,'','112','','');
INSERT INTO `outbound_route_sequence` (`route_id`, `seq`) VALUES (1,0);
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930555710','Dr. Weber','ext-local,110,1','');
)",
                                         freepbx_trunk_rows(1, praxis, "praxis", "Praxis-Leitung-31"));
    DoorMove move(office, "freepbx_file", dump);
    EmergencyRoutesGo routes_go{office};
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    ASSERT_FALSE(notes.empty());
    EXPECT_TRUE(notes.front().starts_with("EMERGENCY CALLS: extension 110, Dr. Weber, has the emergency number 110: a "
                                          "phone here that dials 110 reaches route _110 over fbx-praxis, the emergency "
                                          "call, and never the extension"))
        << ::testing::PrintToString(notes);
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});
    ASSERT_TRUE(praxis.wait_for("REGISTER", "sip:praxis@"));

    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone doctor(office.bundle(), office.run(), "p110", "110", "Praxis-Weber-110", office.sip_port(), rings);
    EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("110/sip:110@127.0.0.1:{}", doctor.port())));

    // A colleague who dials 110 reaches the emergency call, as the note says, and the doctor's
    // phone stays silent.
    const std::size_t doctor_mark = doctor.log_size();
    EXPECT_TRUE(goes_out(colleague, "110", praxis, "110"));
    EXPECT_EQ(doctor.log().substr(doctor_mark).find("Incoming call"), std::string::npos);
    ASSERT_TRUE(calls_ended(office));
    // A call from outside for the doctor rings the doctor.
    EXPECT_TRUE(rings_when_called(office, "4930555710", doctor));
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
}

// A group of care homes on 3CX. The night line of one home is written "+49 (611) 4470-99" on a line
// whose other numbers are written without the country code, as the provider sends them; the
// dealer's line lists no number at all, and its rule for all numbers took the calls to its own
// number. After the move a call to the night line in the line's form rings the night nurse, as
// one in the form written does, and the dealer's number rings the sales desk.
TEST_F(RealAsterisk, A3cxNumberComesInInTheFormItsLineShowsAndALinesOwnNumberComesIn) {
    Provider pflege("pflege-linie", "Pflege-Linie-31");
    Provider autohaus("autohaus-linie", "Autohaus-Linie-31");
    for (const char* name : {"321", "322", "323", "cx-pflege", "cx-autohaus", "0611447010", "0611447099",
                             "+49611447099", "0551471177"}) {
        office.watch(name);
    }
    const ThreeCxTrunk care = threecx_trunk("cx-pflege", pflege, "pflege-linie", "Pflege-Linie-31");
    const ThreeCxTrunk dealer = threecx_trunk("cx-autohaus", autohaus, "autohaus-linie", "Autohaus-Linie-31");
    const auto to = [](const std::string& extension) {
        return fmt::format(R"(<Hours HoursType="AllHours"/><ForwardDestinations><OfficeHoursDestination><To>Extension)"
                           R"(</To><Internal DN="{}"/></OfficeHoursDestination></ForwardDestinations>)",
                           extension);
    };
    std::string care_line = care.line;
    care_line.replace(care_line.find("</ExternalLine>"), std::string("</ExternalLine>").size(),
                      "<Number>10000</Number><DIDNumbers>0611447010, 0611447020, +49 (611) 4470-99</DIDNumbers>"
                      "<RoutingRules><ExternalLineRule><Conditions><Condition Type=\"BasedOnDID\"/></Conditions><Data>"
                      "+49 (611) 4470-99</Data>" +
                          to("322") +
                          "</ExternalLineRule><ExternalLineRule><Conditions><Condition Type=\"ForwardAll\"/>"
                          "</Conditions>" +
                          to("321") + "</ExternalLineRule></RoutingRules></ExternalLine>");
    std::string dealer_line = dealer.line;
    dealer_line.replace(dealer_line.find("</ExternalLine>"), std::string("</ExternalLine>").size(),
                        "<Number>10001</Number><ExternalNumber>0551 471177</ExternalNumber><RoutingRules>"
                        "<ExternalLineRule><Conditions><Condition Type=\"ForwardAll\"/></Conditions>" +
                            to("323") + "</ExternalLineRule></RoutingRules></ExternalLine>");
    std::string extensions;
    for (const auto& [number, name] : std::vector<std::pair<std::string, std::string>>{
             {"321", "Empfang"}, {"322", "Nachtdienst"}, {"323", "Verkauf"}}) {
        extensions += fmt::format("<Extension><Number>{0}</Number><FirstName>{1}</FirstName><Enabled>True</Enabled>"
                                  "<AuthPassword>Pflege-Haus-{0}</AuthPassword></Extension>",
                                  number, name);
    }
    const std::string configuration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PhoneSystem><Gateways>" +
                                      care.gateway + dealer.gateway + "</Gateways><Tenants><Tenant><DN>" + extensions +
                                      care_line + dealer_line + "</DN></Tenant></Tenants></PhoneSystem>";
    DoorMove move(office, "threecx_file", configuration);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, "number +49 (611) 4470-99 on line 10000 is written with + and the country code, the line's "
                             "other numbers without the country code (0611447010, 0611447020); the file does not say "
                             "in which form the provider sends it, so it comes over in both, 0611447099 and "
                             "+49611447099, each ringing 322"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "line 10001: its own number 0551 471177 is not in its list of numbers (none)"))
        << ::testing::PrintToString(notes);
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone night(office.bundle(), office.run(), "p322", "322", "Pflege-Haus-322", office.sip_port(), rings);
    Phone sales(office.bundle(), office.run(), "p323", "323", "Pflege-Haus-323", office.sip_port(), rings);
    for (const Phone* phone : {&night, &sales}) {
        EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("{0}/sip:{0}@127.0.0.1:{1}", phone->extension(),
                                                                  phone->port())));
    }
    EXPECT_TRUE(rings_when_called(office, "0611447099", night));
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    EXPECT_TRUE(rings_when_called(office, "+49611447099", night));
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    EXPECT_TRUE(rings_when_called(office, "0551471177", sales));
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
}

// What the office made for the case goes when the case ends, after the move's routes and trunks.
struct OfficeTrunkGoes {
    Office& office;
    std::string name;
    ~OfficeTrunkGoes() { office.press("trunk.remove", {{"key", name}, {"confirm", "yes"}}); }
};

// An office has a trunk called cx-amt of its own. A 3CX office moves in whose emergency rule goes
// out over its own cx-amt line, else over its reserve line: the plan leaves its cx-amt behind, the
// office's keeps the name, and the rule goes out over the reserve line, so 112 reaches the
// reserve provider after the move as it would in a fresh office.
TEST_F(RealAsterisk, AMovedRouteWhoseFirstTrunkStaysBehindGoesOutOverTheNext) {
    Provider office_line("amt-linie", "Amt-Linie-31");
    Provider amt("umzug-amt", "Umzug-Amt-31");
    Provider reserve("umzug-reserve", "Umzug-Reserve-31");
    for (const char* name : {"cx-amt", "cx-reserve"}) office.watch(name);
    office.extension("206");
    Phone& phone = office.phone("206");
    OfficeTrunkGoes office_trunk_goes{office, "cx-amt"};
    ASSERT_TRUE(made("trunk.add", {{"trunk_name", "cx-amt"},
                                   {"trunk_host", fmt::format("127.0.0.1:{}", office_line.port())},
                                   {"trunk_user", "amt-linie"},
                                   {"trunk_secret", "Amt-Linie-31"}}));
    ASSERT_TRUE(office_line.wait_for("REGISTER", "sip:amt-linie@"));

    const ThreeCxTrunk first = threecx_trunk("cx-amt", amt, "umzug-amt", "Umzug-Amt-31");
    const ThreeCxTrunk second = threecx_trunk("cx-reserve", reserve, "umzug-reserve", "Umzug-Reserve-31");
    const std::string routes =
        "<OutboundRoute><Gateway>cx-amt</Gateway><StripDigits>0</StripDigits></OutboundRoute>"
        "<OutboundRoute><Gateway>cx-reserve</Gateway><StripDigits>0</StripDigits></OutboundRoute>";
    const std::string configuration =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PhoneSystem><Gateways>" + first.gateway + second.gateway +
        "</Gateways><Tenants><Tenant><DN>" + first.line + second.line +
        "</DN><OutboundRules><OutboundRule><Name>Notruf</Name><Priority>1</Priority><Prefix>112</Prefix>"
        "<OutboundRoutes>" +
        routes + "</OutboundRoutes></OutboundRule></OutboundRules></Tenant></Tenants></PhoneSystem>";
    DoorMove move(office, "threecx_file", configuration);
    EmergencyRoutesGo routes_go{office};
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, ": its first trunk cx-amt stays behind, so here the route goes out over cx-reserve, the "
                             "trunk the old box tried after it"))
        << ::testing::PrintToString(notes);
    for (const std::string& note : notes) EXPECT_EQ(note.find("carries 112"), std::string::npos) << note;
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});
    ASSERT_TRUE(reserve.wait_for("REGISTER", "sip:umzug-reserve@"));

    EXPECT_TRUE(goes_out(phone, "112", reserve, "112"));
    EXPECT_EQ(invites_for(office_line, "112"), 0u);
    EXPECT_EQ(invites_for(amt, "112"), 0u);
    ASSERT_TRUE(calls_ended(office));
}

// Days off a case's move may have made go when the case ends, whatever their names: a day off
// closes every number, those of later cases too.
struct DaysOffOfGo {
    Office& office;
    std::string name;
    ~DaysOffOfGo() {
        office.query(fmt::format("DELETE FROM holidays WHERE name LIKE '{}%' RETURNING name", name));
        office.press("routing.apply", nlohmann::json::object());
    }
};

constexpr const char* weekday_names[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr const char* month_names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                       "jul", "aug", "sep", "oct", "nov", "dec"};

// A library on FreePBX opens a few hours on one weekday of the first week of each month only, and
// takes its staff on an outing on one weekday among a week of dates. Both entries are written
// around the moment the case runs: today is such a weekday of such a week, so the old box is open
// now, and the outing's weekday is tomorrow's, so today is no day off. After the move the number
// rings the desk now, as on the old box, where before the hours were called a day off and left
// behind (the closed path rang) and the outing closed every number on each day of its week.
TEST_F(RealAsterisk, AFreePbxEntryIsReadByItsWholeGrammarAtTheMomentItRuns) {
    const std::optional<LocalMoment> moment = roomy_moment(10);
    ASSERT_TRUE(moment) << "no moment with room to call in";
    const int now = moment->minute_of_day;
    const int first_day = std::max(1, moment->day - 3);
    const std::string days = fmt::format("{}-{}", first_day, std::min(31, first_day + 6));
    const std::string opening =
        fmt::format("{}-{}|{}|{}|*", hhmm(now - 8), hhmm(now + 8), weekday_names[moment->weekday], days);
    const std::string outing =
        fmt::format("*|{}|{}|{}", weekday_names[(moment->weekday + 1) % 7], days, month_names[moment->month - 1]);
    for (const char* name : {"331", "332", "4930555331"}) office.watch(name);
    DaysOffOfGo outing_goes{office, "Ausflug"};

    const std::string dump = fmt::format(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('331','Ausleihe'),('332','Magazin');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('331','secret','Bibliothek-331'),('332','secret','Bibliothek-332');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (21,'Ausflug'),(22,'Samstagsdienst');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (21,'{}'),(22,'{}');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(21,'Ausflug',21,'app-blackhole,hangup,1','timeconditions,22,1'),
(22,'Samstagsdienst',22,'ext-local,331,1','ext-local,332,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930555331','Bibliothek','timeconditions,21,1','');
)",
                                         outing, opening);
    DoorMove move(office, "freepbx_file", dump);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, fmt::format("the day off {} falls only on {} among its dates, so its date moves from year "
                                         "to year",
                                         outing, weekday_names[(moment->weekday + 1) % 7])))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, fmt::format("schedule Samstagsdienst was open {}-{} on {} only on days {} of each month",
                                         hhmm(now - 8), hhmm(now + 8), weekday_names[moment->weekday], days)))
        << ::testing::PrintToString(notes);
    for (const std::string& note : notes) EXPECT_EQ(note.find("covers part of a day"), std::string::npos) << note;
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});
    EXPECT_TRUE(stored("SELECT count(*) FROM holidays WHERE name LIKE 'Ausflug%'", "0"));

    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone desk(office.bundle(), office.run(), "p331", "331", "Bibliothek-331", office.sip_port(), rings);
    Phone stacks(office.bundle(), office.run(), "p332", "332", "Bibliothek-332", office.sip_port(), rings);
    for (const Phone* phone : {&desk, &stacks}) {
        EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("{0}/sip:{0}@127.0.0.1:{1}", phone->extension(),
                                                                  phone->port())));
    }
    const std::size_t stacks_mark = stacks.log_size();
    EXPECT_TRUE(rings_when_called(office, "4930555331", desk));
    EXPECT_EQ(stacks.log().substr(stacks_mark).find("Incoming call"), std::string::npos);
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
}

}  // namespace
}  // namespace quolix::testing::real
