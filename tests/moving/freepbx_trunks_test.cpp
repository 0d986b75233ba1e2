/*
 * Checks how the trunks in a FreePBX database dump become steps of a move plan, and which notes
 * are left for what cannot come along. Each test hands SQL INSERT text to read_dump_plan and
 * compares the JSON it returns: the first compares the whole plan, the other two only its
 * "skipped" list. Trunk settings are rows of keyword and data, joined to their trunk by id, so a
 * case is made by adding or leaving out rows. JSON arrays compare element by element, so the
 * wording and order of steps and notes are part of what is checked.
 */
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "freepbx_plan_fixture.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

// Builds the step expected for one trunk that is carried over. The host is given as the plan
// should hold it, with the port already appended where one is expected, since it goes into both
// the title and trunk_host.
json trunk_row(std::string name, std::string slug, std::string host, std::string user, std::string secret,
           std::string from_user = "", std::string caller = "") {
    // All six fields are written even when from_user and caller are empty: a key holding "" and an
    // absent key are different JSON, so a plan that dropped an empty field would not compare
    // equal.
    return plan_step("trunk.add", "trunk " + name + " at " + host,
                     {{"trunk_name", slug},
                      {"trunk_host", host},
                      {"trunk_user", user},
                      {"trunk_secret", secret},
                      {"trunk_from_user", from_user},
                      {"trunk_caller", caller}});
}

// One dump holds ten trunks so that the steps, the notes and their order are checked together. Six
// trunks become steps; the other four each leave a note saying why they did not.
TEST(FreePbxTrunks, SipTrunksComeOverAndTheRoutesOutFollowThem) {
    // Each trunk is one case. For the port, 5061 is appended to the host, while 5060, 0 and a
    // missing port add nothing, and a host that already carries :5080 keeps it over the separate
    // 5061. The chan_sip trunk 3 takes its settings from the rows under tr-peer-3; its pjsip row
    // and the sip row under the bare id 3 hold wrong.example, which must not reach the step. NULL,
    // empty and 'off' in disabled all leave a trunk switched on. The blank dialoutprefix of trunk
    // 2 and its pattern row of NULLs must give no note.
    const json plan = read_dump_plan(
        "INSERT INTO trunks (trunkid, name, tech, disabled, outcid, dialoutprefix) VALUES\n"
        "('1','Main Trunk','PJSIP','off','Office <+49 30 555>','0'),\n"
        "('2','backup','pjsip','','','   '),\n"
        "('3','old-sip','sip',NULL,'',NULL),\n"
        "('4','colon','pjsip','','',''),\n"
        "('5','zero','pjsip','','',''),\n"
        "('6','plain','pjsip','','',''),\n"
        "('7','iax','IAX2','on','',''),\n"
        "('8','iax-live','IAX2','off','',''),\n"
        "('9','no-tech',NULL,'','',''),\n"
        "('10','nosecret','pjsip','','','');\n"
        "INSERT INTO pjsip (id, keyword, data) VALUES\n"
        "('1','sip_server','sip.carrier.example'),('1','sip_server_port','5061'),('1','username','u1'),\n"
        "('1','secret','s1'),('1','from_user','f1'),\n"
        "('2','sip_server','backup.example'),('2','sip_server_port','5060'),('2','username','u2'),('2','secret','s2'),\n"
        "('3','sip_server','wrong.example'),\n"
        "('4','sip_server','pbx.example:5080'),('4','sip_server_port','5061'),('4','username','u4'),\n"
        "('4','secret','s4'),\n"
        "('5','sip_server','zero.example'),('5','sip_server_port','0'),('5','username','u5'),('5','secret','s5'),\n"
        "('6','sip_server','plain.example'),('6','username','u6'),('6','secret','s6'),\n"
        "('10','sip_server','ns.example'),('10','username','u10');\n"
        "INSERT INTO sip (id, keyword, data) VALUES ('3','host','wrong.example'),('tr-peer-3','host','old.example'),\n"
        "('tr-peer-3','port','5062'),('tr-peer-3','username','u3'),('tr-peer-3','secret','s3'),\n"
        "('tr-peer-3','fromuser','f3');\n"
        "INSERT INTO trunk_dialpatterns (trunkid, match_pattern_prefix, match_pattern_pass, prepend_digits) VALUES\n"
        "('1','0','NXXNXXXXXX','49'),('2',NULL,NULL,NULL),('1','','X.','');\n"
        "INSERT INTO outbound_routes (route_id, name) VALUES ('1','Out');\n"
        "INSERT INTO outbound_route_trunks (route_id, trunk_id, seq) VALUES ('1','1','0'),('1','10','1');\n"
        "INSERT INTO outbound_route_patterns (route_id, match_pattern_prefix, match_pattern_pass, prepend_digits) "
        "VALUES ('1','0','X.','');\n");
    const json want = plan_of(
        {trunk_row("Main Trunk", "main-trunk", "sip.carrier.example:5061", "u1", "s1", "f1", "004930555"),
         trunk_row("backup", "backup", "backup.example", "u2", "s2"),
         trunk_row("old-sip", "old-sip", "old.example:5062", "u3", "s3", "f3"),
         trunk_row("colon", "colon", "pbx.example:5080", "u4", "s4"),
         trunk_row("zero", "zero", "zero.example", "u5", "s5"),
         trunk_row("plain", "plain", "plain.example", "u6", "s6"),
         plan_step("outbound.add", "outbound route Out: _0X. over Main Trunk",
                   {{"route_pattern", "_0X."},
                    {"route_trunk", "main-trunk"},
                    {"route_fallback_1", ""},
                    {"route_fallback_2", ""},
                    {"route_caller", ""},
                    {"route_position", "110"},
                    {"route_strip", "1"},
                    {"route_prepend", ""}})},
        {// Judged once the plan is fitted, the loudest note stands first.
         "EMERGENCY CALLS: no route out of this plan carries 110 or 112: after the move, dialling 110 or 112 reaches "
         "a trunk only over a route this system already has, so look under Getting out that one carries 110 and 112 "
         "before the old system is switched off",
         "trunk Main Trunk put 0 in front of every number it dialled, which is not carried over: here what goes out "
         "is what the route wrote",
         "trunk Main Trunk had dial patterns of its own (0NXXNXXXXXX becomes 49NXXNXXXXXX; X. becomes X.), which are "
         "not carried over: only the route a call goes out over takes digits off and puts digits in front",
         "trunk iax was switched off and was not carried over",
         "trunk iax-live is iax2, which this system does not speak",
         "trunk no-tech names no technology in the dump, so it was not carried over",
         "trunk nosecret has no host, username or secret in the dump, and half a trunk is refused",
         "outbound route Out fell back to nosecret, which was not carried over",
         "trunk Main Trunk is called main-trunk here: a trunk's name is what the dial plan dials, and it takes "
         "letters, digits and dashes",
         // The settings of a trunk kept in the other technology's table are named.
         "the dump holds trunk settings that this system keeps its own way, so they stay behind: sip_server of trunk "
         "old-sip",
         "the dump holds SIP settings that this system keeps its own way, so they stay behind: host of 3"});
    // Comparing whole plans also catches an extra step or note, not just a missing one.
    EXPECT_EQ(plan, want);
}

// Neither a proxy nor a domain of its own is carried over by a trunk here: each one a trunk had
// is noted, for PJSIP and chan_sip alike.
TEST(FreePbxTrunks, AProxyAndADomainOfTheirOwnAreNoted) {
    // The two technologies spell the keywords differently: outbound_proxy and from_domain in
    // pjsip, outboundproxy and fromdomain in sip. The C++ literal puts a backslash before the
    // semicolon into the dump, and the note must show the semicolon without it. Trunk plain has a
    // from_domain of one space, which counts as unset.
    const json plan = read_dump_plan(
        "INSERT INTO trunks (trunkid, name, tech) VALUES ('1','carrier','pjsip'),('2','old','sip'),('3','plain','pjsip');\n"
        "INSERT INTO pjsip (id, keyword, data) VALUES ('1','sip_server','sip.example'),('1','username','u1'),\n"
        "('1','secret','s1'),('1','outbound_proxy','sip:proxy.example\\;lr'),('1','from_domain','example.net'),\n"
        "('3','sip_server','plain.example'),('3','username','u3'),('3','secret','s3'),('3','from_domain',' ');\n"
        "INSERT INTO sip (id, keyword, data) VALUES ('tr-peer-2','host','old.example'),('tr-peer-2','username','u2'),\n"
        "('tr-peer-2','secret','s2'),('tr-peer-2','outboundproxy','10.0.0.1'),('tr-peer-2','fromdomain','old.net');\n");
    // The plan is const, so looking up a key in a null value would throw; stopping here gives a
    // plain failure instead.
    ASSERT_FALSE(plan.is_null());
    // Notes run trunk by trunk, the proxy before the domain. This dump has no outbound routes, and
    // no emergency note is expected.
    EXPECT_EQ(plan["skipped"],
              json({"trunk carrier went out through the proxy sip:proxy.example;lr, which is not carried over: here a "
                    "trunk reaches its host directly",
                    "trunk carrier gave example.net as the domain of its calls, which is not carried over: a provider "
                    "that asks for it does not get it from the trunk here",
                    "trunk old went out through the proxy 10.0.0.1, which is not carried over: here a trunk reaches its "
                    "host directly",
                    "trunk old gave old.net as the domain of its calls, which is not carried over: a provider that asks "
                    "for it does not get it from the trunk here"}));
}

// A trunk here always registers: one that did not on the old box (the provider sent its calls to
// a fixed address) is named, the others are not.
TEST(FreePbxTrunks, ATrunkThatDidNotRegisterIsNoted) {
    // The spaces around none check that the value is trimmed before it is compared. Trunk sends
    // has an explicit send and trunk bare has no registration row at all; both count as
    // registering.
    const json plan = read_dump_plan(
        "INSERT INTO trunks (trunkid, name, tech) VALUES ('1','fixed','pjsip'),('2','sends','pjsip'),('3','bare','pjsip');\n"
        "INSERT INTO pjsip (id, keyword, data) VALUES ('1','sip_server','a.example'),('1','username','u1'),\n"
        "('1','secret','s1'),('1','registration',' none '),('2','sip_server','b.example'),('2','username','u2'),\n"
        "('2','secret','s2'),('2','registration','send'),('3','sip_server','c.example'),('3','username','u3'),\n"
        "('3','secret','s3');\n");
    // Guards the lookup below, which needs an object to read from.
    ASSERT_FALSE(plan.is_null());
    // The adjacent literals join into a single string, so exactly one note is expected, and a note
    // for sends or bare would fail the comparison. It names the username u1, which is what the
    // provider will see registering.
    EXPECT_EQ(plan["skipped"],
              json({"trunk fixed did not register with its provider (registration none); a trunk here always "
                    "registers, so the provider now sees u1 register: where it sends calls to a fixed address only, ask "
                    "it whether that is welcome"}));
}

}  // namespace
}  // namespace quolix::moving
