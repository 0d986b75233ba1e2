/*
 * Feeds small FreePBX SQL dumps through read_dump_plan and checks the migration plan that comes
 * back: the steps to carry out and the notes on what was not carried over. Three helpers build the
 * expected steps and the recurring note on recording by direction, so a test states its numbers
 * and names once. The first two tests compare whole plans, where an extra step, a missing note or
 * another order fails. The later two look only at the steps or notes they concern. Each dump is
 * written inside its test, so no test depends on another.
 */
#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "freepbx_plan_fixture.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

// A missing secret leaves the key out of the arguments altogether. In JSON an absent key and an
// empty or null one compare as different, so added("202", "Seven") matches only a step that
// carries no password at all.
json added(std::string number, std::string name, std::optional<std::string> secret = std::nullopt) {
    json arguments = {{"extension", number}, {"display_name", name}};
    if (secret) arguments["secret"] = *secret;
    // The arguments are moved last; number and name were copied into them above because the
    // summary still needs both.
    return plan_step("endpoint.add", "extension " + number + ", " + name, std::move(arguments));
}

// Both recording and endpoint_caller are always present, and the one that does not change is an
// empty string. Extension 203 gets recording "" with caller "0049301234", extension 202 gets
// recording "all" with caller "". The extension goes under "key" here, not under "extension" as in
// an add step.
json updated(std::string number, std::string name, std::string summary, std::string recording, std::string caller) {
    return plan_step("endpoint.update", "extension " + number + " " + summary,
                     {{"key", number}, {"display_name", name}, {"recording", recording}, {"endpoint_caller", caller}});
}

// The values must list the four directions in the order in from outside, out to outside, in from
// inside, out to inside, worded as the dump had them. The outcome completes the sentence, as in
// "records none".
std::string by_direction(std::string number, std::string values, std::string outcome) {
    return "extension " + number + " recorded by direction (" + values +
           "); here a number records every call or none, so it " + outcome;
}

// Expected once for a dump, however many extensions it holds, and only when all four recording
// columns are absent. One column is enough to replace it with notes for each extension.
const std::string no_recording_columns =
    "this dump keeps no per direction recording columns on its extensions, so no recording choice was carried over "
    "for any of them; a FreePBX 17 keeps that elsewhere and the old box has to be looked at";

// Each row carries its own edge case. 0201 keeps its leading zero, while 201A and the empty number
// are refused. One force or yes is enough to record all calls (202, 206); never and no together
// give none (205). 204 says never four times, so nothing is lost and no note by direction follows.
// 206 has a keyword "Secret" that is not taken as the password, and of its two "secret" rows the
// first counts: eight characters in nine bytes.
TEST(FreePbxExtensions, ExtensionsComeOverWithPasswordRecordingCallerAndVoicemail) {
    const json plan = read_dump_plan(
        "INSERT INTO users (extension, name, voicemail, outboundcid, recording_in_external, recording_out_external, "
        "recording_in_internal, recording_out_internal) VALUES\n"
        "('201A','Letter','default','','dontcare','dontcare','dontcare','dontcare'),\n"
        "('','Nobody','default','','dontcare','dontcare','dontcare','dontcare'),\n"
        "('0201','Zero','default','','dontcare','dontcare','dontcare','dontcare'),\n"
        "('202','Seven','novm','','force','dontcare','dontcare','dontcare'),\n"
        "('203','Blank','default','Front desk <+49 30 1234>','dontcare','dontcare','dontcare','dontcare'),\n"
        "('204','Umlaut','default','','never','never','never','never'),\n"
        "('205','Mixed',NULL,'','never','never','no','never'),\n"
        "('206','Eight','default','','yes','no','dontcare','never');\n"
        "INSERT INTO sip (id, keyword, data) VALUES ('0201','secret','abcdefgh'),('202','secret','abcdefg'),\n"
        "('203','secret','abcdefg '),('204','secret','\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4'),('205','account','205'),\n"
        "('206','Secret','other'),('206','secret','p\xc3\xa4sswort'),('206','secret','second');\n");
    // Arrays compare in order, so each update has to follow the add of its own extension, and the
    // single voicemail step comes last. 0201 has no update because it sets neither recording nor
    // caller. The caller of 203 is the part in angle brackets, with + turned into 00 and the
    // spaces dropped: +49 30 1234 becomes 0049301234.
    const json want = plan_of(
        {added("0201", "Zero", "abcdefgh"),
         added("202", "Seven"),
         updated("202", "Seven", "records every call", "all", ""),
         added("203", "Blank"),
         updated("203", "Blank", "shows 0049301234 outside", "", "0049301234"),
         added("204", "Umlaut"),
         updated("204", "Umlaut", "records no call", "none", ""),
         added("205", "Mixed"),
         updated("205", "Mixed", "records no call", "none", ""),
         added("206", "Eight", "p\xc3\xa4sswort"),
         updated("206", "Eight", "records every call", "all", ""),
         plan_step("voicemail.toggle", "voicemail on, if it is not already", {{"voicemail", "all"}})},
        {"extension \"201A\" is not digits and was not carried over",
         "extension \"\" is not digits and was not carried over",
         by_direction("202",
                      "in from outside force, out to outside dontcare, in from inside dontcare, out to inside dontcare",
                      "records every call"),
         by_direction("205", "in from outside never, out to outside never, in from inside no, out to inside never",
                      "records none"),
         by_direction("206", "in from outside yes, out to outside no, in from inside dontcare, out to inside never",
                      "records every call"),
         "extensions 202, 205 had no mailbox; here voicemail is on for every extension or none, and 0201, 203, 204, "
         "206 had one",
         // What changes no call comes after. Seven characters once trimmed, and four characters in eight
         // bytes: both would be refused.
         "extensions 202, 203, 204: their passwords are shorter than eight characters, so new ones are generated and "
         "the phones need them",
         "extension 205: the dump carries no password for it, so a new one is generated and the phone needs it",
         // The settings rows of the phones that no password came from are named by their keywords alone.
         "the phone settings of extensions 205, 206 in the dump (account, Secret, secret) said how each phone spoke "
         "to FreePBX; here every phone gets this system's own, so none of them came over: a phone that needed one "
         "of its own (a fixed address, a codec, NAT) is set up again by hand"});
    EXPECT_EQ(plan, want);
}

// A column that is absent reads as dontcare once another of the four is present. A lone never
// therefore does not mean no recording: 201 gets a note and no update step, unlike 205 above,
// where all four directions said never or no.
TEST(FreePbxExtensions, AbsentRecordingColumnsAreNotFilledIn) {
    struct Case {
        std::string label;
        std::string dump;
        // The whole plan, steps and notes. A single step is wrapped with json::array, since bare
        // braces around one json value may be read as that value itself and not as a list holding
        // it.
        json want;
    } cases[] = {
        {"none of the four: one note for the dump, none for a number that is not digits",
         "INSERT INTO users (extension, name, outboundcid) VALUES ('201','A',''),('x1','B',''),('202','C','55');\n"
         "INSERT INTO sip (id, keyword, data) VALUES ('201','secret','12345678'),('202','secret','12345678');\n",
         plan_of({added("201", "A", "12345678"), added("202", "C", "12345678"),
                  updated("202", "C", "shows 55 outside", "", "55")},
                 {"extension \"x1\" is not digits and was not carried over", no_recording_columns})},
        {"one of the four: the others read dontcare",
         "INSERT INTO users (extension, name, recording_out_internal) VALUES ('201','A','never');\n"
         "INSERT INTO sip (id, keyword, data) VALUES ('201','secret','12345678');\n",
         plan_of(json::array({added("201", "A", "12345678")}),
                 {by_direction("201",
                               "in from outside dontcare, out to outside dontcare, in from inside dontcare, out to "
                               "inside never",
                               "records as the installation does")})},
        {"a number that is not digits alone gives no recording note",
         "INSERT INTO users (extension, name) VALUES ('2 01','A');\n",
         plan_of(json::array(), {"extension \"2 01\" is not digits and was not carried over"})},
        {"nobody with a mailbox: no voicemail step and no notes",
         "INSERT INTO users (extension, name, voicemail, recording_in_external) VALUES ('201','A','novm','dontcare'),"
         "('202','B','','dontcare');\n"
         "INSERT INTO sip (id, keyword, data) VALUES ('201','secret','12345678'),('202','secret','12345678');\n",
         plan_of({added("201", "A", "12345678"), added("202", "B", "12345678")}, {})},
    };
    for (const Case& c : cases) {
        // The label is printed with a failure, which would otherwise show only two plans without
        // saying which case they belong to.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(read_dump_plan(c.dump), c.want);
    }
}

// The value starts with a digit, so picking the digits out of it would still give a number, 1. The
// test holds that the whole value is dropped and not shortened to that.
TEST(FreePbxExtensions, ACallerIdThatIsNoNumberIsLeftOutWithANote) {
    const json plan = read_dump_plan(
        "INSERT INTO users (extension, name, outboundcid) VALUES ('201','A','1):System(touch /tmp/x)');\n"
        "INSERT INTO sip (id, keyword, data) VALUES ('201','secret','12345678');\n");
    // Ends the test here if no plan came back, because the lookups below need an object.
    ASSERT_TRUE(plan.is_object());
    // A step without endpoint_caller and one with an empty caller both pass; only a caller that
    // was carried over fails.
    for (const auto& step : plan["steps"]) EXPECT_EQ(step["arguments"].value("endpoint_caller", ""), "") << step.dump();
    EXPECT_EQ(plan["skipped"].at(0),
              "extension 201 showed \"1):System(touch /tmp/x)\" as its caller id, which is not a number, so it shows none "
              "here");
}

// Here an extension rings its phone for 30 seconds and then its own mailbox. Where the old one
// sent its calls anywhere else, or rang for another time, a note names it, per extension.
TEST(FreePbxExtensions, ForwardingAndRingTimesThatEndOtherwiseHereAreNamed) {
    // Stops after VALUES, so the text appended next has to bring the rows and the closing
    // semicolon.
    const std::string users =
        "INSERT INTO users (extension, name, voicemail, ringtimer, noanswer_dest, busy_dest, chanunavail_dest) "
        "VALUES\n";
    // Follows the rows in each dump and gives the destinations something to resolve to:
    // ext-miscdests,3,1 leads to this mobile, whose surrounding spaces are gone in the note, and
    // ext-group,600,1 to this ring group.
    const std::string secrets =
        "INSERT INTO sip (id, keyword, data) VALUES ('201','secret','12345678'),('202','secret','12345678');\n"
        "INSERT INTO miscdests (id, description, destdial) VALUES ('3','Handy Chef',' 01711234567 ');\n"
        "INSERT INTO ringgroups (grpnum, description, grplist) VALUES ('600','Dispatch','202');\n";
    // Returns only the notes about 201 alone, in plan order. The space after the number matters:
    // it shuts out notes that begin "extension 201:" and the plural ones that begin "extensions
    // 201, 202".
    const auto notes_of = [&](const std::string& rows) {
        const json plan = read_dump_plan(users + rows + secrets);
        std::vector<std::string> notes;
        for (const auto& note : plan.at("skipped")) {
            if (note.get<std::string>().starts_with("extension 201 ")) notes.push_back(note);
        }
        return notes;
    };
    const std::string here =
        "; here an extension rings its phone and then its own mailbox, so these calls go to the mailbox of 201";
    struct Case {
        std::string label;
        // May hold more than the row: the case for the installation's ring time ends the statement
        // and adds a settings insert. A ringtimer of 0 takes the RINGTIMER setting, so 20 there is
        // named, while 0 without that setting gives no note.
        std::string row;
        // Empty means nothing may be said about 201. Destinations elsewhere share one note, in the
        // order unanswered, busy, unreachable, and a differing ring time follows as a second. An
        // empty or NULL destination is not mentioned.
        std::vector<std::string> notes;
    } cases[] = {
        {"its own mailbox in every way, and the default ring time: nothing to say",
         "('201','A','default','0','ext-local,vmu201,1','ext-local,vmb201,1','ext-local,vms201,1');", {}},
        {"itself again, and a ring time of 30 seconds: the same as here",
         "('201','A','default','30','ext-local,201,1','','');", {}},
        {"the installation's ring time, which the dump keeps as 20 seconds",
         "('201','A','default','0','','','');\n"
         "INSERT INTO freepbx_settings (keyword, value) VALUES ('RINGTIMER','20');",
         {"extension 201 rang 20 seconds before its calls went on; here an extension rings 30 seconds"}},
        {"a mobile when unanswered, a ring group when busy, another mailbox when unreachable",
         "('201','A','default','25','ext-miscdests,3,1','ext-group,600,1','ext-local,vmu202,1');",
         {"extension 201 sent calls elsewhere (when it did not answer: the outside number 01711234567 (the misc "
          "destination Handy Chef); when it was busy: 600; when its phone was not reachable: the mailbox of 202)" +
              here,
          "extension 201 rang 25 seconds before its calls went on; here an extension rings 30 seconds"}},
        {"a hang-up and something with no equivalent",
         "('201','A','default','15',' app-blackhole,hangup,1 ','app-disa,1,1',NULL);",
         {"extension 201 sent calls elsewhere (when it did not answer: a hang-up; when it was busy: it pointed at "
          "DISA, which this system has no equivalent for)" + here,
          "extension 201 rang 15 seconds before its calls went on; here an extension rings 30 seconds"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(notes_of(c.row), c.notes);
    }
    // Extensions that rang alike are named in one note.
    const json plan = read_dump_plan(users + "('201','A','default','20','','',''),('202','B','default','20','','','');" +
                                     secrets);
    // Read from the plan directly, because notes_of would filter out a note that names two
    // extensions.
    const auto notes = plan.at("skipped").get<std::vector<std::string>>();
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                        "extensions 201, 202 rang 20 seconds before their calls went on; here an extension rings 30 "
                        "seconds"),
              notes.end())
        << ::testing::PrintToString(notes);
}

}  // namespace
}  // namespace quolix::moving
