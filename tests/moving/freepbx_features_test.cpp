// A small municipality on FreePBX, written as its dump tool writes such an office: an on-call
// mobile reached as a misc destination, an English line and a menu key that switch the caller to
// English, a conference room, a parking lot and the short codes everybody dialled. What comes over
// comes over; what does not is named by what the office calls it.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "freepbx_plan_fixture.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

const std::string municipality = R"(
INSERT INTO `users` (`extension`, `name`, `voicemail`, `noanswer_dest`) VALUES
('201','Buergerbuero','default',''),('202','Bauamt','default','ext-miscdests,1,1'),('203','Kaemmerei','default','');
INSERT INTO `devices` (`id`, `tech`, `dial`, `devicetype`, `user`, `description`, `emergency_cid`) VALUES
('201','pjsip','PJSIP/201','fixed','201','Buergerbuero',''),('202','pjsip','PJSIP/202','fixed','202','Bauamt','0882150999'),
('203','pjsip','PJSIP/203','fixed','203','Kaemmerei','');
INSERT INTO `sip` (`id`, `keyword`, `data`, `flags`) VALUES ('201','secret','buero2012345',2),('201','dtmfmode','rfc4733',3),
('201','nat','yes',4),('202','secret','bauamt202345',2),('202','dtmfmode','rfc4733',3),('203','secret','kasse2032345',2),
('203','dtmfmode','rfc4733',3),('203','qualify','yes',4);
INSERT INTO `miscdests` (`id`, `description`, `destdial`) VALUES (1,'Bereitschaft Wasserwerk','01711234567'),
(2,'Sprachbox','*98');
INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES (1,'Willkommen','custom/willkommen'),
(2,'Welcome','custom/welcome');
INSERT INTO `languages` (`language_id`, `lang_code`, `description`, `dest`) VALUES (1,'en','English','ivr-2,s,1'),
(2,'fr','Francais','ext-local,201,1');
INSERT INTO `ivr_details` (`id`, `name`, `announcement`, `timeout_destination`, `invalid_destination`) VALUES
(1,'Rathaus','1','ext-local,201,1','ext-local,201,1'),(2,'Town hall','2','ext-local,201,1','ext-local,201,1');
INSERT INTO `ivr_entries` (`ivr_id`, `selection`, `dest`) VALUES (1,'1','ext-local,202,1'),(1,'9','app-languages,1,1'),
(1,'8','ext-miscdests,2,1'),(2,'1','ext-local,203,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`) VALUES ('0882150500','Rathaus','ivr-1,s,1'),
('0882150501','English line','app-languages,1,1'),('0882150502','Wasserwerk','ext-miscdests,1,1');
INSERT INTO `meetme` (`exten`, `options`, `userpin`, `adminpin`, `description`) VALUES ('800','','4711','0815','Ratssaal'),
('801','','','','Fraktionen');
INSERT INTO `parkplus` (`id`, `defaultlot`, `type`, `name`, `parkext`, `parkpos`, `numslots`) VALUES
(1,'yes','public','Parken','70','71','8');
INSERT INTO `featurecodes` (`modulename`, `featurename`, `description`, `defaultcode`, `customcode`, `enabled`) VALUES
('voicemail','myvoicemail','My Voicemail','*97','','1'),('callforward','cfon','Call Forward All Activate','*72','','1'),
('core','pickup','Directed Call Pickup','**','*8','1'),('dnd','dnd_on','DND Activate','*78','','0'),
('infoservices','speakingclock','Speaking Clock','*60',NULL,'1');
)";

std::vector<std::string> municipality_notes(const json& plan) { return plan.at("skipped").get<std::vector<std::string>>(); }

bool municipality_holds(const std::vector<std::string>& notes, const std::string& note) {
    return std::find(notes.begin(), notes.end(), note) != notes.end();
}

const json* municipality_step(const json& plan, std::string_view action, std::string_view argument, std::string_view value) {
    for (const json& step : plan.at("steps")) {
        if (step.at("action") == action && step.at("arguments").value(std::string(argument), "") == value) return &step;
    }
    return nullptr;
}

TEST(FreePbxFeatures, WhatTheOfficeDialledIsNamedAsItKnowsIt) {
    const json plan = read_dump_plan(municipality);
    ASSERT_FALSE(plan.is_null());
    const std::vector<std::string> notes = municipality_notes(plan);

    // The English line and menu key 9 go where English went, the menu in English; the switch of
    // language is named once.
    const json* english = municipality_step(plan, "inbound.add", "inbound_did", "0882150501");
    ASSERT_NE(english, nullptr) << plan.dump(1);
    EXPECT_EQ(english->at("arguments").at("inbound_target"), "9002");
    const json* nine = municipality_step(plan, "menu.choice", "choice_digit", "9");
    ASSERT_NE(nine, nullptr) << plan.dump(1);
    EXPECT_EQ(nine->at("arguments").at("choice_target"), "9002");
    EXPECT_TRUE(municipality_holds(notes, "the language English (en) switched FreePBX's prompts for the callers sent to it and "
                             "went on to 9002; here a call's prompts stay in this system's language, and those callers "
                             "go on to 9002 as before"))
        << ::testing::PrintToString(notes);

    // The on-call mobile is named by its name, wherever it was reached from.
    EXPECT_TRUE(municipality_holds(notes, "inbound route 0882150502 Wasserwerk: it rang the outside number 01711234567 (the misc "
                             "destination Bereitschaft Wasserwerk), which nothing here does"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(municipality_holds(notes, "extension 202 sent calls elsewhere (when it did not answer: the outside number "
                             "01711234567 (the misc destination Bereitschaft Wasserwerk)); here an extension rings its "
                             "phone and then its own mailbox, so these calls go to the mailbox of 202"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(municipality_holds(notes, "menu Rathaus, key 8: it dialled *98 (the misc destination Sprachbox), which nothing "
                             "here dials for a caller"))
        << ::testing::PrintToString(notes);

    // The conference rooms, the parking lot and the short codes, by their numbers and names; the
    // rooms' PINs are not repeated.
    EXPECT_TRUE(municipality_holds(notes, "the conference rooms 800 Ratssaal, 801 Fraktionen have no equivalent here and were not "
                             "carried over, so dialling 800 or 801 reaches nothing here"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(municipality_holds(notes, "the parking lot 70 Parken, its calls waiting on 71 to 78, has no equivalent here and "
                             "was not carried over: a call can no longer be parked on 70 and taken up again from "
                             "another phone"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(municipality_holds(notes, "the short codes *72 (Call Forward All Activate), *8 (Directed Call Pickup), *60 (Speaking "
                             "Clock) worked on FreePBX and reach nothing here: a phone here dials *97 for its own "
                             "mailbox (as it did on FreePBX) and *46 to say whether it takes calls; tell the office "
                             "before the old system is switched off (1 more short codes were switched off on FreePBX "
                             "and did nothing there)"))
        << ::testing::PrintToString(notes);
    for (const std::string& note : notes) EXPECT_EQ(note.find("4711"), std::string::npos) << note;

    // Every extension came over with its phone: the devices and the phones' own settings are spoken
    // for, and the one emergency caller number is named.
    EXPECT_TRUE(municipality_holds(notes, "extension 202 showed 0882150999 on emergency calls, its emergency caller id; here an "
                             "extension shows the same number on every call, so a call from it to 110 or 112 shows what "
                             "its other calls show: where the emergency services must see 0882150999, give the "
                             "extension that number under Extensions"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(municipality_holds(notes, "the phone settings of extensions 201, 202, 203 in the dump (dtmfmode, nat, qualify) said "
                             "how each phone spoke to FreePBX; here every phone gets this system's own, so none of "
                             "them came over: a phone that needed one of its own (a fixed address, a codec, NAT) is set "
                             "up again by hand"))
        << ::testing::PrintToString(notes);
    // Of the languages, only the one nothing went through is left to name, last.
    EXPECT_EQ(notes.back(), "the dump holds languages that nothing carried over leads to, so they stay behind: "
                            "Francais (fr)");
    for (const std::string& note : notes) {
        if (note != notes.back()) EXPECT_FALSE(note.starts_with("the dump holds")) << note;
        EXPECT_EQ(note.find("ext-miscdests"), std::string::npos) << note;
        EXPECT_EQ(note.find("app-languages"), std::string::npos) << note;
    }
}

}  // namespace
}  // namespace quolix::moving
