/*
 * Follows the inbound routes of a FreePBX dump through announcements, time conditions and
 * hand-written contexts, and checks the steps and notes they end in. Small builder functions spell
 * out the expected steps and sentences, so a case gives little more than route, target, menu and
 * schedule. The large table test reads the shared tables once without routes, then appends each
 * case's additions to that base plan and compares the whole. The tests behind it bring their own
 * dumps for greetings that become menus, chained announcements and time groups without times.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "freepbx_plan_fixture.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

// Recordings Hello and Other have a file, Mute has none. Announcements: 1 plays Hello, then the
// time condition Office; 2 plays Mute, then 201; 5 and 6 play Hello then Other, then 202; 7, 8
// and 9 play Hello, Other and Hello, then 203. Time conditions: Office (a schedule; open 201,
// closed 202), Night (22:00 to 06:00, no schedule; closed ring group 600), Chained (a schedule,
// its open branch another condition), Loop (no schedule, closed into itself) and a second Office
// (over midnight, no schedule of its own; open 204); Xmas, a day off (closed 205), which the unused
// announcement 10 reaches, so that its day off is in every case's plan; and January, neither
// hours nor a date (closed 206).
const std::string shared_tables =
    "INSERT INTO recordings (id, displayname, filename) VALUES ('1','Hello','custom/hello'),('2','Mute',''),"
    "('3','Other','custom/other');\n"
    "INSERT INTO announcement (announcement_id, description, recording_id, post_dest) VALUES\n"
    "('1','','1','timeconditions,1,1'),('2','','2','ext-local,201,1'),('5','','1','app-announcement-6,s,1'),\n"
    "('6','','3','ext-local,202,1'),('7','','1','app-announcement-8,s,1'),('8','','3','app-announcement-9,s,1'),\n"
    "('9','','1','ext-local,203,1'),('10','','1','timeconditions,9,1');\n"
    "INSERT INTO timeconditions (timeconditions_id, displayname, time, truegoto, falsegoto) VALUES\n"
    "('1','Office','3','ext-local,201,1','ext-local,202,1'),('2','Night','4','ext-local,201,1','ext-group,600,1'),\n"
    "('5','Chained','3','timeconditions,1,1','ext-local,202,1'),('6','Loop','4','ext-local,201,1',"
    "'timeconditions,6,1'),\n"
    "('8','Office','4','ext-local,204,1','ext-local,202,1'),('9','Xmas','5','ext-local,201,1','ext-local,205,1'),\n"
    "('10','January','6','ext-local,201,1','ext-local,206,1');\n"
    "INSERT INTO timegroups_details (timegroupid, time) VALUES ('3','08:00-17:00|mon-fri|*|*'),"
    "('4','22:00-06:00|*|*|*'),('5','*|*|25|dec'),('6','*|mon|*|jan');\n";

// An empty did is the catch-all: the text shows it as (any), while the argument stays empty. An
// empty schedule drops the last part of the text, so number("", "201", "Office") reads "number
// (any) rings 201, keeping Office". The announcement keeps its empty default in the cases here,
// because greetings come over as menus.
json number(std::string did, std::string target, std::string schedule, std::string announcement = "") {
    const std::string keeping = schedule.empty() ? "" : ", keeping " + schedule;
    return plan_step("inbound.add", "number " + (did.empty() ? "(any)" : did) + " rings " + target + keeping,
                     {{"inbound_did", did},
                      {"inbound_target", target},
                      {"inbound_announcement", announcement},
                      {"inbound_schedule", schedule}});
}

// The empty closed_target means that no extension rings on the days off, which sets this schedule
// apart from those of all_year_condition. It is expected for 4930113, whose time condition named a
// day that is now a day off.
const json any_hour = plan_step(
    "schedule.add", "schedule At any hour: 00:00 to 23:59, every day except on the days off, which close every number here",
    {{"schedule_name", "At any hour"},
     {"hours_from", "00:00"},
     {"hours_to", "23:59"},
     {"hours_days", "mon-sun"},
     {"closed_announcement", "vm-goodbye"},
     {"closed_target", ""}});

// The schedule of a number that rang `target` at any hour, days off included.
json all_year_condition(std::string target) {
    // The target is also the closed target, so a day off changes nothing for the caller. As the
    // target is part of the schedule's name, numbers ringing 201 and 700 need two schedules, "At
    // any hour to 201" and "At any hour to 700".
    return plan_step("schedule.add",
                     "schedule At any hour to " + target + ": 00:00 to 23:59, every day, and on the days off " + target +
                         " rings",
                     {{"schedule_name", "At any hour to " + target},
                      {"hours_from", "00:00"},
                      {"hours_to", "23:59"},
                      {"hours_days", "mon-sun"},
                      {"closed_announcement", "vm-goodbye"},
                      {"closed_target", target}});
}

std::string at_any_hour(std::string route, std::string target) {
    // Expected for routes that met no time condition on their way. Routes that did meet one and
    // still end on an any-hour schedule, such as 4930103 and 4930114, get a note about that
    // condition instead.
    return "inbound route " + route + ": it rang at any hour, with no time condition in front; here it keeps At any hour to " +
           target + ", which is open all day every day and rings " + target + " on the days off as well";
}

// The plan without the notes on schedules no number keeps and on the rows of the shared tables no
// route of a case took, which depend on the routes of a case and are tested with the whole plan.
json without_unkept_schedules(json plan) {
    // A null plan is handed back as it is. Indexing it with a key would turn it into an object,
    // and the check for null on the base plan would then pass for a dump that gave no plan.
    if (!plan.is_object()) return plan;
    json kept = json::array();
    for (const json& note : plan["skipped"]) {
        // get_ref refers to the text inside the note without copying it, and throws if a note is
        // not a string.
        const std::string& text = note.get_ref<const std::string&>();
        // The first two phrases are one note in its singular and plural form; the last is how the
        // notes on unused rows begin. The filter goes by wording, so a reworded note would stay in
        // the list and show up as a difference.
        if (text.find("comes over, but no number of this plan keeps it") == std::string::npos &&
            text.find("come over, but no number of this plan keeps them") == std::string::npos &&
            !text.starts_with("the dump holds ")) {
            kept.push_back(note);
        }
    }
    plan["skipped"] = std::move(kept);
    return plan;
}

// night_target is where the number went during the hours, which is the condition's open branch.
// Night and Loop both open to 201, hence the default.
std::string over_midnight(std::string route, std::string condition, std::string night_target = "201") {
    return "inbound route " + route + " went through " + condition +
           ", whose hours run over midnight and are no schedule here; the number rings where the old box sent it "
           "outside those hours, within the hours of the schedule it keeps here, and during those hours it no longer "
           "reaches " + night_target;
}

// Three kinds of route share this sentence and get no number: an open branch into a further
// condition, a loop of conditions, and condition 42, which the dump does not define.
std::string another_condition(std::string route) {
    return "inbound route " + route +
           ": it went on to another time condition, and a number keeps one schedule here";
}

// The second announcement of a route is not kept, so its recording plays nowhere.
const std::string other_unplayed =
    "recording Other is asked for, but nothing that comes over plays it: what played it stayed behind";

// Holds the sentence from its verb on; a case puts "inbound route" and the route in front. The
// case of three announcements writes out its second such note in full, because there the kept and
// the dropped recording are both quolix/hello.
const std::string second_greeting =
    "played a second announcement behind the first; a number has one greeting here, so it plays quolix/hello and "
    "goes where quolix/other went";

// The sounds list gives the path without its custom/ folder, while steps and notes name the same
// recording as quolix/hello.
const json hello = {{"name", "Hello"}, {"path", "hello"}};
const json other = {{"name", "Other"}, {"path", "other"}};

// Takes both the menu and the target behind it: the number's own step rings the menu, and the menu
// then rings the target.
std::string greeting_note(std::string route, std::string sound, std::string target, std::string menu) {
    return "inbound route " + route + " played " + sound + " before it rang " + target +
           "; a number's own announcement here plays only while it is closed, so the greeting comes over as menu " +
           menu + ", which plays it whenever the number is open and then rings " + target +
           ", after 5 seconds without a key or at once on any key";
}

json greeting_menu_add(std::string number, std::string sound, std::string target) {
    // Cuts the folder off the sound, so "quolix/hello" and "201" give the label "hello before
    // 201". A sound without a slash would be kept whole, since npos + 1 wraps to 0.
    // greeting_menu_key builds the same label, and the two must stay alike for both steps to speak
    // of one menu.
    const std::string label = sound.substr(sound.find('/') + 1) + " before " + target;
    return plan_step("menu.add", "menu " + label + " as " + number + ": " + sound + ", then " + target + " rings",
                     {{"menu_number", number},
                      {"menu_label", label},
                      {"menu_announcement", sound},
                      {"menu_timeout", target},
                      {"menu_invalid", target}});
}

// Key 0 is the menu's one choice; other keys fall under menu_invalid and silence under
// menu_timeout, and all of them lead to the same target. Cases list this step behind inbound.add,
// because menu keys come last in the plan.
json greeting_menu_key(std::string number, std::string sound, std::string target) {
    const std::string label = sound.substr(sound.find('/') + 1) + " before " + target;
    return plan_step("menu.choice", "menu " + label + ": 0 goes to " + target,
                     {{"choice_menu", number}, {"choice_digit", "0"}, {"choice_target", target}});
}

// The days off of the shared tables (Xmas) close the any-hour schedule too.
const std::string any_hour_days_off =
    "schedule At any hour: the days off close it as they close every schedule here, so the numbers that keep it, "
    "which rang at any hour on the old box, do not ring on 25. dec";

// The hours decide which branch a number takes. 4930103 goes through Night, whose 22:00 to 06:00
// crosses midnight, so the closed branch counts and 600 rings at any hour. 4930113 goes through
// Xmas, a whole day, and rings the closed branch 205. 4930112 meets the second Office, also over
// midnight, but a schedule of that name is there already, so the number keeps it and rings the
// open branch, 204.
TEST(FreePbxInboundRoutes, EveryRouteBecomesOneNumberOrOneNote) {
    // The three lists hold what the routes add to the plan of the shared tables, in the expected
    // order. A recording is listed among the sounds even if nothing plays it in the end: the case
    // of two announcements expects both hello and other, together with the note that Other plays
    // nowhere.
    struct Case {
        std::string label;
        std::string routes;  // rows of incoming: extension, description, destination, cidnum
        std::string custom;
        std::vector<json> steps;
        std::vector<std::string> notes;
        std::vector<json> sounds;
    } cases[] = {
        {"a caller number", "('4930100','Fax','ext-local,201,1','0301234')", "", {},
         {"inbound route 4930100 Fax only applied to calls from 0301234; this system routes by the number called, so it was not carried over"}},
        {"any number straight to an extension, twice: one any-hour schedule",
         "('','All','ext-local,201,1',''),('4930101','Main','ext-queues,700,1',NULL)",
         "",
         {all_year_condition("201"), number("", "201", "At any hour to 201"), all_year_condition("700"),
          number("4930101", "700", "At any hour to 700")},
         {at_any_hour("(any) All", "201"), at_any_hour("4930101 Main", "700")}},
        {"a number left behind falls to the catch-all, and the note says where it rings now",
         "('','All','ext-local,201,1',''),('4930120','Fax','app-blackhole,hangup,1',''),"
         "('4930121','Desk','ext-local,202,1','0301234'),('4930122','Desk','ext-local,202,1','')",
         "",
         {all_year_condition("201"), number("", "201", "At any hour to 201"), all_year_condition("202"),
          number("4930122", "202", "At any hour to 202")},
         {at_any_hour("(any) All", "201"), "inbound route 4930120 Fax: it hung up, and there is nothing to ring for that",
          "inbound route 4930121 Desk only applied to calls from 0301234; this system routes by the number called, so it was not carried over",
          at_any_hour("4930122 Desk", "202"),
          "numbers 4930120, 4930121 were not carried over, so the catch-all for any other number takes their calls "
          "now and they ring 201"}},
        {"an announcement, then a time condition with a schedule",
         "('4930102','Day','app-announcement-1,s,1','')",
         "",
         {greeting_menu_add("9001", "quolix/hello", "201"), number("4930102", "9001", "Office"),
          greeting_menu_key("9001", "quolix/hello", "201")},
         {greeting_note("4930102 Day", "quolix/hello", "201", "9001")},
         {hello}},
        {"hours over midnight ring where the closed branch went",
         "('4930103','Late','timeconditions,2,1','')",
         "",
         // Outside the night it rang the group on every day at every hour, the days off too.
         {all_year_condition("600"), number("4930103", "600", "At any hour to 600")},
         {over_midnight("4930103 Late", "Night")}},
        {"an open branch into another condition", "('4930104','Chain','timeconditions,5,1','')", "", {},
         {another_condition("4930104 Chain")}},
        {"a loop of conditions is cut after eight",
         "('4930105','Loop','timeconditions,6,1','')",
         "",
         {},
         // Said once, however often the loop passed the condition.
         {over_midnight("4930105 Loop", "Loop"), another_condition("4930105 Loop")}},
        {"a condition named like a schedule made before keeps that schedule",
         "('4930112','Twin','timeconditions,8,1','')",
         "",
         {number("4930112", "204", "Office")},
         {}},
        {"a condition of whole days rings where its closed branch went",
         "('4930113','Holiday','timeconditions,9,1','')",
         "",
         // On an ordinary day it rang at any hour.
         {any_hour, number("4930113", "205", "At any hour")},
         {"inbound route 4930113 Holiday went through Xmas, which names days rather than hours and is no schedule "
          "here; those days are days off, and the number keeps where the chain went on an ordinary day",
          any_hour_days_off}},
        {"a condition of neither hours nor whole days",
         "('4930114','Winter','timeconditions,10,1','')",
         "",
         {all_year_condition("206"), number("4930114", "206", "At any hour to 206")},
         {"inbound route 4930114 Winter went through January, which names days rather than hours and is no schedule "
          "here; none of its days could be carried over as days off either, so the number rings all year as it did "
          "on an ordinary day"}},
        {"a condition the dump lacks", "('4930106','Gone','timeconditions,42,1','')", "", {},
         {another_condition("4930106 Gone")}},
        {"two announcements keep the first",
         "('4930107','Two','app-announcement-5,s,1','')",
         "",
         {greeting_menu_add("9001", "quolix/hello", "202"), all_year_condition("9001"),
          number("4930107", "9001", "At any hour to 9001"),
          greeting_menu_key("9001", "quolix/hello", "202")},
         {"inbound route 4930107 Two " + second_greeting, greeting_note("4930107 Two", "quolix/hello", "202", "9001"),
          at_any_hour("4930107 Two", "9001"), other_unplayed},
         {hello, other}},
        {"a third announcement is followed too",
         "('4930108','Three','app-announcement-7,s,1','')",
         "",
         {greeting_menu_add("9001", "quolix/hello", "203"), all_year_condition("9001"),
          number("4930108", "9001", "At any hour to 9001"),
          greeting_menu_key("9001", "quolix/hello", "203")},
         {"inbound route 4930108 Three " + second_greeting,
          "inbound route 4930108 Three played a second announcement behind the first; a number has one greeting here, "
          "so it plays quolix/hello and goes where quolix/hello went",
          greeting_note("4930108 Three", "quolix/hello", "203", "9001"), at_any_hour("4930108 Three", "9001"),
          other_unplayed},
         {hello, other}},
        {"an announcement without a file is passed",
         "('4930109','Mute','app-announcement-2,s,1','')",
         "",
         {all_year_condition("201"), number("4930109", "201", "At any hour to 201")},
         {at_any_hour("4930109 Mute", "201")}},
        {"a hand-written context without the custom file",
         "('4930110','Own',' my-own ,s,1','')",
         "",
         {},
         {"inbound route 4930110 Own points into my-own, which the dump does not define; give me "
          "extensions_custom.conf and I will follow it"}},
        {"a hand-written context the custom file follows",
         "('4930110','Own','my-own,s,1','')",
         "[my-own]\nexten => s,1,Goto(ext-local,203,1)\n",
         {all_year_condition("203"), number("4930110", "203", "At any hour to 203")},
         {at_any_hour("4930110 Own", "203")}},
        {"a context the given custom file lacks",
         "('4930111','Else','my-else,s,1','')",
         "[my-own]\nexten => s,1,Goto(ext-local,203,1)\n",
         {},
         {"inbound route 4930111 Else: it pointed at my-else, which this system has no equivalent for"}},
    };

    // What the time conditions alone give; every case adds its routes behind it.
    const json base = without_unkept_schedules(read_dump_plan(shared_tables));
    // Checked before the loop because push_back on a null base would quietly build an object out
    // of it, and each case would then fail with a difference that hides the real cause.
    ASSERT_FALSE(base.is_null());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A copy for each case, so the steps and notes of one do not pile up in the next.
        json want = base;
        // Appending is enough because what the routes give stands behind what the shared tables
        // give, in the steps, the notes and the sounds alike. A change that put a step of a route
        // further forward would need the expected plan built another way.
        for (const json& step : c.steps) want["steps"].push_back(step);
        for (const std::string& note : c.notes) want["skipped"].push_back(note);
        for (const json& sound : c.sounds) want["sounds"].push_back(sound);
        // Rows in the cases must give these four columns in this order. An empty cidnum and NULL
        // both leave a route open to all callers, as 4930101 shows with its NULL.
        const std::string routes =
            "INSERT INTO incoming (extension, description, destination, cidnum) VALUES " + c.routes + ";\n";
        // The custom text makes a difference even when it does not help: without one, the route
        // into my-own is answered by asking for the file, while a given file that lacks my-else
        // leads to the note that the context has no equivalent here.
        EXPECT_EQ(without_unkept_schedules(read_dump_plan(shared_tables + routes, c.custom)), want);
    }
}

// A number's own announcement plays here only while it is closed: a greeting callers heard first
// becomes a menu that plays it and then rings the target, one menu per greeting and target, under
// a number nothing of the dump has.
TEST(FreePbxInboundRoutes, AGreetingInFrontOfARouteIsAMenuBeforeItsTarget) {
    // The routes differ in what stands before 201: 4930100 has the greeting and Office, 4930101
    // the greeting alone, 4930102 Office alone. So the first two need a menu and the third must
    // not get one. Extension 9001 is there to push the menu's number on to 9002.
    const std::string dump =
        "INSERT INTO users (extension, name) VALUES ('201','Anna'),('9001','Nine');\n"
        "INSERT INTO recordings (id, displayname, filename) VALUES ('1','Hello','custom/hello');\n"
        "INSERT INTO announcement (announcement_id, recording_id, post_dest) VALUES\n"
        "('1','1','timeconditions,1,1'),('2','1','ext-local,201,1');\n"
        "INSERT INTO timeconditions (timeconditions_id, displayname, time, truegoto, falsegoto) VALUES\n"
        "('1','Office','3','ext-local,201,1','app-blackhole,hangup,1');\n"
        "INSERT INTO timegroups_details (timegroupid, time) VALUES ('3','08:00-17:00|mon-fri|*|*');\n"
        "INSERT INTO incoming (extension, description, destination) VALUES\n"
        "('4930100','Main','app-announcement-1,s,1'),('4930101','Side','app-announcement-2,s,1'),"
        "('4930102','Back','timeconditions,1,1');\n";
    const json plan = read_dump_plan(dump);
    ASSERT_FALSE(plan.is_null());

    json numbers = json::array();
    for (const json& step : plan["steps"]) {
        if (step["action"] != "inbound.add") continue;
        // Packs a number into one string of did, target, announcement and schedule. In "4930100 ->
        // 9002 /Office" the blank before the slash shows that the announcement is empty, as it
        // must be when the menu already plays the greeting.
        numbers.push_back(step["arguments"]["inbound_did"].get<std::string>() + " -> " +
                          step["arguments"]["inbound_target"].get<std::string>() + " " +
                          step["arguments"]["inbound_announcement"].get<std::string>() + "/" +
                          step["arguments"]["inbound_schedule"].get<std::string>());
    }
    // Both greetings play Hello before 201: one menu, 9002, since 9001 is an extension.
    EXPECT_EQ(numbers, json({"4930100 -> 9002 /Office", "4930101 -> 9002 /At any hour to 9002", "4930102 -> 201 /Office"}));
    // Both kinds of menu step are gathered, so a separate menu for the second route would show up
    // as extra entries and fail the comparison.
    json menus = json::array();
    for (const json& step : plan["steps"]) {
        if (step["action"] == "menu.add" || step["action"] == "menu.choice") menus.push_back(step);
    }
    EXPECT_EQ(menus, json({greeting_menu_add("9002", "quolix/hello", "201"),
                           greeting_menu_key("9002", "quolix/hello", "201")}));
    const json notes = plan["skipped"];
    // Both routes get a greeting note of their own although they share menu 9002. The notes are
    // searched for and not compared as a list, so this test does not depend on what else the plan
    // notes; the full list is printed on failure.
    EXPECT_NE(std::find(notes.begin(), notes.end(), greeting_note("4930100 Main", "quolix/hello", "201", "9002")),
              notes.end())
        << notes.dump(1);
    EXPECT_NE(std::find(notes.begin(), notes.end(), greeting_note("4930101 Side", "quolix/hello", "201", "9002")),
              notes.end())
        << notes.dump(1);
}

// A practice's main number behind two greetings and a time condition is carried to where the
// time condition sent it in hours; the first greeting comes over, the second is noted.
TEST(FreePbxInboundRoutes, ChainedAnnouncementsInFrontOfATimeConditionAreFollowed) {
    // The way of the call is announcement 1 with Hello, announcement 2 with Other, then Office and
    // its open branch, 201. The closed branch is empty, so a target can come from the open one
    // alone.
    const std::string dump =
        "INSERT INTO recordings (id, displayname, filename) VALUES ('1','Hello','custom/hello'),"
        "('3','Other','custom/other');\n"
        "INSERT INTO announcement (announcement_id, recording_id, post_dest) VALUES\n"
        "('1','1','app-announcement-2,s,1'),('2','3','timeconditions,1,1');\n"
        "INSERT INTO timeconditions (timeconditions_id, displayname, time, truegoto, falsegoto) VALUES\n"
        "('1','Office','3','ext-local,201,1','');\n"
        "INSERT INTO timegroups_details (timegroupid, time) VALUES ('3','08:00-17:00|mon-fri|*|*');\n"
        "INSERT INTO incoming (extension, description, destination) VALUES ('4930100','Main','app-announcement-1,s,1');\n";
    const json plan = read_dump_plan(dump);
    ASSERT_FALSE(plan.is_null());
    const json steps = plan["steps"];
    // The menu made for the greeting comes before the number in the plan, so the number is found
    // by its action and not by its position.
    auto number = std::find_if(steps.begin(), steps.end(), [](const json& s) { return s["action"] == "inbound.add"; });
    // Has to stop the test here, because the next check reads through the iterator and end()
    // refers to no step. The plan is printed to show what came instead.
    ASSERT_NE(number, steps.end()) << plan.dump(1);
    // 9001 is the menu that plays Hello, and Office is the condition reached behind both
    // announcements. Had the chain been followed for one announcement only, the number would have
    // no such schedule to keep.
    EXPECT_EQ(*number, plan_step("inbound.add", "number 4930100 rings 9001, keeping Office",
                                 {{"inbound_did", "4930100"},
                                  {"inbound_target", "9001"},
                                  {"inbound_announcement", ""},
                                  {"inbound_schedule", "Office"}}));
    // The whole list is compared, so a note about ringing at any hour would fail the test: this
    // route did have a time condition in front. The notes run from the dropped announcement over
    // the new menu to the recording left without a player.
    EXPECT_EQ(plan["skipped"],
              json({"inbound route 4930100 Main " + second_greeting,
                    greeting_note("4930100 Main", "quolix/hello", "201", "9001"), other_unplayed}));
}

// Without the times of a time group nobody can say when its time condition was open: both the
// schedule's note and the route's say so, rather than that it named days.
TEST(FreePbxInboundRoutes, ATimeGroupWithoutTimesIsSaidToHaveNone) {
    // timegroups_groups gives group 3 its name, Hours, which the schedule's note uses, but no row
    // here gives the group any times.
    const std::string conditions =
        "INSERT INTO timeconditions (timeconditions_id, displayname, time, truegoto, falsegoto) VALUES\n"
        "('1','Office','3','ext-local,201,1','ext-local,202,1');\n"
        "INSERT INTO timegroups_groups (id, description) VALUES ('3','Hours');\n"
        "INSERT INTO incoming (extension, description, destination) VALUES ('4930100','Main','timeconditions,1,1');\n";
    // Both notes send the number to where the condition went outside its hours. That is the
    // falsegoto, so 202 has to ring and not 201.
    const std::vector<std::string> notes = {
        "schedule Office: its time group Hours has no times in the dump, so when it was open is not known and it was "
        "left behind; the numbers that went through it ring where it sent calls outside its hours",
        "inbound route 4930100 Main went through Office, whose time group has no times in the dump; the number rings "
        "where it sent calls outside its hours, on the Standard schedule"};
    // Times for group 4, which no condition uses. With this text the table of times exists but has
    // no row for group 3; without it the table itself is absent. Schedule and route must be noted
    // the same way in both.
    const std::string other_group =
        "INSERT INTO timegroups_details (timegroupid, time) VALUES ('4','08:00-17:00|mon-fri|*|*');\n";
    // The braces make a temporary list of two strings that lives until the loop ends, so taking
    // its elements by reference is valid.
    for (const std::string& details : {std::string(), other_group}) {
        SCOPED_TRACE(details.empty() ? "no table of times" : "no times of that group");
        const json plan = read_dump_plan(conditions + details);
        ASSERT_FALSE(plan.is_null());
        // The other group's times, which nothing uses, are named as not carried.
        std::vector<std::string> want = notes;
        // The unused row of group 4 adds one note, expected behind those on the schedule and the
        // route.
        if (!details.empty()) {
            want.push_back("the dump holds time rules that nothing carried over leads to, so they stay behind: "
                           "08:00-17:00|mon-fri|*|* of time group 4");
        }
        EXPECT_EQ(plan["skipped"], json(want));
        // With no menus in this dump no keys follow, so the number is the last step. Its empty
        // schedule is what the route's note calls the Standard schedule, and the step's text
        // therefore names none.
        EXPECT_EQ(plan["steps"].back(), plan_step("inbound.add", "number 4930100 rings 202",
                                                  {{"inbound_did", "4930100"},
                                                   {"inbound_target", "202"},
                                                   {"inbound_announcement", ""},
                                                   {"inbound_schedule", ""}}));
    }
}

}  // namespace
}  // namespace quolix::moving
