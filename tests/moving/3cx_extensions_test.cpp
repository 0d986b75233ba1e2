/*
 * Runs small 3CX configurations through read_plan and checks the two lists of the resulting plan:
 * steps, which set up the new system, and skipped, the notes on what stays behind or changes. A
 * carried extension gives an endpoint.add followed by an endpoint.update, and one voicemail step
 * may close the list. Two of the tests compare whole lists, so the order of steps and notes is
 * checked along with their wording. The helpers configuration, read_plan and step and the note
 * open_at_all_hours come from the shared fixture.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"

namespace quolix::moving {
namespace {

using namespace test_3cx;

// Expected once whenever an extension is carried over, although no configuration here has an
// AuthID element: it is a general warning and not something found in the export.
const std::string auth_ids =
    "the phones registered with 3CX under an ID of their own (AuthID); here the username is the extension, so every "
    "phone is pointed at the new machine with its extension as the username and the password it had";
const std::string short_password =
    ": its password is shorter than eight characters, so a new one is generated and the phone needs it";
const std::string by_schedule = ", on its own; here the schedule of the number called decides that";
// Ends the note on a forwarding profile, after the bracketed list of cases and places.
const std::string forwarded =
    "; here an extension rings its phone and then its own mailbox, so those calls no longer go there";

// One large configuration covers the rules together, because several notes join extensions: like
// notes are merged, as in "extensions 102, 103". Flags count only as exactly "True". So 104 with
// "true" is treated as switched off, and the "true" in RecordCalls leaves 102 recording no call.
TEST(ThreeCxExtensions, CarryEveryUsableExtensionAndNoteWhatStaysBehind) {
    // 101 has an empty CurrentProfile, so its Available profile applies although Away is listed
    // first; 102 names Away itself; 105 names a profile that does not exist and gets no forwarding
    // note. Within a profile, a branch whose InternalInactive or OutOfHoursInactive is "true" is
    // passed over, which is why extension 103 is missing from the note on 101 and extension 101
    // from the note on 102. The To element decides which target is read: in the Other case it says
    // VoiceMail, so 102 counts and the outside number 999 is ignored.
    const Plan plan = read_plan(configuration(R"(<DN>
        <Extension><Number>10a</Number><Enabled>True</Enabled><AuthPassword>long enough</AuthPassword></Extension>
        <Extension><Number></Number><Enabled>True</Enabled></Extension>
        <Extension><Number>104</Number><FirstName>Off</FirstName><Enabled>true</Enabled></Extension>
        <Extension><Number>107</Number><LastName>Aus</LastName><Enabled>False</Enabled></Extension>
        <Extension>
            <Number>101</Number><FirstName>Anna</FirstName><LastName>Berg</LastName><Enabled>True</Enabled>
            <AuthPassword>abcdefgh</AuthPassword><RecordCalls>True</RecordCalls>
            <EmailAddress>anna@example.org</EmailAddress><OutboundCallerID>Anna &lt;+49 30 1234&gt;</OutboundCallerID>
            <VMEnabled>True</VMEnabled><CurrentProfile></CurrentProfile>
            <HolidaysRoute>VoiceMail.101</HolidaysRoute><BreakTimeRoute>None</BreakTimeRoute>
            <FwdProfiles>
                <FwdProfile><Name>Away</Name><Route><To>RingGroup</To><Internal DN="600"/></Route></FwdProfile>
                <FwdProfile><Name>Available</Name><AvailableRoute>
                    <NoAnswer><To>External</To><External> 0301234 </External></NoAnswer>
                    <Busy><To> External </To><External>0301234</External></Busy>
                    <NotRegistered><To>VoiceMail</To><Internal DN="101"/></NotRegistered>
                    <Other><To>VoiceMail</To><Internal DN="102"/><External>999</External></Other>
                    <Branch InternalInactive="true"><Internal><To>Extension</To><Internal DN="103"/></Internal></Branch>
                    <Branch InternalInactive="false"><Internal><To>IVR</To><Internal DN="800"/></Internal></Branch>
                    <Phone><To>MyPhone</To></Phone><Nothing><To>None</To></Nothing>
                </AvailableRoute></FwdProfile>
            </FwdProfiles>
        </Extension>
        <Extension>
            <Number>102</Number><FirstName>Bo</FirstName><LastName></LastName><Enabled>True</Enabled>
            <AuthPassword>abcdefg</AuthPassword><RecordCalls>true</RecordCalls><EmailAddress>none</EmailAddress>
            <VMEnabled>False</VMEnabled><CurrentProfile>Away</CurrentProfile>
            <FwdProfiles><FwdProfile><Name>Away</Name>
                <Hours OutOfHoursInactive="true"><OutOfOfficeHours><To>Extension</To><Internal DN="101"/></OutOfOfficeHours></Hours>
                <Main><To>RingGroup</To><Internal DN="600"/></Main>
                <Busy><To>VoiceMail</To></Busy>
            </FwdProfile></FwdProfiles>
        </Extension>
        <Extension><Number>103</Number><Enabled>True</Enabled><AuthPassword>ääää</AuthPassword></Extension>
        <Extension><Number>105</Number><FirstName> </FirstName><LastName>Kurz</LastName><Enabled>True</Enabled>
            <CurrentProfile>Gone</CurrentProfile><OutboundCallerID>030 5678</OutboundCallerID></Extension>
        <Extension><Number>106</Number><Enabled>True</Enabled><AuthPassword> pässwörd </AuthPassword>
            <VMEnabled>True</VMEnabled></Extension>
    </DN>)"));

    // The caller id of 101 shows the conversion: from "Anna <+49 30 1234>" the name and the spaces
    // go and the plus becomes 00, giving 0049301234. An extension without one still gets
    // endpoint_caller, as an empty text, while mail is left out altogether, also for the address
    // "none" of 102. A secret appears only for a password of at least eight characters, so 102
    // with seven and 105 with none have no such argument.
    const std::vector<Step> steps = {
        step("extension 101, Anna Berg", "endpoint.add",
             {{"extension", "101"}, {"display_name", "Anna Berg"}, {"secret", "abcdefgh"}}),
        step("extension 101 records every call, mail anna@example.org, shows 0049301234 outside", "endpoint.update",
             {{"key", "101"}, {"display_name", "Anna Berg"}, {"recording", "all"}, {"endpoint_caller", "0049301234"},
              {"mail", "anna@example.org"}}),
        step("extension 102, Bo", "endpoint.add", {{"extension", "102"}, {"display_name", "Bo"}}),
        step("extension 102 records no call", "endpoint.update",
             {{"key", "102"}, {"display_name", "Bo"}, {"recording", "none"}, {"endpoint_caller", ""}}),
        step("extension 103", "endpoint.add", {{"extension", "103"}, {"display_name", ""}}),
        step("extension 103 records no call", "endpoint.update",
             {{"key", "103"}, {"display_name", ""}, {"recording", "none"}, {"endpoint_caller", ""}}),
        step("extension 105, Kurz", "endpoint.add", {{"extension", "105"}, {"display_name", "Kurz"}}),
        step("extension 105 records no call, shows 0305678 outside", "endpoint.update",
             {{"key", "105"}, {"display_name", "Kurz"}, {"recording", "none"}, {"endpoint_caller", "0305678"}}),
        // Eight characters in ten bytes, trimmed as adding the extension trims it.
        step("extension 106", "endpoint.add", {{"extension", "106"}, {"display_name", ""}, {"secret", "pässwörd"}}),
        step("extension 106 records no call", "endpoint.update",
             {{"key", "106"}, {"display_name", ""}, {"recording", "none"}, {"endpoint_caller", ""}}),
        step("voicemail on, if it is not already", "voicemail.toggle", {{"voicemail", "all"}}),
    };
    // What changes a call first, then what changes none; like notes said once.
    const std::vector<std::string> notes = {
        "extension \"10a\" is not digits and was not carried over",
        "extension \"\" is not digits and was not carried over",
        "extension 104, Off, was switched off and was not carried over",
        "extension 107, Aus, was switched off and was not carried over",
        "extension 101 went to the mailbox of 101 on a day off" + by_schedule,
        // Each place with the cases of a call that went there; its own mailbox, named by its number or
        // by none, is no place.
        "extension 101, Anna Berg, sent calls elsewhere in its Available profile (when it did not answer or when it "
        "was busy: the outside number 0301234; in its Other case: the mailbox of 102; for calls from inside: menu "
        "800)" + forwarded,
        "extension 102, Bo, sent calls elsewhere in its Away profile (for every call: ring group 600)" + forwarded,
        "extensions 102, 103, 105 had no mailbox; here voicemail is on for every extension or none, and 101, 106 had "
        "one",
        open_at_all_hours,
        auth_ids,
        // Eight bytes but four characters: adding the extension would refuse 103's.
        "extensions 102, 103: their passwords are shorter than eight characters, so new ones are generated and the "
        "phones need them",
        "extension 105: the export carries no password for it, so a new one is generated and the phone needs it",
    };
    // Vectors are compared element by element, so a step or note in another position fails as
    // surely as a missing one.
    EXPECT_EQ(plan.steps, steps);
    EXPECT_EQ(plan.skipped, notes);
}

TEST(ThreeCxExtensions, NoteIdsOnlyForACarriedExtensionAndVoicemailOnlyForAMailbox) {
    // The mailbox is on but its extension is off, so there is neither a voicemail step nor the
    // note on phone IDs: both depend on an extension that is carried over.
    const Plan switched_off = read_plan(configuration(
        "<DN><Extension><Number>101</Number><Enabled>False</Enabled><VMEnabled>True</VMEnabled></Extension></DN>"));
    EXPECT_TRUE(switched_off.steps.empty());
    EXPECT_EQ(switched_off.skipped,
              (std::vector<std::string>{"extension 101 was switched off and was not carried over", open_at_all_hours}));

    // Neither extension has a mailbox, so voicemail is left alone and nothing is said about it;
    // the mailbox note above needs some with and some without.
    const Plan no_mailbox = read_plan(configuration(
        "<DN><Extension><Number>101</Number><Enabled>True</Enabled><AuthPassword>12345678</AuthPassword></Extension>"
        "<Extension><Number>102</Number><Enabled>True</Enabled><AuthPassword>12345678</AuthPassword></Extension></DN>"));
    // Two extensions with two steps each make four. A voicemail.toggle would be a fifth, at the
    // end, where the next check looks.
    ASSERT_EQ(no_mailbox.steps.size(), 4u);
    EXPECT_EQ(no_mailbox.steps.back().action, "endpoint.update");
    EXPECT_EQ(no_mailbox.skipped, (std::vector<std::string>{open_at_all_hours, auth_ids}));
}

TEST(ThreeCxWithoutEquivalent, NamesTheNumbersOfEachKindFirstOfAll) {
    // The document lists special menu, fax and park, but the notes come as park, fax, special
    // menu, so their order does not follow the document. The blanks around 801 are trimmed. The
    // fax extension has no Number, so it is named by its Name, which happens to read "no number",
    // and the remark about dialling is dropped.
    const Plan plan = read_plan(configuration(R"(<DN>
        <Extension><Number>1x</Number></Extension>
        <SpecialMenu><Number>999</Number></SpecialMenu>
        <FaxExtension><Name>no number</Name></FaxExtension>
        <ParkExtension><Number>800</Number></ParkExtension>
        <ParkExtension><Number> 801 </Number></ParkExtension>
        <Other><ConferencePlaceExtension><Number>700</Number></ConferencePlaceExtension></Other>
    </DN>)"));
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{
                                "the park extensions 800, 801 have no equivalent here and were not carried over, so "
                                "dialling 800 or 801 reaches nothing here",
                                "the fax extension no number without a number has no equivalent here and was not "
                                "carried over",
                                "the special menu 999 has no equivalent here and was not carried over, so dialling 999 "
                                "reaches nothing here",
                                "extension \"1x\" is not digits and was not carried over",
                                open_at_all_hours,
                                // A conference place inside something else is no number of the DN.
                                "the configuration held Other, which this system does not read, so nothing of it came "
                                "over",
                            }));

    // An empty DN still gives the note on opening hours, which therefore depends on no extension.
    const Plan none = read_plan(configuration("<DN/>"));
    EXPECT_EQ(none.skipped, std::vector<std::string>{open_at_all_hours});
}

// A caller id that is no number is not made one out of its digits: it is left out, with a note
// naming it as it was written.
TEST(ThreeCxExtensions, ACallerIdThatIsNoNumberIsLeftOutWithANote) {
    // The parser turns &amp; back into a plain ampersand, so the note quotes the text with "&".
    // Keeping just the digits would have made a number of it, ending in 5666.
    const Plan plan = read_plan(configuration(R"(<DN>
        <Extension><Number>107</Number><Enabled>True</Enabled><OutboundCallerID>+49 30 5&amp;PJSIP/666</OutboundCallerID>
        </Extension></DN>)"));
    // Guards the access to steps[1] below: the extension is carried over in spite of its caller
    // id, with its add and its update.
    ASSERT_EQ(plan.steps.size(), 2u);
    // The argument has to be there and be empty; at() throws if it is missing.
    EXPECT_EQ(plan.steps[1].arguments.at("endpoint_caller"), "");
    const std::string note =
        "extension 107 showed \"+49 30 5&PJSIP/666\" as its caller id, which is not a number, so it shows none here";
    // Only this note is counted, because others stand beside it, such as the one for an extension
    // without a password.
    EXPECT_EQ(std::count(plan.skipped.begin(), plan.skipped.end(), note), 1) << ::testing::PrintToString(plan.skipped);
}

}  // namespace
}  // namespace quolix::moving
