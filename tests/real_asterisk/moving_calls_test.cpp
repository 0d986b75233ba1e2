// Moves carried over through the plugin door into the running Asterisk, each from a small dump or
// configuration of its own, judged by where Asterisk sends the calls afterwards.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "asterisk/wav_bytes.hpp"
#include "real_asterisk/door_move.hpp"
#include "real_asterisk/local_clock.hpp"
#include "real_asterisk/moved_calls.hpp"
#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"
#include "real_asterisk/provider.hpp"

namespace quolix::testing::real {
namespace {


// FreePBX tries its routes out in their order (seq): "Mobil" stands behind "Deutschland", whose
// pattern covers every mobile number, so the old box never sent a call over it. Here Asterisk
// takes the closest matching pattern within a context, so the order has to hold in the dial plan.
// "Ausland" puts a plus alone in front of what is left after 000.
TEST_F(RealAsterisk, AFreePbxMoveKeepsTheOrderOfItsRoutesOut) {
    Provider haupt("hotel-haupt", "Haupt-Leitung-17");
    Provider reserve("hotel-reserve", "Reserve-Leitung-17");
    office.watch("fbx-haupt");
    office.watch("fbx-reserve");
    office.extension("205");
    Phone& phone = office.phone("205");

    const std::string dump = fmt::format(R"(
INSERT INTO `trunks` (`trunkid`, `name`, `tech`, `outcid`, `disabled`) VALUES (1,'fbx-haupt','pjsip','','off'),
(2,'fbx-reserve','pjsip','','off');
INSERT INTO `pjsip` (`id`, `keyword`, `data`) VALUES {},{};
INSERT INTO `outbound_routes` (`route_id`, `name`, `outcid`, `outcid_mode`, `password`, `time_group_id`) VALUES
(1,'Deutschland','','','',''),(2,'Mobil','','','4711',''),(3,'Ausland','','','','');
INSERT INTO `outbound_route_trunks` (`route_id`, `trunk_id`, `seq`) VALUES (1,1,0),(2,2,0),(3,1,0);
INSERT INTO `outbound_route_patterns` (`route_id`, `match_pattern_prefix`, `match_pattern_pass`, `match_cid`,
`prepend_digits`) VALUES (1,'','00[1-9]X.','',''),(2,'','001[5-7]X.','',''),(3,'000','X.','','+');
INSERT INTO `outbound_route_sequence` (`route_id`, `seq`) VALUES (1,4),(3,5),(2,6);
)",
                                         freepbx_trunk_rows(1, haupt, "hotel-haupt", "Haupt-Leitung-17"),
                                         freepbx_trunk_rows(2, reserve, "hotel-reserve", "Reserve-Leitung-17"));
    DoorMove move(office, "freepbx_file", dump);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    EXPECT_TRUE(holds(move.notes(), "outbound route Mobil asked for a PIN")) << ::testing::PrintToString(move.notes());
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    // A mobile number goes out over Deutschland, which comes first, not over the closer Mobil.
    EXPECT_TRUE(goes_out(phone, "0015112345", haupt, "0015112345"));
    EXPECT_EQ(invites_for(reserve, "0015112345"), 0u);
    EXPECT_TRUE(goes_out(phone, "0030123456", haupt, "0030123456"));
    // 000 comes off and a plus goes in front.
    EXPECT_TRUE(goes_out(phone, "00049301234", haupt, "+49301234"));
}

// A freight forwarder's route out names a switched-off trunk first, which the old box passed over:
// the route comes over over the trunk behind it, so its numbers go out after the move and no step
// is refused. (Its emergency routes are judged by the plan's own tests: a route for 112 is one
// this shared office could not give up again.)
TEST_F(RealAsterisk, AFreePbxRouteWhoseFirstTrunkIsSwitchedOffGoesOutOverTheNext) {
    Provider spedition("spedition", "Spedition-Leitung-23");
    office.watch("fbx-spedition");
    office.extension("206");
    Phone& phone = office.phone("206");

    const std::string dump = fmt::format(R"(
INSERT INTO `trunks` (`trunkid`, `name`, `tech`, `outcid`, `disabled`) VALUES (1,'fbx-alt','pjsip','','on'),
(2,'fbx-spedition','pjsip','','off');
INSERT INTO `pjsip` (`id`, `keyword`, `data`) VALUES ('1','sip_server','127.0.0.1'),('1','username','alt'),
('1','secret','Alt-Leitung-99'),{};
INSERT INTO `outbound_routes` (`route_id`, `name`, `outcid`, `outcid_mode`, `password`, `time_group_id`) VALUES
(1,'Goettingen','','','','');
INSERT INTO `outbound_route_trunks` (`route_id`, `trunk_id`, `seq`) VALUES (1,1,0),(1,2,1);
INSERT INTO `outbound_route_patterns` (`route_id`, `match_pattern_prefix`, `match_pattern_pass`, `match_cid`,
`prepend_digits`) VALUES (1,'','0551X.','','');
INSERT INTO `outbound_route_sequence` (`route_id`, `seq`) VALUES (1,0);
)",
                                         freepbx_trunk_rows(2, spedition, "spedition", "Spedition-Leitung-23"));
    DoorMove move(office, "freepbx_file", dump);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    EXPECT_TRUE(holds(move.notes(), "outbound route Goettingen went out first over fbx-alt, which was switched off"))
        << ::testing::PrintToString(move.notes());
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    EXPECT_TRUE(goes_out(phone, "0551471177", spedition, "0551471177"));
}


// 3CX tries its rules by priority: the rule for 09071 (priority 8) stands behind the one for 09
// (priority 6), and a rule without a gateway (priority 1) turned 0900 numbers away. Here no route
// turns a number away, so the plan says at the top which numbers now go out, and over which route,
// and that is where they go.
TEST_F(RealAsterisk, A3cxMoveKeepsItsRuleOrderAndNamesTheNumbersItBlocked) {
    Provider sued("autohaus-sued", "Sued-Leitung-17");
    Provider nord("autohaus-nord", "Nord-Leitung-17");
    office.watch("cx-sued");
    office.watch("cx-nord");
    office.extension("205");
    Phone& phone = office.phone("205");

    const ThreeCxTrunk first = threecx_trunk("cx-sued", sued, "autohaus-sued", "Sued-Leitung-17");
    const ThreeCxTrunk second = threecx_trunk("cx-nord", nord, "autohaus-nord", "Nord-Leitung-17");
    const std::string configuration =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PhoneSystem><Gateways>" + first.gateway + second.gateway +
        "</Gateways><Tenants><Tenant><DN>" + first.line + second.line + "</DN><OutboundRules>" +
        threecx_rule("Tuebingen", 8, "09071", "cx-nord") + threecx_rule("Sperre", 1, "0900,0137,0180", "") +
        threecx_rule("Ortsnetz", 6, "09", "cx-sued") + "</OutboundRules></Tenant></Tenants></PhoneSystem>";
    DoorMove move(office, "threecx_file", configuration);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    // No rule of this office dialled 112, which the loudest note says first; the blocked numbers
    // come right after it.
    const std::vector<std::string> notes = move.notes();
    ASSERT_GE(notes.size(), 2u);
    EXPECT_TRUE(notes.front().starts_with("EMERGENCY CALLS: no route out of this plan carries 110 or 112"))
        << notes.front();
    EXPECT_EQ(notes[1],
              "BLOCKED NUMBERS: outbound rule Sperre kept numbers beginning with 0900, 0137, 0180 from going out; a "
              "route here cannot turn a number away, so after the move they will be dialled out over _09X.: narrow or "
              "switch off those routes, or have the provider bar the numbers, before the old system is switched off");
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    // A number of the later rule goes out over the earlier one, as it did on the old system.
    EXPECT_TRUE(goes_out(phone, "0907112345", sued, "0907112345"));
    EXPECT_EQ(invites_for(nord, "0907112345"), 0u);
    // The blocked number goes out, over the route the note names.
    EXPECT_TRUE(goes_out(phone, "0900123456", sued, "0900123456"));
}



// A hotel on FreePBX. The main number passes the hotel's holidays, then the reception's hours,
// which go on to the night porter whose hours run over midnight and cover the rest of the day.
// The restaurant's number passes the kitchen's rest days, today among them. The hours are set
// around the moment the case runs so that it is night now.
TEST_F(RealAsterisk, AFreePbxHotelsNightPorterAndTheKitchensRestDays) {
    const std::optional<LocalMoment> moment = roomy_moment(5);
    ASSERT_TRUE(moment) << "no moment with room to call in";
    const int now = moment->minute_of_day;
    // The reception's hours lie two hours away from now, on the same day; the porter has the rest.
    const int opens = now <= 20 * 60 ? now + 60 : now - 180;
    const std::string reception = fmt::format("{}-{}|*|*|*", hhmm(opens), hhmm(opens + 60));
    const std::string porter = fmt::format("{}-{}|*|*|*", hhmm(opens + 60), hhmm(opens));
    static constexpr const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string today = fmt::format("*|*|{}|{}", moment->day, months[moment->month - 1]);
    const std::string holiday = moment->day == 24 && moment->month == 12 ? "*|*|26|dec" : "*|*|24|dec";
    for (const char* number : {"241", "242", "243", "4930555090", "4930555091"}) office.watch(number);

    const std::string dump = fmt::format(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('241','Rezeption'),('242','Nachtportier'),('243','Restaurant');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('241','secret','Hotel-Empfang-241'),
('242','secret','Hotel-Nacht-242'),('243','secret','Hotel-Kueche-243');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (1,'Feiertage'),(2,'Rezeption'),(3,'Nachtportier'),
(4,'Ruhetage Kueche');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (1,'{}'),(2,'{}'),(3,'{}'),(4,'{}');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(1,'Feiertage',1,'app-blackhole,hangup,1','timeconditions,2,1'),
(2,'Rezeption besetzt',2,'ext-local,241,1','timeconditions,3,1'),
(3,'Nachtportier',3,'ext-local,242,1','ext-local,241,1'),
(4,'Ruhetage',4,'app-blackhole,hangup,1','ext-local,243,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930555090','Hotel','timeconditions,1,1',''),('4930555091','Restaurant','timeconditions,4,1','');
)",
                                         holiday, reception, porter, today);
    DoorMove move(office, "freepbx_file", dump);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, "the days off in Ruhetage Kueche closed only 4930555091 on the old box; here a day off "
                             "closes every number, the main numbers too, so they were left behind"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, fmt::format("schedule Rezeption besetzt went on to Nachtportier outside its hours, whose "
                                         "hours ({}) cover the rest of the day; here 242 rings outside the hours of "
                                         "Rezeption besetzt",
                                         porter.substr(0, porter.find('|')))))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "inbound route 4930555091 Restaurant went through Ruhetage, which names days rather "
                             "than hours and is no schedule here; those days closed only some numbers and stay behind, "
                             "so the number rings on them as on an ordinary day"))
        << ::testing::PrintToString(notes);
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});
    // Only the one apply at the end makes a step live, and only its entry says so.
    const std::vector<std::string> done = move.done();
    EXPECT_TRUE(holds(done, ": Feiertage is stored as a day off; it reaches the phones when the routing is applied."))
        << ::testing::PrintToString(done);
    EXPECT_TRUE(holds(done, "the routing: The routing is live.")) << ::testing::PrintToString(done);

    // The phones ring until they are picked up, as the office's own do.
    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone front(office.bundle(), office.run(), "p241", "241", "Hotel-Empfang-241", office.sip_port(), rings);
    Phone night(office.bundle(), office.run(), "p242", "242", "Hotel-Nacht-242", office.sip_port(), rings);
    Phone kitchen(office.bundle(), office.run(), "p243", "243", "Hotel-Kueche-243", office.sip_port(), rings);
    for (const Phone* phone : {&front, &night, &kitchen}) {
        EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("{0}/sip:{0}@127.0.0.1:{1}", phone->extension(),
                                                                  phone->port())));
    }
    // At night the main number rings the porter, as it did, and the kitchen's rest day does not
    // close it.
    EXPECT_TRUE(rings_when_called(office, "4930555090", night));
    // The restaurant's rest day stayed behind, as the note says: its number rings the kitchen.
    EXPECT_TRUE(rings_when_called(office, "4930555091", kitchen));
}


// The Standard hours as the office has them, set back when a case that moved them ends.
struct StandardHoursBack {
    Office& office;
    ~StandardHoursBack() {
        office.press("hours.set", {{"hours_from", "09:00"}, {"hours_to", "17:00"}, {"hours_days", "mon-fri"}});
    }
};

// A hotel's night line on FreePBX: its one time condition runs over midnight, rings the night
// porter in the night and the caretakers' group at every other hour of every day. Here the night
// is no schedule, so outside it the number goes on ringing the group at any hour, also while the
// office's Standard hours are closed (as on a Saturday morning).
TEST_F(RealAsterisk, AFreePbxNightLineRingsItsDayTargetOutsideTheNightAtAnyHour) {
    const std::optional<LocalMoment> moment = roomy_moment(5);
    ASSERT_TRUE(moment) << "no moment with room to call in";
    const int now = moment->minute_of_day;
    // The night ends a few minutes before now and starts again a few minutes after it.
    const std::string night = fmt::format("{}-{}|*|*|*", hhmm(std::min(now + 4, 24 * 60 - 1)), hhmm(now - 4));
    // The Standard hours lie an hour away from now.
    const int opens = now < 12 * 60 ? now + 60 : now - 120;
    StandardHoursBack standard_back{office};
    ASSERT_TRUE(made("hours.set", {{"hours_from", hhmm(opens)}, {"hours_to", hhmm(opens + 60)},
                                   {"hours_days", "mon-fri"}}));
    for (const char* number : {"244", "245", "660", "4930555096"}) office.watch(number);

    const std::string dump = fmt::format(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('244','Haustechnik'),('245','Nachtportier');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('244','secret','Hotel-Technik-244'),
('245','secret','Hotel-Nacht-245');
INSERT INTO `ringgroups` (`grpnum`, `description`, `grptime`, `grplist`, `postdest`) VALUES
('660','Haustechnik','20','244','');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (7,'Nacht');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (7,'{}');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(7,'Nachtportier',7,'ext-local,245,1','ext-group,660,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930555096','Nachtlinie','timeconditions,7,1','');
)",
                                         night);
    DoorMove move(office, "freepbx_file", dump);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, "inbound route 4930555096 Nachtlinie went through Nachtportier, whose hours run over "
                             "midnight and are no schedule here; the number rings where the old box sent it outside "
                             "those hours"))
        << ::testing::PrintToString(notes);
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone caretaker(office.bundle(), office.run(), "p244", "244", "Hotel-Technik-244", office.sip_port(), rings);
    EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("244/sip:244@127.0.0.1:{}", caretaker.port())));
    EXPECT_TRUE(rings_when_called(office, "4930555096", caretaker));
}


// A school on FreePBX: the main number passes the school holidays, today among them, whose
// announcement hung up, before the office's hours, which go to the secretaries' group outside
// them; the after-school care's number is open around the clock and never passed the holidays.
// Here the holidays close the main number, which goes on to the group after the announcement,
// and the care's number rings its care on them as the old box did: the notes say so, and that is
// where the calls go.
TEST_F(RealAsterisk, AFreePbxSchoolsHolidaysLeaveTheCareRinging) {
    const std::optional<LocalMoment> moment = roomy_moment(5);
    ASSERT_TRUE(moment) << "no moment with room to call in";
    const int now = moment->minute_of_day;
    const int opens = now < 12 * 60 ? now + 60 : now - 120;
    static constexpr const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};
    // The holidays' recording has no file in the dump, so the day off plays the closed announcement.
    const std::string today = fmt::format("*|*|{}|{}", moment->day, months[moment->month - 1]);
    const std::string lessons = fmt::format("{}-{}|mon-fri|*|*", hhmm(opens), hhmm(opens + 60));
    for (const char* number : {"231", "232", "233", "661", "4930560", "4930561"}) office.watch(number);
    DayOffGoes holidays{office, "Schulferien"};

    const std::string dump = fmt::format(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('231','Rektorat'),('232','Sekretariat'),('233','Hort');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('231','secret','Schule-Rektorat-231'),
('232','secret','Schule-Sekretariat-232'),('233','secret','Schule-Hort-233');
INSERT INTO `ringgroups` (`grpnum`, `description`, `grptime`, `grplist`, `postdest`) VALUES
('661','Sekretariat','20','232','');
INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES (1,'Ferien','');
INSERT INTO `announcement` (`announcement_id`, `description`, `recording_id`, `post_dest`) VALUES
(1,'Ferien',1,'app-blackhole,hangup,1');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (11,'Schulferien'),(12,'Unterricht'),(13,'Hort');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (11,'{}'),(12,'{}'),(13,'00:00-23:59|*|*|*');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(11,'Schulferien',11,'app-announcement-1,s,1','timeconditions,12,1'),
(12,'Unterricht',12,'ext-local,231,1','ext-group,661,1'),
(13,'Hort',13,'ext-local,233,1','app-blackhole,hangup,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930560','Schule','timeconditions,11,1',''),('4930561','Hort','timeconditions,13,1','');
)",
                                         today, lessons);
    DoorMove move(office, "freepbx_file", dump);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, "inbound route 4930561 Hort went through Hort, open around the clock, with no days off in "
                             "front of it; here it keeps At any hour to 233, which is open all day every day and rings "
                             "233 on the days off as well"))
        << ::testing::PrintToString(notes);
    for (const std::string& note : notes) EXPECT_EQ(note.find("no longer rings"), std::string::npos) << note;
    EXPECT_TRUE(holds(notes, "on the days off in Schulferien the old box played its announcement and hung up; here a "
                             "day off goes on where the number goes outside its hours, after the day off's own "
                             "announcement, so on them 4930560 reaches 661"))
        << ::testing::PrintToString(notes);
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone office_phone(office.bundle(), office.run(), "p232", "232", "Schule-Sekretariat-232", office.sip_port(), rings);
    Phone care(office.bundle(), office.run(), "p233", "233", "Schule-Hort-233", office.sip_port(), rings);
    for (const Phone* phone : {&office_phone, &care}) {
        EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("{0}/sip:{0}@127.0.0.1:{1}", phone->extension(),
                                                                  phone->port())));
    }
    // Today the main number reaches the secretaries' group, as its note says.
    EXPECT_TRUE(rings_when_called(office, "4930560", office_phone));
    // The care's number rings the care today, as it did on the old box.
    EXPECT_TRUE(rings_when_called(office, "4930561", care));
}


// A car dealer on 3CX: the main number rings the front desk at any hour, and the rental
// department across town had a day off of its own today and hours of its own. On 3CX those
// closed only the department's numbers; here a day off closes every number, so the department's
// stays behind, noted with its numbers, and the main number rings today.
TEST_F(RealAsterisk, A3cxDepartmentsDayOffDoesNotCloseTheMainNumber) {
    const std::optional<LocalMoment> moment = roomy_moment(5);
    ASSERT_TRUE(moment) << "no moment with room to call in";
    Provider provider("autohaus-linie", "Linie-Autohaus-17");
    for (const char* number : {"261", "262", "4930555095", "cx-linie"}) office.watch(number);
    // New Year off for the whole house, unless that is today.
    const std::string new_year = moment->day == 1 && moment->month == 1 ? "<Day>2</Day><Month>1</Month>"
                                                                        : "<Day>1</Day><Month>1</Month>";
    const std::string configuration = fmt::format(R"(<?xml version="1.0" encoding="utf-8"?>
<PhoneSystem>
<Gateways><VoipProvider><Name>cx-linie</Name><Host>127.0.0.1</Host><ProxyPort>{}</ProxyPort></VoipProvider></Gateways>
<Tenants><Tenant><DN>
  <Extension><Number>261</Number><FirstName>Empfang</FirstName><Enabled>True</Enabled>
    <AuthPassword>Autohaus-Empfang-261</AuthPassword></Extension>
  <Extension><Number>262</Number><FirstName>Vermietung</FirstName><Enabled>True</Enabled>
    <AuthPassword>Autohaus-Miete-262</AuthPassword></Extension>
  <ExternalLine><Number>10000</Number><Gateway>cx-linie</Gateway><AuthID>autohaus-linie</AuthID>
    <AuthPassword>Linie-Autohaus-17</AuthPassword><DIDNumbers>4930555095</DIDNumbers><RoutingRules>
    <ExternalLineRule><Conditions><Condition Type="ForwardAll"/></Conditions><Hours HoursType="AllHours"/>
      <ForwardDestinations><OfficeHoursDestination><To>Extension</To><Internal DN="261"/></OfficeHoursDestination>
      </ForwardDestinations></ExternalLineRule>
  </RoutingRules></ExternalLine>
</DN>
<Groups>
<Group><Name>__DEFAULT__</Name><OfficeHolidays><OfficeHoliday><Name>Neujahr</Name>{}<IsRecurrent>True</IsRecurrent>
  </OfficeHoliday></OfficeHolidays></Group>
<Group><Name>Vermietung Sued</Name><Members><Member DN="262"/></Members>
  <Hours><PeriodsOfDay DayOfWeek="Monday"><PeriodOfDay begin="10:00" end="14:00"/></PeriodsOfDay></Hours>
  <OfficeHolidays><OfficeHoliday><Name>Stadtfest</Name><Day>{}</Day><Month>{}</Month><IsRecurrent>True</IsRecurrent>
  </OfficeHoliday></OfficeHolidays></Group>
</Groups>
</Tenant></Tenants></PhoneSystem>)",
                                                  provider.port(), new_year, moment->day, moment->month);
    DoorMove move(office, "threecx_file", configuration);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, "the day off Stadtfest was the department Vermietung Sued's and closed only its number "
                             "262; here a day off closes every number, the main numbers too, so it was left behind and "
                             "its number 262 rings on it as on any other day"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "the department Vermietung Sued kept office hours of its own, which were not carried "
                             "over: its number 262 keeps the hours of the number a call comes in on"))
        << ::testing::PrintToString(notes);
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone desk(office.bundle(), office.run(), "p261", "261", "Autohaus-Empfang-261", office.sip_port(), rings);
    EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("261/sip:261@127.0.0.1:{}", desk.port())));
    EXPECT_TRUE(rings_when_called(office, "4930555095", desk));
}


// A dental practice on 3CX: today is a day off for the whole practice, the main number keeps the
// office hours (open now) and rings the second site outside them, and the on-call number rings
// the on-call group at any hour ("AllHours"), as it did on the days off too. Here it keeps a
// schedule open all day whose closed target, which a day off reaches, is the on-call group:
// called today, the on-call phone rings, and the main number the second site.
TEST_F(RealAsterisk, A3cxDentalOnCallNumberRingsOnADayOff) {
    const std::optional<LocalMoment> moment = roomy_moment(5);
    ASSERT_TRUE(moment) << "no moment with room to call in";
    Provider provider("zahnarzt-linie", "Linie-Zahnarzt-17");
    for (const char* number : {"273", "274", "275", "673", "4930666001", "4930666002", "cx-zahnarzt"}) {
        office.watch(number);
    }
    DayOffGoes today{office, "Praxisurlaub"};
    std::string hours;
    for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}) {
        hours += fmt::format(R"(<PeriodsOfDay DayOfWeek="{}"><PeriodOfDay begin="{}" end="{}"/></PeriodsOfDay>)", day,
                             hhmm(std::max(0, moment->minute_of_day - 60)),
                             hhmm(std::min(23 * 60 + 59, moment->minute_of_day + 60)));
    }
    const std::string configuration = fmt::format(R"(<?xml version="1.0" encoding="utf-8"?>
<PhoneSystem>
<Gateways><VoipProvider><Name>cx-zahnarzt</Name><Host>127.0.0.1</Host><ProxyPort>{}</ProxyPort></VoipProvider></Gateways>
<Tenants><Tenant><DN>
  <Extension><Number>273</Number><FirstName>Empfang</FirstName><Enabled>True</Enabled>
    <AuthPassword>Zahnarzt-Empfang-273</AuthPassword></Extension>
  <Extension><Number>274</Number><FirstName>Notdienst</FirstName><Enabled>True</Enabled>
    <AuthPassword>Zahnarzt-Notdienst-274</AuthPassword></Extension>
  <Extension><Number>275</Number><FirstName>Zweitpraxis</FirstName><Enabled>True</Enabled>
    <AuthPassword>Zahnarzt-Zweitpraxis-275</AuthPassword></Extension>
  <RingGroup><Number>673</Number><Name>Notdienst</Name><RingStrategy>RingAll</RingStrategy>
    <Members><Member DN="274"/></Members></RingGroup>
  <ExternalLine><Number>10000</Number><Gateway>cx-zahnarzt</Gateway><AuthID>zahnarzt-linie</AuthID>
    <AuthPassword>Linie-Zahnarzt-17</AuthPassword><DIDNumbers>4930666001,4930666002</DIDNumbers><RoutingRules>
    <ExternalLineRule><Conditions><Condition Type="BasedOnDID"/></Conditions><Data>4930666001</Data>
      <Hours HoursType="OfficeHours"/><ForwardDestinations><OfficeHoursDestination><To>Extension</To>
      <Internal DN="273"/></OfficeHoursDestination><AlterDestinationDuringOutOfOfficeHours>True
      </AlterDestinationDuringOutOfOfficeHours><OutOfOfficeHoursDestination><To>Extension</To><Internal DN="275"/>
      </OutOfOfficeHoursDestination></ForwardDestinations></ExternalLineRule>
    <ExternalLineRule><Conditions><Condition Type="BasedOnDID"/></Conditions><Data>4930666002</Data>
      <Hours HoursType="AllHours"/><ForwardDestinations><OfficeHoursDestination><To>RingGroup</To>
      <Internal DN="673"/></OfficeHoursDestination></ForwardDestinations></ExternalLineRule>
  </RoutingRules></ExternalLine>
</DN>
<Groups>
<Group><Name>__DEFAULT__</Name><Hours>{}</Hours><OfficeHolidays><OfficeHoliday><Name>Praxisurlaub</Name>
  <Day>{}</Day><Month>{}</Month><IsRecurrent>True</IsRecurrent></OfficeHoliday></OfficeHolidays></Group>
</Groups>
</Tenant></Tenants></PhoneSystem>)",
                                                  provider.port(), hours, moment->day, moment->month);
    DoorMove move(office, "threecx_file", configuration);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, "number 4930666002 rang 673 at any hour; here it keeps At any hour to 673, which is open "
                             "all day every day and rings 673 on the days off as well"))
        << ::testing::PrintToString(notes);
    for (const std::string& note : notes) EXPECT_EQ(note.find("do not ring on"), std::string::npos) << note;
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone on_call(office.bundle(), office.run(), "p274", "274", "Zahnarzt-Notdienst-274", office.sip_port(), rings);
    Phone second_site(office.bundle(), office.run(), "p275", "275", "Zahnarzt-Zweitpraxis-275", office.sip_port(),
                      rings);
    for (const Phone* phone : {&on_call, &second_site}) {
        EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("{0}/sip:{0}@127.0.0.1:{1}", phone->extension(),
                                                                  phone->port())));
    }
    // Today is a day off: the on-call number rings the on-call group all the same, and the main
    // number, within its hours, goes where it goes outside them.
    EXPECT_TRUE(rings_when_called(office, "4930666002", on_call));
    EXPECT_TRUE(rings_when_called(office, "4930666001", second_site));
}

// A plumbing firm on FreePBX: the main number passes the firm's holidays, today among them, before
// the office's hours; the emergency number goes through a time condition open around the clock to
// the shared on-call phone, with no holiday check in front, so the old box rang it today. Here it
// keeps a schedule open all day whose closed target is the on-call phone, and it rings today.
TEST_F(RealAsterisk, AFreePbxPlumbersEmergencyNumberRingsOnADayOff) {
    const std::optional<LocalMoment> moment = roomy_moment(5);
    ASSERT_TRUE(moment) << "no moment with room to call in";
    static constexpr const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                             "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string today = fmt::format("*|*|{}|{}", moment->day, months[moment->month - 1]);
    for (const char* number : {"278", "279", "4930570", "4930571"}) office.watch(number);
    DayOffGoes holidays{office, "Betriebsferien"};
    const std::string dump = fmt::format(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('278','Buero'),('279','Bereitschaft');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('278','secret','Klempner-Buero-278'),
('279','secret','Klempner-Bereitschaft-279');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (21,'Betriebsferien'),(22,'Buero'),(23,'Rund um die Uhr');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (21,'{}'),(22,'00:00-23:59|*|*|*'),
(23,'00:00-23:59|*|*|*');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(21,'Betriebsferien',21,'app-blackhole,hangup,1','timeconditions,22,1'),
(22,'Buero',22,'ext-local,278,1','app-blackhole,hangup,1'),
(23,'Notdienst',23,'ext-local,279,1','app-blackhole,hangup,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930570','Zentrale','timeconditions,21,1',''),('4930571','Notdienst','timeconditions,23,1','');
)",
                                         today);
    DoorMove move(office, "freepbx_file", dump);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, "inbound route 4930571 Notdienst went through Notdienst, open around the clock, with no "
                             "days off in front of it; here it keeps At any hour to 279"))
        << ::testing::PrintToString(notes);
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone on_call(office.bundle(), office.run(), "p279", "279", "Klempner-Bereitschaft-279", office.sip_port(), rings);
    Phone desk(office.bundle(), office.run(), "p278", "278", "Klempner-Buero-278", office.sip_port(), rings);
    for (const Phone* phone : {&on_call, &desk}) {
        EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("{0}/sip:{0}@127.0.0.1:{1}", phone->extension(),
                                                                  phone->port())));
    }
    EXPECT_TRUE(rings_when_called(office, "4930571", on_call));
    // The main number passed the holidays, which close it today.
    const std::size_t desk_mark = desk.log_size();
    call_in(office, "4930570");
    EXPECT_TRUE(calls_ended(office));
    EXPECT_EQ(desk.log().substr(desk_mark).find("Incoming call"), std::string::npos) << "the day off rang the desk";
}


// A law firm on 3CX whose line is named after the provider's product, longer than a schedule's
// name may be: the schedules the plan names after it fit, so the main number and the on-call
// number ring. The on-call number's own rule writes it with the country code, and it still wins
// over the rule for the whole line. The office is open now, so the office-hours targets ring.
TEST_F(RealAsterisk, A3cxLawFirmsLongLineNameAndItsOnCallNumberRingWhereTheyDid) {
    const std::optional<LocalMoment> moment = roomy_moment(5);
    ASSERT_TRUE(moment) << "no moment with room to call in";
    const std::string gateway = "Telekom DeutschlandLAN SIP-Trunk Berlin";
    Provider provider("kanzlei-berlin", "Kanzlei-Linie-17");
    for (const char* number : {"281", "282", "283", "284", "03084711000", "03084711099",
                               "telekom-deutschlandlan-sip-trunk-berlin"}) {
        office.watch(number);
    }
    std::string hours;
    for (const char* day : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}) {
        hours += fmt::format(R"(<PeriodsOfDay DayOfWeek="{}"><PeriodOfDay begin="{}" end="{}"/></PeriodsOfDay>)", day,
                             hhmm(std::max(0, moment->minute_of_day - 60)),
                             hhmm(std::min(23 * 60 + 59, moment->minute_of_day + 60)));
    }
    auto rule = [](const std::string& kind, const std::string& data, const std::string& open, const std::string& closed) {
        return fmt::format(
            R"(<ExternalLineRule><Conditions><Condition Type="{}"/></Conditions><Data>{}</Data>)"
            R"(<Hours HoursType="OfficeHours"/><ForwardDestinations><OfficeHoursDestination><To>Extension</To>)"
            R"(<Internal DN="{}"/></OfficeHoursDestination><AlterDestinationDuringOutOfOfficeHours>True)"
            R"(</AlterDestinationDuringOutOfOfficeHours><OutOfOfficeHoursDestination><To>Extension</To>)"
            R"(<Internal DN="{}"/></OutOfOfficeHoursDestination></ForwardDestinations></ExternalLineRule>)",
            kind, data, open, closed);
    };
    std::string extensions;
    for (const char* number : {"281", "282", "283", "284"}) {
        extensions += fmt::format("<Extension><Number>{0}</Number><FirstName>Kanzlei {0}</FirstName><Enabled>True</Enabled>"
                                  "<AuthPassword>Kanzlei-Platz-{0}</AuthPassword></Extension>",
                                  number);
    }
    const std::string configuration = fmt::format(
        R"(<?xml version="1.0" encoding="utf-8"?>
<PhoneSystem><Gateways><VoipProvider><Name>{0}</Name><Host>127.0.0.1</Host><ProxyPort>{1}</ProxyPort></VoipProvider>
</Gateways><Tenants><Tenant><Groups><Group><Name>__DEFAULT__</Name><Hours>{2}</Hours></Group></Groups><DN>{3}
<ExternalLine><Number>10000</Number><Gateway>{0}</Gateway><AuthID>kanzlei-berlin</AuthID>
<AuthPassword>Kanzlei-Linie-17</AuthPassword><DIDNumbers>03084711000,03084711099</DIDNumbers><RoutingRules>{4}{5}
</RoutingRules></ExternalLine></DN></Tenant></Tenants></PhoneSystem>)",
        gateway, provider.port(), hours, extensions, rule("ForwardAll", "", "281", "283"),
        rule("BasedOnDID", "+49 30 84711099", "282", "284"));
    DoorMove move(office, "threecx_file", configuration);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    EXPECT_TRUE(holds(move.notes(), "schedule " + gateway + " is called Telekom DeutschlandLAN SIP-Tru here"))
        << ::testing::PrintToString(move.notes());
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone desk(office.bundle(), office.run(), "p281", "281", "Kanzlei-Platz-281", office.sip_port(), rings);
    Phone on_call(office.bundle(), office.run(), "p282", "282", "Kanzlei-Platz-282", office.sip_port(), rings);
    for (const Phone* phone : {&desk, &on_call}) {
        EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("{0}/sip:{0}@127.0.0.1:{1}", phone->extension(),
                                                                  phone->port())));
    }
    EXPECT_TRUE(rings_when_called(office, "03084711000", desk));
    EXPECT_TRUE(rings_when_called(office, "03084711099", on_call));
}


// A 3CX office closed from an hour from now for the rest of today. A day off here is a whole
// day, so today stays behind with a note, and the main number rings now, as it did on 3CX.
TEST_F(RealAsterisk, A3cxHolidayFromLaterTodayDoesNotCloseTheMorning) {
    const std::optional<LocalMoment> moment = roomy_moment(5);
    ASSERT_TRUE(moment) << "no moment with room to call in";
    if (moment->minute_of_day > 22 * 60) GTEST_SKIP() << "too late in the day for a holiday that begins an hour later";
    Provider provider("praxis-linie", "Linie-Praxis-17");
    for (const char* number : {"377", "4930555097", "cx-praxis"}) office.watch(number);
    const std::string configuration = fmt::format(R"(<?xml version="1.0" encoding="utf-8"?>
<PhoneSystem>
<Gateways><VoipProvider><Name>cx-praxis</Name><Host>127.0.0.1</Host><ProxyPort>{}</ProxyPort></VoipProvider></Gateways>
<Tenants><Tenant><DN>
  <Extension><Number>377</Number><FirstName>Empfang</FirstName><Enabled>True</Enabled>
    <AuthPassword>Praxis-Empfang-377</AuthPassword></Extension>
  <ExternalLine><Number>10000</Number><Gateway>cx-praxis</Gateway><AuthID>praxis-linie</AuthID>
    <AuthPassword>Linie-Praxis-17</AuthPassword><DIDNumbers>4930555097</DIDNumbers><RoutingRules>
    <ExternalLineRule><Conditions><Condition Type="ForwardAll"/></Conditions><Hours HoursType="AllHours"/>
      <ForwardDestinations><OfficeHoursDestination><To>Extension</To><Internal DN="377"/></OfficeHoursDestination>
      </ForwardDestinations></ExternalLineRule>
  </RoutingRules></ExternalLine>
</DN>
<Groups><Group><Name>__DEFAULT__</Name><OfficeHolidays><OfficeHoliday><Name>Betriebsausflug</Name><Day>{}</Day>
  <Month>{}</Month><TimeOfStartDate>{}:00</TimeOfStartDate><IsRecurrent>True</IsRecurrent></OfficeHoliday>
</OfficeHolidays></Group></Groups>
</Tenant></Tenants></PhoneSystem>)",
                                                  provider.port(), moment->day, moment->month,
                                                  hhmm(moment->minute_of_day + 60));
    DoorMove move(office, "threecx_file", configuration);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    EXPECT_TRUE(holds(move.notes(), "the day off Betriebsausflug covers only " + hhmm(moment->minute_of_day + 60)))
        << ::testing::PrintToString(move.notes());
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone desk(office.bundle(), office.run(), "p377", "377", "Praxis-Empfang-377", office.sip_port(), rings);
    EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("377/sip:377@127.0.0.1:{}", desk.port())));
    EXPECT_TRUE(rings_when_called(office, "4930555097", desk));
}


// A FreePBX menu let callers dial an extension from it. Here a menu takes one key: the plan says
// so, and a caller who dials 272 in the menu is taken at the 2, a key the menu does not have, so
// the call goes where a wrong key goes.
TEST_F(RealAsterisk, AFreePbxMenuThatTookExtensionsTakesOneKey) {
    for (const char* number : {"271", "272", "9001"}) office.watch(number);
    office.extension("205");
    Phone& caller = office.phone("205");
    const std::string dump = R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('271','Zentrale'),('272','Werkstatt');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('271','secret','Menue-Zentrale-271'),('272','secret','Menue-Werk-272');
INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES (1,'Willkommen','custom/willkommen');
INSERT INTO `ivr_details` (`id`, `name`, `announcement`, `directdial`, `timeout_destination`, `invalid_destination`)
VALUES (1,'Empfang','1','ext-local','ext-local,271,1','ext-local,272,1');
INSERT INTO `ivr_entries` (`ivr_id`, `selection`, `dest`) VALUES (1,'1','ext-local,271,1');
)";
    DoorMove move(office, "freepbx_file", dump);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, "menu Empfang let a caller dial an extension from it (ext-local); here a menu takes one "
                             "key, so the first digit of an extension is taken as a key, or as a wrong key when the "
                             "menu has none for it"))
        << ::testing::PrintToString(notes);
    // A second of quiet as the menu's announcement.
    const Pressed given =
        move.give_sound("willkommen", asterisk::test_wav::make_wav({.data = std::string(16000, '\0')}));
    ASSERT_FALSE(given.refused) << given.said;
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});

    // The office's Asterisk does not see the folder its quolix keeps recordings in, so the menu
    // plays one of Asterisk's own sounds instead; its keys stay as they came over.
    ASSERT_TRUE(made("menu.update", {{"key", "9001"}, {"menu_label", "Empfang"}, {"menu_announcement", "vm-goodbye"},
                                     {"menu_timeout", "271"}, {"menu_invalid", "272"}}));

    const std::vector<std::string> rings = {"--auto-answer", "180"};
    Phone workshop(office.bundle(), office.run(), "p272", "272", "Menue-Werk-272", office.sip_port(), rings);
    EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("272/sip:272@127.0.0.1:{}", workshop.port())));
    const std::size_t caller_mark = caller.log_size();
    const std::size_t workshop_mark = workshop.log_size();
    caller.call("9001");
    EXPECT_TRUE(caller.log_shows("state changed to CONFIRMED", caller_mark));
    caller.press("272");
    EXPECT_TRUE(workshop.log_shows("Incoming call", workshop_mark)) << "the wrong key's target did not ring";
    workshop.hang_up();
    caller.hang_up();
    EXPECT_TRUE(caller.log_shows("is DISCONNECTED", caller_mark));
}

// A 3CX menu's key led to a menu whose prompt the configuration does not carry: that menu comes
// over with the stand-in announcement, and the key with it, so pressing it reaches that menu. Only
// the two prompts themselves stay behind, as the report says.
TEST_F(RealAsterisk, A3cxMenuKeyReachesAMenuCarriedWithTheStandInPrompt) {
    for (const char* number : {"710", "730"}) office.watch(number);
    office.extension("205");
    Phone& caller = office.phone("205");
    const std::string configuration = R"(<?xml version="1.0" encoding="utf-8"?>
<PhoneSystem><Tenants><Tenant><DN>
  <IVR><Number>710</Number><Name>Zentrale</Name><PromptFilename>zentrale.wav</PromptFilename><Timeout>10</Timeout>
    <Forwards><IVRForward><Number>8</Number><ForwardType>IVR</ForwardType><ForwardDN>730</ForwardDN></IVRForward>
    </Forwards></IVR>
  <IVR><Number>730</Number><Name>Notdienst</Name><PromptFilename>notdienst.wav</PromptFilename>
    <Forwards><IVRForward><Number>1</Number><ForwardType>IVR</ForwardType><ForwardDN>710</ForwardDN></IVRForward>
    </Forwards></IVR>
</DN></Tenant></Tenants></PhoneSystem>)";
    DoorMove move(office, "threecx_file", configuration);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    for (const std::string& note : move.notes()) EXPECT_EQ(note.find("730 was not carried over"), std::string::npos) << note;
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    for (const std::string& refused : refused_steps(move)) {
        EXPECT_TRUE(refused.starts_with("recording zentrale:") || refused.starts_with("recording notdienst:")) << refused;
    }
    EXPECT_TRUE(rx_shows("dialplan show 8@quolix-menu-710", "Goto(quolix-dial,730,1)"));

    const std::size_t caller_mark = caller.log_size();
    const std::size_t steps = office.steps_mark();
    caller.call("710");
    EXPECT_TRUE(caller.log_shows("state changed to CONFIRMED", caller_mark));
    EXPECT_TRUE(office.steps_show("@quolix-menu-710:", steps));
    caller.press("8");
    EXPECT_TRUE(office.steps_show("@quolix-menu-730:", steps)) << office.steps_since(steps);
    caller.hang_up();
    EXPECT_TRUE(caller.log_shows("is DISCONNECTED", caller_mark));
}

// The office answers 694 with its front desk's queue. A warehouse's FreePBX dump brings a ring
// group 694 of its own with the number that rang it, and a till group that rang 700 seconds, past
// what a group here rings. The plan names the clash and keeps the warehouse's number off the
// queue; the till group comes over ringing 600 seconds, and its number rings it.
TEST_F(RealAsterisk, AFreePbxMoveOntoATakenNumberLeavesTheOfficesQueueAlone) {
    for (const char* name : {"285", "286", "694", "695"}) office.watch(name);
    const std::vector<std::string> rings = {"--auto-answer", "180"};
    ASSERT_TRUE(made("endpoint.add", {{"extension", "285"}, {"secret", "Empfang-Tresen-285"}}));
    Phone desk(office.bundle(), office.run(), "p285", "285", "Empfang-Tresen-285", office.sip_port(), rings);
    EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("285/sip:285@127.0.0.1:{}", desk.port())));
    ASSERT_TRUE(made("queue.add", {{"queue_number", "694"}, {"queue_label", "Empfang"}}));
    ASSERT_TRUE(made("queue.member", {{"agent_queue", "694"}, {"agent_extension", "285"}, {"agent_on", "yes"}}));

    const std::string dump = R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('286','Lager');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('286','secret','Lager-Halle-286');
INSERT INTO `ringgroups` (`grpnum`, `description`, `grptime`, `grplist`, `postdest`) VALUES
('694','Lager','20','286',''),('695','Kasse','700','286','');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4930555694','Lager','ext-group,694,1',''),('4930555695','Kasse','ext-group,695,1','');
)";
    DoorMove move(office, "freepbx_file", dump);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, "ring group 694, Lager was not carried over: 694 is already a queue in this office"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "number 4930555694")) << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "ring group 695, Kasse: the ringing time 700 is 600 seconds here"))
        << ::testing::PrintToString(notes);
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});
    EXPECT_TRUE(stored("SELECT count(*) FROM inbound_routes WHERE did = '4930555694'", "0"));
    EXPECT_TRUE(stored("SELECT seconds FROM ring_groups WHERE number = '695'", "600"));

    Phone warehouse(office.bundle(), office.run(), "p286", "286", "Lager-Halle-286", office.sip_port(), rings);
    EXPECT_TRUE(rx_shows("pjsip show contacts", fmt::format("286/sip:286@127.0.0.1:{}", warehouse.port())));
    EXPECT_TRUE(rings_when_called(office, "4930555695", warehouse));
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));

    // The warehouse's old number reaches neither the front desk's queue nor its phone.
    const std::size_t steps = office.steps_mark();
    const std::size_t desk_mark = desk.log_size();
    call_in(office, "4930555694");
    ASSERT_TRUE(calls_ended(office));
    const std::string seen = office.steps_since(steps);
    EXPECT_EQ(seen.find("QUOLIX_TARGET=694"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Queue("), std::string::npos) << seen;
    EXPECT_EQ(desk.log().substr(desk_mark).find("Incoming call"), std::string::npos);
    EXPECT_TRUE(made("queue.remove", {{"key", "694"}, {"confirm", "yes"}}));
}

// A 3CX rule took "5" off numbers of any length, so dialling 5 alone called the provider with no
// number. The route of the prefix alone stays behind, the others come over; and a route stored
// before that check, whose removed digit leaves nothing of "8", sends that call to the unknown
// number instead of the provider.
TEST_F(RealAsterisk, NoRouteCallsTheProviderWithNoNumber) {
    Provider provider("leer-leitung", "Leer-Leitung-17");
    office.watch("cx-leer");
    office.extension("205");
    Phone& phone = office.phone("205");
    const ThreeCxTrunk trunk = threecx_trunk("cx-leer", provider, "leer-leitung", "Leer-Leitung-17");
    const std::string configuration =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PhoneSystem><Gateways>" + trunk.gateway +
        "</Gateways><Tenants><Tenant><DN>" + trunk.line +
        "</DN><OutboundRules><OutboundRule><Name>Amt</Name><Priority>1</Priority><Prefix>5</Prefix><NumberLengths>"
        "</NumberLengths><OutboundRoutes><OutboundRoute><Gateway>cx-leer</Gateway><StripDigits>1</StripDigits>"
        "<Prepend></Prepend><CallerID></CallerID></OutboundRoute></OutboundRoutes></OutboundRule></OutboundRules>"
        "</Tenant></Tenants></PhoneSystem>";
    DoorMove move(office, "threecx_file", configuration);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    EXPECT_TRUE(holds(move.notes(), "outbound rule Amt: _5 over cx-leer was not carried over: With 1 digits removed"))
        << ::testing::PrintToString(move.notes());
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});
    EXPECT_TRUE(goes_out(phone, "51234", provider, "1234"));

    office.query("INSERT INTO outbound_routes (pattern, trunk_name, strip) VALUES ('_8', 'cx-leer', 1) RETURNING pattern");
    ASSERT_TRUE(made("routing.apply", nlohmann::json::object()));
    const std::size_t steps = office.steps_mark();
    std::size_t mark = phone.log_size();
    phone.call("8");
    EXPECT_TRUE(office.steps_show("@quolix-unknown:", steps)) << office.steps_since(steps);
    EXPECT_TRUE(office.steps_show("nothing answers a call without a number, called by", steps))
        << office.steps_since(steps);
    EXPECT_TRUE(phone.log_shows("is DISCONNECTED", mark));
    // "5" alone matches no route: Asterisk turns the call away before the dial plan.
    mark = phone.log_size();
    phone.call("5");
    EXPECT_TRUE(phone.log_shows("is DISCONNECTED", mark));
    EXPECT_EQ(invites_for(provider, ""), 0u) << "an INVITE with no number reached the provider";
}

// What an office made for a case of its own goes when the case ends, after the move's.
struct OfficeLineGoes {
    Office& office;
    ~OfficeLineGoes() {
        office.press("inbound.remove", {{"key", "4930888001"}, {"confirm", "yes"}});
        office.press("outbound.remove", {{"key", "_0887X."}, {"confirm", "yes"}});
        office.press("trunk.remove", {{"key", "buero-linie"}, {"confirm", "yes"}});
        office.press("schedule.remove", {{"key", "Buero Tag und Nacht"}, {"confirm", "yes"}});
    }
};

// An office that is there already: its number rings its own phone, and its calls to its region
// go out over its own provider. A 3CX hotel moves in whose line routes that number too, and whose
// rule for every national number comes first there. The plan leaves the office's number with it
// and puts the hotel's route after the office's own: the office's number rings the office's
// phone, its calls to the region go out over its own provider, and what only the hotel's route
// matches goes out over the hotel's, as the plan says.
TEST_F(RealAsterisk, A3cxHotelMovedOntoAnOfficeLeavesItsNumberAndItsCallsWhereTheyWent) {
    Provider buero("buero-linie", "Buero-Linie-17");
    Provider hotel("hotel-linie", "Hotel-Linie-17");
    for (const char* name : {"207", "398", "4930888001", "4930888002", "buero-linie", "cx-hotel", "Buero Tag und Nacht"}) {
        office.watch(name);
    }
    // The office's phone goes with the case: later cases count on 207 having none.
    const std::string secret = office.extension("207");
    Phone phone(office.bundle(), office.run(), "office207", "207", secret, office.sip_port(), {"--auto-answer", "180"});
    OfficeLineGoes office_line_goes{office};
    ASSERT_TRUE(made("trunk.add", {{"trunk_name", "buero-linie"},
                                   {"trunk_host", fmt::format("127.0.0.1:{}", buero.port())},
                                   {"trunk_user", "buero-linie"},
                                   {"trunk_secret", "Buero-Linie-17"}}));
    ASSERT_TRUE(buero.wait_for("REGISTER", "sip:buero-linie@"));
    ASSERT_TRUE(made("outbound.add", {{"route_pattern", "_0887X."}, {"route_trunk", "buero-linie"}}));
    // Open at every hour, so that the case judges the same at any time of day it runs.
    ASSERT_TRUE(made("schedule.add", {{"schedule_name", "Buero Tag und Nacht"}, {"hours_from", "00:00"},
                                      {"hours_to", "23:59"}, {"hours_days", "mon-sun"},
                                      {"closed_announcement", "vm-goodbye"}}));
    ASSERT_TRUE(made("inbound.add", {{"inbound_did", "4930888001"}, {"inbound_target", "207"},
                                     {"inbound_schedule", "Buero Tag und Nacht"}}));

    const ThreeCxTrunk trunk = threecx_trunk("cx-hotel", hotel, "hotel-linie", "Hotel-Linie-17");
    const auto rule = [](const std::string& number) {
        return fmt::format(R"(<ExternalLineRule><Conditions><Condition Type="BasedOnDID"/></Conditions><Data>{}</Data>)"
                           R"(<Hours HoursType="AllHours"/><ForwardDestinations><OfficeHoursDestination><To>Extension)"
                           R"(</To><Internal DN="398"/></OfficeHoursDestination></ForwardDestinations>)"
                           R"(</ExternalLineRule>)",
                           number);
    };
    std::string line = trunk.line;
    line.replace(line.find("</ExternalLine>"), std::string("</ExternalLine>").size(),
                 "<DIDNumbers>4930888001,4930888002</DIDNumbers><RoutingRules>" + rule("4930888001") +
                     rule("4930888002") + "</RoutingRules></ExternalLine>");
    const std::string configuration =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PhoneSystem><Gateways>" + trunk.gateway +
        "</Gateways><Tenants><Tenant><DN><Extension><Number>398</Number><FirstName>Hotel</FirstName><Enabled>True"
        "</Enabled><AuthPassword>Hotel-Rezeption-398</AuthPassword></Extension>" +
        line + "</DN><OutboundRules>" + threecx_rule("Inland", 1, "0", "cx-hotel") +
        "</OutboundRules></Tenant></Tenants></PhoneSystem>";
    DoorMove move(office, "threecx_file", configuration);
    ASSERT_FALSE(move.planned().refused) << move.planned().said;
    const std::vector<std::string> notes = move.notes();
    EXPECT_TRUE(holds(notes, "was not carried over: this office routes 4930888001 to 207 already, and its calls "
                             "keep going there"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "outbound rule Inland: _0X. over cx-hotel: this office's own phones dial the numbers it "
                             "matches out over cx-hotel too from now on; what this office's route _0887X. over "
                             "buero-linie matches as well goes out there as it did"))
        << ::testing::PrintToString(notes);
    const Pressed carried = move.carry_over();
    ASSERT_FALSE(carried.refused) << carried.said;
    EXPECT_EQ(refused_steps(move), std::vector<std::string>{});
    ASSERT_TRUE(hotel.wait_for("REGISTER", "sip:hotel-linie@"));

    EXPECT_TRUE(rings_when_called(office, "4930888001", phone));
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    EXPECT_TRUE(goes_out(phone, "08871234567", buero, "08871234567"));
    EXPECT_EQ(invites_for(hotel, "08871234567"), 0u);
    EXPECT_TRUE(goes_out(phone, "0301234567", hotel, "0301234567"));
    ASSERT_TRUE(calls_ended(office));
}

}  // namespace
}  // namespace quolix::testing::real
