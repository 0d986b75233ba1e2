// A move read, kept, carried over and discarded through the plugin door, as an integration would
// drive it.

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "move_door_fixture.hpp"

#include "core/base64.hpp"
#include "moving/3cx_reader.hpp"
#include "moving/plan_json.hpp"
#include "support/temp_dir.hpp"

namespace quolix::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quolix::testing::files_in;
using quolix::testing::read_file;

// A 3CX configuration that holds office hours and nothing else: 08:00 to 17:00 on most days, with
// a lunch break on Monday, no hours on Wednesday and a short Friday, each of which earns a note.
const std::string office_hours_only =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<PhoneSystem><Tenants><Tenant><Groups><Group><Name>__DEFAULT__</Name>"
    "<Hours><PeriodsOfDay DayOfWeek=\"Monday\"><PeriodOfDay begin=\"08:00\" end=\"12:00\"/>"
    "<PeriodOfDay begin=\"13:00\" end=\"17:00\"/></PeriodsOfDay>"
    "<PeriodsOfDay DayOfWeek=\"Tuesday\"><PeriodOfDay begin=\"08:00\" end=\"17:00\"/></PeriodsOfDay>"
    "<PeriodsOfDay DayOfWeek=\"Thursday\"><PeriodOfDay begin=\"08:00\" end=\"17:00\"/></PeriodsOfDay>"
    "<PeriodsOfDay DayOfWeek=\"Friday\"><PeriodOfDay begin=\"08:00\" end=\"14:00\"/></PeriodsOfDay>"
    "</Hours></Group></Groups></Tenant></Tenants></PhoneSystem>";

struct MoveDoor : ::testing::Test, testing_moves::MovePresser {};

TEST_F(MoveDoor, ADbXmlOfOfficeHoursIsPlannedKeptPrivatelyAndDiscarded) {
    auto plan = moving::read_3cx_configuration(office_hours_only, {}, moving::current_day());
    ASSERT_TRUE(plan);

    auto planned = press("move.plan", {{"threecx_file", "data:text/xml;base64," + encode_base64(office_hours_only)}});
    EXPECT_EQ(planned["refused"], false);
    EXPECT_EQ(planned["said"],
              "Read from Db.xml: 1 steps and 0 recordings will come over, and 3 things will not. Read through the list, "
              "then carry it over.");
    ASSERT_EQ(plan->steps.size(), 1u);
    EXPECT_EQ(plan->steps[0], (Step{"hours 08:00 to 17:00, mon-fri", "hours.set",
                                    {{"hours_from", "08:00"}, {"hours_to", "17:00"}, {"hours_days", "mon-fri"}}}));
    const json written = {{"plan", moving::plan_to_json(*plan)}, {"source", "Db.xml"}, {"system", "3cx"}};
    EXPECT_EQ(read_file(moves() / "plan.json"), written.dump());
    struct stat seen {};
    ASSERT_EQ(::stat((moves() / "plan.json").c_str(), &seen), 0);
    EXPECT_EQ(seen.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(moves().c_str(), &seen), 0);
    EXPECT_EQ(seen.st_mode & 07777, 0700u);

    auto dropped = press("move.drop");
    EXPECT_EQ(dropped["refused"], false);
    EXPECT_EQ(dropped["said"],
              "The move is discarded: the upload, its plan and the report are gone. What was carried over stays.");
    EXPECT_EQ(files_in(moves()), std::vector<std::string>{});
    EXPECT_EQ(t.applier->applies, 0) << "reading and discarding a move apply nothing";
}

TEST_F(MoveDoor, AHandMadePlanIsCarriedOverOnceWithItsReportAndTheNewPasswordShownOnce) {
    fs::create_directories(moves());
    folder.write("moves/asterisk.sql", "-- the dump");
    folder.write("moves/plan.json", R"({"system": "freepbx", "source": "asterisk.sql", "plan": {
        "skipped": [],
        "sounds": [{"name": "Welcome", "path": "custom/welcome"}],
        "steps": [
            {"what": "extension 201", "action": "endpoint.add", "arguments": {"extension": "201"}},
            {"what": "extension 201 again", "action": "endpoint.add", "arguments": {"extension": "201"}},
            {"what": "extension 201 named", "action": "endpoint.update", "arguments": {"key": "201", "display_name": "Anna"}}
        ]}})");

    auto carried = press("move.apply");
    const std::string secret = stored("SELECT secret FROM endpoints WHERE extension = '201'");
    EXPECT_EQ(carried["refused"], false);
    EXPECT_EQ(carried["said"],
              "Carried over: 2 done, 3 refused. The report is below until it is discarded. These extensions were "
              "given a new password, and this is the only time they are shown: 201 " + secret + ".");
    EXPECT_EQ(t.applier->applies, 1) << "the routing is applied once, by the carrying over";

    const json report = json::parse(read_file(moves() / "report.json"));
    const json taken = "201 is already an extension. Two things on one number is a phone system where one of them "
                       "silently never rings.";
    EXPECT_EQ(report,
              json({{"done",
                     {{{"said", "Extension 201 exists and can register now."}, {"what", "extension 201"}},
                      {{"said", "The routing is live."}, {"what", "the routing"}}}},
                    {"refused",
                     {{{"said", "not in a dump and not given in the plan; copy custom/welcome.wav from the old machine, "
                                "under /var/lib/asterisk/sounds/de/custom, /var/lib/asterisk/sounds/en/custom, "
                                "/var/lib/asterisk/sounds/custom, and add it under Coming in"},
                       {"what", "recording Welcome"}},
                      {{"said", taken}, {"what", "extension 201 again"}},
                      {{"said", "not pressed: what makes it was refused, and this would change whatever already has "
                                "that number"},
                       {"what", "extension 201 named"}}}}}));
    EXPECT_EQ(read_file(moves() / "report.json").find(secret), std::string::npos);

    auto again = press("move.apply");
    EXPECT_EQ(again["refused"], true);
    EXPECT_EQ(again["said"], "This move was carried over already. Discard its report to start another.");
    EXPECT_EQ(t.applier->applies, 1);
}

}  // namespace
}  // namespace quolix::web
