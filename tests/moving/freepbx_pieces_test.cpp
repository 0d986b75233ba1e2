/*
 * Checks the helpers that turn rows of a SQL dump into numbers, sounds and notes, one helper at a
 * time instead of through a whole plan. A test fills a SqlDump with add_table, usually wraps it in
 * a DumpContext, and calls the helper on literal input. Destinations become either a number to
 * ring or a note. Recordings must be read into a lookup before a sound can be found through them,
 * and the sounds and notes then collect in a Plan, so calls that share one Plan build on each
 * other.
 */
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dump_fixture.hpp"
#include "moving/freepbx_context.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/freepbx_recordings.hpp"
#include "moving/freepbx_settings_rows.hpp"

namespace quolix::moving {
namespace {

// The expected result for a destination that can be rung: a number and an empty second half.
MappedDestination to(std::string number) { return {std::move(number), {}}; }
// The counterpart: no number, only the reason. Reasons begin with "it" so that a label can stand
// in front, as in "menu 3, on a wrong key: it pointed nowhere".
MappedDestination noted(std::string note) { return {std::nullopt, std::move(note)}; }

// Builds the sentence that many cases share, so a case gives only its middle: "paging" yields "it
// pointed at paging, which this system has no equivalent for".
std::string no_equivalent(std::string_view what) {
    return fmt::format("it pointed at {}, which this system has no equivalent for", what);
}

// A destination is read as context, number and priority, separated by commas. Blanks around the
// parts are ignored and the priority may be missing, so "ext-local,201" and " ext-local , 201 ,1"
// both give 201.
TEST(FreePbxDestinations, MapsEveryKindOfDestination) {
    SqlDump dump;
    add_table(dump, "ivr_details", {"id", "name"}, {{"3", "Main"}, {"4", "Night"}});
    DumpContext context(dump);
    // A menu can be in three states, each with its own outcome: 3 has a number and maps to 7003, 4
    // is known without a number, and 9 is absent, which the note words as not being in the dump.
    context.menu_numbers["3"] = "7003";
    context.menu_numbers["4"] = std::nullopt;  // read, but not carried over

    // The prefixes vmb, vmu and vms are taken off before the number is named, even when repeated:
    // vmbvmb201 still reads 201. An empty number under ext-local also counts as a mailbox, which
    // leaves a gap in the sentence.
    const std::string mailbox_201 = "it went straight to the mailbox of 201, which is not a thing to ring here";
    struct Case {
        std::string_view destination;
        MappedDestination want;
    } cases[] = {
        {"ext-local,201,1", to("201")},
        {"from-did-direct,201,1", to("201")},
        {"ext-local,201", to("201")},
        {" ext-local , 201 ,1", to("201")},
        {"ext-queues,400,1", to("400")},  // the shape of the number counts, not the plan
        {"ext-group,600,1", to("600")},
        {"ext-local,vmb201,1", noted(mailbox_201)},
        {"ext-local,vmu201,1", noted(mailbox_201)},
        {"ext-local,vms201,1", noted(mailbox_201)},
        {"ext-local,vmbvmb201,1", noted(mailbox_201)},
        {"ext-local,,1", noted("it went straight to the mailbox of , which is not a thing to ring here")},
        {"ext-group,,1", noted(no_equivalent("ext-group ()"))},
        {"ext-queues,support,1", noted(no_equivalent("ext-queues (support)"))},
        {"from-did-direct,abc,1", noted(no_equivalent("from-did-direct"))},
        {"ivr-3,s,1", to("7003")},
        {"ivr-4,s,1", noted("it pointed at the menu ivr-4, which was not carried over")},
        {"ivr-9,s,1", noted("it pointed at the menu ivr-9, which the dump does not have")},
        {"ivr-", noted("it pointed at the menu ivr-, which the dump does not have")},
        {"", noted("it pointed nowhere")},
        {",201,1", noted("it pointed nowhere")},
        {"app-blackhole,hangup,1", noted("it hung up, and there is nothing to ring for that")},
        {"app-directory,1,1", noted(no_equivalent("the directory"))},
        {"app-announcement-2,s,1",
         noted("it played an announcement and went on, which is offered on an inbound route only")},
        {"timeconditions,1,1", noted("it went on to another time condition, and a number keeps one schedule here")},
        {"timeconditions-2,1,1", noted("it went on to another time condition, and a number keeps one schedule here")},
        {"ext-fax,1,1", noted(no_equivalent("fax or follow me"))},
        {"ext-findmefollow,201,1", noted(no_equivalent("fax or follow me"))},
        {"app-disa,1,1", noted(no_equivalent("DISA"))},
        {"ext-meetme,1,1", noted(no_equivalent("a conference room"))},
        {"ext-confbridge,1,1", noted(no_equivalent("a conference room"))},
        {"ext-paging,1,1", noted(no_equivalent("paging"))},
        {"ext-intercom,1,1", noted(no_equivalent("paging"))},
        {"app-daynight,0,1", noted(no_equivalent("a day/night switch"))},
        {"app-callback,1,1", noted(no_equivalent("a callback"))},
        {"ext-foo,5,1", noted(no_equivalent("ext-foo (5)"))},
        {"custom-foo,s,1", noted(no_equivalent("custom-foo"))},
        {"EXT-LOCAL,201,1", noted(no_equivalent("EXT-LOCAL"))},  // contexts match exactly
    };
    // The streamed destination tells which row failed, as all rows share this one expectation.
    for (const Case& c : cases) EXPECT_EQ(map_destination(context, c.destination), c.want) << c.destination;
}

// Redirects are followed four times at most, which also puts an end to contexts that point at each
// other in a circle.
TEST(FreePbxDestinations, FollowsHandWrittenContextsAFewTimesAtMost) {
    SqlDump dump;
    DumpContext context(dump);
    // Each entry sends a context on to another destination. From "a" the four steps lead to b, c,
    // d and e, so "e" itself is reported as unknown and its redirect to 202 is not used. Starting
    // at "d" takes only two steps and reaches 202. The blanks around " d " must not break the
    // chain.
    context.custom_gotos = {
        {"sales", "ext-local,201,1"},
        // A chain of five: the fourth gives "e", which is mapped as it stands.
        {"a", "b,s,1"},
        {"b", "c,s,1"},
        {"c", " d ,s,1"},
        {"d", "e,s,1"},
        {"e", "ext-local,202,1"},
        {"ext-local", "ext-group,600,1"},  // a known name is never followed
        {"both", "ext-local,203,1"},
        {"from-did-direct", "ext-local,204,1"},
        {"to-branch", "picky,s,1"},
    };
    // "both" and "from-did-direct" also have a redirect above. For "both" the branching wins and
    // gives a note, while "from-did-direct" is a built-in name, so neither entry affects it and
    // 206 is mapped directly.
    context.branching_contexts = {"both", "picky", "from-did-direct"};

    // Kept as a template because the note names the context where the branching was found:
    // "to-branch" redirects to "picky", and the note says picky. Being an ordinary string, it has
    // to pass through fmt::runtime, as fmt otherwise checks formats at compile time.
    const std::string branches = "it went into {}, a context somebody wrote by hand that sends the call one way or "
                                 "another; those branches were not read, so nothing is carried over for it";
    struct Case {
        std::string_view destination;
        MappedDestination want;
    } cases[] = {
        {"sales,s,1", to("201")},
        {"d,s,1", to("202")},
        {"a,s,1", noted(no_equivalent("e"))},
        {"ext-local,205,1", to("205")},
        {"both,s,1", noted(fmt::format(fmt::runtime(branches), "both"))},    // branching beats the redirect
        {"to-branch,s,1", noted(fmt::format(fmt::runtime(branches), "picky"))},
        {"from-did-direct,206,1", to("206")},  // a known name is mapped like any other
        {"nowhere-known,s,1", noted(no_equivalent("nowhere-known"))},
    };
    for (const Case& c : cases) EXPECT_EQ(map_destination(context, c.destination), c.want) << c.destination;

    // Without any redirect a branching context is still noted.
    DumpContext branching_only(dump);
    branching_only.branching_contexts = {"picky"};
    EXPECT_EQ(map_destination(branching_only, "picky,s,1"), noted(fmt::format(fmt::runtime(branches), "picky")));
}

// The result is a plain string, empty when there is nothing to ring. The reason then goes into
// plan.skipped behind the given label.
TEST(FreePbxDestinations, TargetOrSkipNotesUnderTheLabel) {
    SqlDump dump;
    DumpContext context(dump);
    Plan plan;
    // An empty destination yields no note here, although map_destination answers the same input
    // with "it pointed nowhere".
    EXPECT_EQ(target_or_skip(context, "", "menu 3, on a wrong key", plan), "");
    EXPECT_TRUE(plan.skipped.empty());
    EXPECT_EQ(target_or_skip(context, "ext-local,201,1", "menu 3, on a wrong key", plan), "201");
    EXPECT_TRUE(plan.skipped.empty());
    // Blanks alone are not treated like the empty string: they do produce a note.
    EXPECT_EQ(target_or_skip(context, "  ", "menu 3, when nobody presses", plan), "");
    EXPECT_EQ(target_or_skip(context, ",201,1", "menu 3, on a wrong key", plan), "");
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{"menu 3, when nobody presses: it pointed nowhere",
                                                       "menu 3, on a wrong key: it pointed nowhere"}));
}

TEST(FreePbxRecordings, ReadsTheFilesOfEachRecording) {
    SqlDump dump;
    // The rows cover the shapes a filename can take: several files joined by &, empty pieces
    // between or before them, a directory without a file, an empty value and a row that ends
    // before the column. Id 7 appears twice, and the later row wins.
    add_table(dump, "recordings", {"id", "displayname", "filename"},
              {
                  {"1", "Welcome", "custom/welcome"},
                  {"2", "Several", "custom/a&custom/b&&custom/c"},
                  {"3", "Leading", "&custom/b"},
                  {"4", "", "custom/closed"},
                  {"5", "Dir", "custom/"},
                  {"6", "Empty", ""},
                  {"7", "Old", "custom/old"},
                  {"7", "New", "custom/new"},
                  {"8", "No file"},
              });
    DumpContext context(dump);
    read_recording_row(table_rows(dump, "recordings"), context.recording_lookup);

    // Each entry holds the display name, the first file and the further files, with directories
    // removed. "custom/a&custom/b&&custom/c" becomes a, then b and c, as the empty piece is
    // skipped. In "&custom/b" the first file is therefore b.
    const RecordingLookup want = {
        {"1", {"Welcome", "welcome", {}}},
        {"2", {"Several", "a", {"b", "c"}}},
        {"3", {"Leading", "b", {}}},
        {"4", {"", "closed", {}}},
        {"5", {"Dir", "", {}}},
        {"6", {"Empty", "", {}}},
        {"7", {"New", "new", {}}},
        {"8", {"No file", "", {}}},
    };
    EXPECT_EQ(context.recording_lookup, want);
    // Four inputs give two names. Only the part behind the last slash is kept, so "a/b/c" becomes
    // c, and the empty name comes back once at most.
    EXPECT_EQ(collect_file_names(std::vector<std::string>{"", "x/", "a/b/c", ""}), (std::vector<std::string>{"", "c"}));

    Plan plan;
    // The sound is named after the display name in lower case, with quolix/ in front. Asking for
    // it also records the sound in the plan.
    EXPECT_EQ(recording_sound(context, "1", plan), "quolix/welcome");
    EXPECT_EQ(recording_sound(context, "4", plan), "quolix/closed");  // named by its file
    EXPECT_EQ(recording_sound(context, "7", plan), "quolix/new");
    // A directory only, an empty filename, a missing column, an unknown id and an empty id all
    // give no sound. The two checks below make sure they leave neither a sound nor a note behind.
    for (std::string_view without_file : {"5", "6", "8", "99", ""}) {
        EXPECT_EQ(recording_sound(context, without_file, plan), std::nullopt) << without_file;
    }
    // Sounds stand in the order they were asked for. Recording 4 has no display name, so its file
    // name fills both fields.
    EXPECT_EQ(plan.sounds, (std::vector<PlanSound>{{"Welcome", "welcome"}, {"closed", "closed"}, {"New", "new"}}));
    EXPECT_TRUE(plan.skipped.empty());

    // Several files: noted once, however often the recording is asked for.
    EXPECT_EQ(recording_sound(context, "2", plan), "quolix/several");
    // The name comes from the display name Several, not from its first file a. This second request
    // must return the same sound without adding anything to the plan.
    EXPECT_EQ(recording_sound(context, "2", plan), "quolix/several");
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{
                                "recording Several plays several files one after another and here it is one file: a "
                                "comes over, b, c does not, so whatever plays it says less than it did"}));
    // Three sounds were there before, and two requests for recording 2 add just one.
    EXPECT_EQ(plan.sounds.size(), 4u);
}

// A dump of announcements in front of inbound routes: 3 plays recording 5 and goes on to an
// extension, 4 plays recording 6 and goes on to announcement 3, 8 plays a recording without a
// file, 9 a recording that does not exist.
SqlDump announcement_dump() {
    SqlDump dump;
    add_table(dump, "recordings", {"id", "displayname", "filename"},
              {{"5", "Hello", "custom/hello"}, {"6", "Also", "custom/also"}, {"7", "Silent", ""}});
    add_table(dump, "announcement", {"announcement_id", "recording_id", "post_dest"},
              {
                  {"3", "5", "ext-local,201,1"},
                  {"3", "6", "ext-local,999,1"},  // a later row of the same id is never read
                  {"4", "6", "app-announcement-3,s,1"},
                  {"8", "7", "ext-group,600,1"},
                  {"9", "42", "ext-queues,400,1"},
                  {"10"},
              });
    // Supplies the route whose number and description open the note about a second announcement:
    // "inbound route 0301234 Office".
    add_table(dump, "incoming", {"extension", "description", "destination"}, {{"0301234", "Office", ""}});
    return dump;
}

// follow_announcement changes both strings it is given: the destination becomes the one behind the
// announcement, and the greeting is filled in if the recording has a sound.
TEST(FreePbxRecordings, AnnouncementInFrontOfARouteBecomesItsGreeting) {
    const SqlDump dump = announcement_dump();
    DumpContext context(dump);
    read_recording_row(table_rows(dump, "recordings"), context.recording_lookup);
    const RowMap route = table_rows(dump, "incoming")[0];

    // An announcement that is found but has no onward destination leaves an empty one, as 10
    // shows. When none is found, as with 77, a missing id or another context, the destination
    // stays as it was.
    struct Case {
        std::string destination;
        std::string announcement;
        std::string want_destination;
        std::string want_announcement;
    } cases[] = {
        {"app-announcement-3,s,1", "", "ext-local,201,1", "quolix/hello"},
        {"app-announcement-3", "", "ext-local,201,1", "quolix/hello"},
        {"app-announcement-8,s,1", "", "ext-group,600,1", ""},   // no file: passed over, no note
        {"app-announcement-9,s,1", "", "ext-queues,400,1", ""},  // no recording
        {"app-announcement-10,s,1", "", "", ""},                 // no post destination
        {"app-announcement-77,s,1", "", "app-announcement-77,s,1", ""},
        {"app-announcement-", "", "app-announcement-", ""},
        {"ext-local,201,1", "", "ext-local,201,1", ""},
    };
    // Each case is copied because the call overwrites its strings. The original destination is
    // kept in given for the failure messages.
    for (Case c : cases) {
        Plan plan;
        const std::string given = c.destination;
        follow_announcement(context, c.destination, c.announcement, route, plan);
        EXPECT_EQ(c.destination, c.want_destination) << given;
        EXPECT_EQ(c.announcement, c.want_announcement) << given;
        EXPECT_TRUE(plan.skipped.empty()) << given;
    }

    // Two in a row: the first greeting stays, and a note says the second is dropped.
    Plan plan;
    // One call follows one announcement only, so the chain takes two. The first sets the greeting
    // from recording 6 and moves on to announcement 3. The second finds a greeting already set,
    // keeps it, and still moves the destination on to extension 201.
    std::string destination = "app-announcement-4,s,1";
    std::string announcement;
    follow_announcement(context, destination, announcement, route, plan);
    EXPECT_EQ(destination, "app-announcement-3,s,1");
    EXPECT_EQ(announcement, "quolix/also");
    follow_announcement(context, destination, announcement, route, plan);
    EXPECT_EQ(destination, "ext-local,201,1");
    EXPECT_EQ(announcement, "quolix/also");
    EXPECT_EQ(plan.skipped,
              (std::vector<std::string>{
                  "inbound route 0301234 Office played a second announcement behind the first; a number has one "
                  "greeting here, so it plays quolix/also and goes where quolix/hello went"}));
    // Hello is listed too, although its greeting was dropped, because its sound was looked up for
    // the note.
    EXPECT_EQ(plan.sounds, (std::vector<PlanSound>{{"Also", "also"}, {"Hello", "hello"}}));
}

// Unlike follow_announcement, this only reads: announcement 4 gives its own sound, and the
// destination behind it is not followed.
TEST(FreePbxRecordings, SoundOfTheAnnouncementADestinationNames) {
    const SqlDump dump = announcement_dump();
    DumpContext context(dump);
    read_recording_row(table_rows(dump, "recordings"), context.recording_lookup);
    Plan plan;
    EXPECT_EQ(announcement_sound(context, "app-announcement-3", plan), "quolix/hello");
    EXPECT_EQ(announcement_sound(context, "app-announcement-4,s,1", plan), "quolix/also");
    // The element type is written out because a braced list mixing std::nullopt with string
    // literals has no type the loop could deduce. The values cover no destination, no id, a
    // recording without a file, a row without a recording, an unknown announcement and another
    // context.
    for (std::optional<std::string_view> none : std::initializer_list<std::optional<std::string_view>>{
             std::nullopt, "app-announcement-", "app-announcement-8", "app-announcement-10", "app-announcement-77",
             "ext-local,201,1"}) {
        EXPECT_EQ(announcement_sound(context, none, plan), std::nullopt) << none.value_or("(none)");
    }
}

TEST(FreePbxRecordings, MenusWhoseAnnouncementCanBePlayed) {
    SqlDump dump;
    add_table(dump, "recordings", {"id", "displayname", "filename"}, {{"5", "Hello", "custom/hello"}, {"6", "Dir", "x/"}});
    // The announcement column comes before the id here, so cells have to be found by column name.
    // Only menus 12 and 2 qualify: 13 names no recording, 14 one without a file, 15 an unknown
    // one, and the last row plays recording 5 but has no id.
    add_table(dump, "ivr_details", {"announcement", "id"},
              {{"5", "12"}, {"", "13"}, {"6", "14"}, {"99", "15"}, {"5", "2"}, {"5"}});
    RecordingLookup recordings;
    read_recording_row(table_rows(dump, "recordings"), recordings);
    EXPECT_EQ(menus_with_recordings(table_rows(dump, "ivr_details"), recordings), (std::vector<std::string>{"12", "2"}));
    EXPECT_EQ(row_id(table_rows(dump, "ivr_details")[5]), std::nullopt);
    EXPECT_EQ(row_id(table_rows(dump, "ivr_details")[0]), "12");
}

TEST(FreePbxSettingsRows, ReadsTheFirstExactRow) {
    SqlDump dump;
    // Ids and keywords are compared exactly, including case and blanks, so "201 " is a different
    // id from "201". Where two rows match, the first one counts, unlike recordings, where the last
    // does.
    add_table(dump, "sip", {"id", "keyword", "data"},
              {
                  {"201", "Secret", "capital"},
                  {"201", "secret", "first"},
                  {"201", "secret", "second"},
                  {"202", "secret"},  // no data
                  {"201 ", "host", "padded id"},
              });
    add_table(dump, "pjsip", {"id", "keyword", "data"}, {{"1", "sip_server", "sip.example.net"}});
    add_table(dump, "queues_details", {"id", "keyword", "data"},
              {{"400", "member", "Local/201@from-queue/n,0"}, {"400", "members", "x"}, {"400", "Member", "y"},
               {"401", "member", "z"}, {"400"}});
    const DumpContext context(dump);

    // A missing table, a missing row and a row without data all give the same empty text, so a
    // caller cannot tell them apart.
    struct Case {
        std::string_view table, id, keyword, want;
    } cases[] = {
        {"sip", "201", "secret", "first"},
        {"sip", "201", "Secret", "capital"},
        {"sip", "201", "SECRET", ""},
        {"sip", "202", "secret", ""},
        {"sip", "201", "host", ""},
        {"sip", "201 ", "host", "padded id"},
        {"pjsip", "1", "sip_server", "sip.example.net"},
        {"pjsip", "1", "from_user", ""},
        {"iax", "1", "secret", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyword_value(context, c.table, c.id, c.keyword), c.want) << c.table << "/" << c.id << "/" << c.keyword;
    }

    std::vector<std::string> members;
    // Of the five rows only the first belongs to queue 400 and has exactly the keyword member. The
    // others differ in keyword, case or queue, or have no keyword at all.
    for (const RowMap row : table_rows(dump, "queues_details")) {
        if (is_queue_member_row("400", row)) members.emplace_back(row.text("data"));
    }
    EXPECT_EQ(members, (std::vector<std::string>{"Local/201@from-queue/n,0"}));
}

// Numbers come from the extension column of users and queues and from grpnum of ring groups. 201
// is both a user and a group but is kept once, and the group without a number adds nothing.
TEST(FreePbxSettingsRows, GathersEachNumberInUseOnce) {
    SqlDump dump;
    add_table(dump, "users", {"extension", "name"}, {{"201", "Anna"}, {"202", "Ben"}});
    add_table(dump, "ringgroups", {"description", "grpnum"}, {{"Sales", "201"}, {"No number"}, {"Ops", " 600"}});
    add_table(dump, "queues_config", {"extension"}, {{"400"}});
    std::set<std::string, std::less<>> numbers;
    collect_numbers_in_use(table_rows(dump, "users"), table_rows(dump, "ringgroups"), table_rows(dump, "queues_config"),
                           numbers);
    // The blank in " 600" is kept, so it would not equal "600". It sorts first because a space
    // comes before the digits.
    EXPECT_EQ(numbers, (std::set<std::string, std::less<>>{" 600", "201", "202", "400"}));
}

// One look-up per route against as many rows as routes stays linear: each table is indexed once.
TEST(FreePbxSettingsRows, ManyLookupsOverLargeTablesReadEachTableOnce) {
    // Large enough that scanning would show in the running time: about 100,000 rows on average for
    // each of 400,000 look-ups is some 40 billion row visits. No time limit is checked here.
    constexpr int count = 200'000;
    SqlDump dump;
    Rows announcements;
    Rows sip;
    announcements.reserve(count);
    sip.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The recording id is left empty, so following these announcements only changes the
        // destination.
        announcements.push_back({std::to_string(i), "", fmt::format("ext-local,{},1", i)});
        sip.push_back({std::to_string(i), "secret", fmt::format("s{}", i)});
    }
    add_table(dump, "announcement", {"announcement_id", "recording_id", "post_dest"}, announcements);
    add_table(dump, "sip", {"id", "keyword", "data"}, sip);
    add_table(dump, "incoming", {"extension"}, {{"1"}});
    const DumpContext context(dump);
    const RowMap route = table_rows(dump, "incoming")[0];

    std::size_t followed = 0;
    std::size_t secrets = 0;
    Plan plan;
    // Runs from the last row to the first, so a search from the top of the table would begin with
    // its longest walks.
    for (int i = count - 1; i >= 0; --i) {
        std::string destination = fmt::format("app-announcement-{},s,1", i);
        std::string announcement;
        follow_announcement(context, destination, announcement, route, plan);
        // Matches are counted and compared once after the loop, instead of running two
        // expectations in each of the 200,000 passes.
        followed += destination == fmt::format("ext-local,{},1", i) ? 1 : 0;
        secrets += keyword_value(context, "sip", std::to_string(i), "secret") == fmt::format("s{}", i) ? 1 : 0;
    }
    EXPECT_EQ(followed, static_cast<std::size_t>(count));
    EXPECT_EQ(secrets, static_cast<std::size_t>(count));
}

}  // namespace
}  // namespace quolix::moving
