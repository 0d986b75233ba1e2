// Moves whose old box kept a rule that is easy to read by half: a number written for people, an
// extension on an emergency number, a time entry of several parts, a route over a trunk the office
// has already. Each is carried over through the plugin door and judged by where Asterisk sends the
// call at the moment the case runs, against where the old box sent it.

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

}  // namespace
}  // namespace quolix::testing::real
