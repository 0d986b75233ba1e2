#include "screens/area_reach.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/live_status.hpp"
#include "screens/screens_fixture.hpp"
#include "support/statement_trace.hpp"
#include "surface/reply_text.hpp"

namespace quolix {
namespace {

// Hands out one move read from a moves directory, so that the rail and the Moving over area show
// one waiting.
class WaitingMove final : public MoveSource {
public:
    std::optional<Move> load_move(const std::string&) override {
        Move move{.system = "freepbx", .source = "dump.sql"};
        move.plan.steps.resize(3);
        return move;
    }
};

// The two answers from a little before the first byte where they part.
std::string where_they_differ(const std::string& narrow, const std::string& whole) {
    std::size_t at = 0;
    while (at < narrow.size() && at < whole.size() && narrow[at] == whole[at]) ++at;
    const std::size_t from = at > 80 ? at - 80 : 0;
    return "narrow: ..." + narrow.substr(from, 240) + "\nwhole:  ..." + whole.substr(from, 240);
}

class AreaReachTest : public testing::ScreensTest {
protected:
    // The fixture's office with what it leaves out besides: a caller waiting for a call back and
    // two waiting live, sounds, the settings of the mail and the report, a backup archive and a
    // move.
    void install_whole_office() {
        install_every_kind();
        execute("INSERT INTO callbacks (queue, number) VALUES ('700', E'0301 \"9\"');"
                "INSERT INTO calls (id, pbx_domain, from_number, started_at, human_answered_at) "
                "VALUES ('c2', 'x', '0302', now() - interval '2 days', now() - interval '2 days');"
                "INSERT INTO settings (key, value) VALUES ('report_mail', 'boss@example.org'), ('report_when', 'daily'),"
                " ('report_hour', '8'), ('report_sent_at', '2026-12-01 08:00'), ('mail_host', 'smtp.example.org'),"
                " ('mail_from', 'pbx@example.org'), ('hold_music', 'welcome'), ('callback_announcement', 'evening'),"
                " ('watch_said_at', '2026-12-01 09:00'), ('update_available', '2.0'),"
                " ('backup_written_at', '2026-12-01 02:00'), ('backup_away_error', 'the disk is full')"
                " ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value;");
        folder_.write("sounds/welcome.wav", "RIFF");
        folder_.write("sounds/evening.wav", "RIFF");
        folder_.write("backups/quolix-2026-12-01T02-00-00Z.tar.gz", "x");
        state().live->with([](LiveStatus& live) { live.waiting["700"] = 2; });
    }

    std::string reply_of(const Area& area, const FormValues& form, const std::optional<std::string>& person,
                         ScreenReach reach) {
        ScreenSources sources = service_screen_sources();
        sources.snapshot.moves = std::make_shared<WaitingMove>();
        return surface_reply_text(build(area, form, "Done \"now\".", person, Language::english, sources, reach));
    }
};

// Every area and every thing, for a person (with the rail) and for the phone app, with and without
// a call filter in the form: the narrow load answers byte for byte what the whole load does. An
// area whose sections read a part its reach leaves out shows that part empty, and differs here.
TEST_F(AreaReachTest, EveryAreaAnswersAsTheWholeLoadDoes) {
    install_whole_office();
    std::vector<Area> areas;
    for (auto kind : unit_areas) areas.push_back(Area::of(kind));
    for (const auto& key : every_thing_key()) areas.push_back(parse_area(key));
    const std::vector<FormValues> forms = {{}, {{"calls_since", "all"}, {"calls_only", "answered"}}};
    for (const auto& area : areas) {
        for (const auto& form : forms) {
            for (std::optional<std::string> person : {std::optional<std::string>(), std::optional<std::string>("anna")}) {
                SCOPED_TRACE(area_key(area) + (form.empty() ? "" : " filtered") + (person ? " anna" : ""));
                const std::string narrow = reply_of(area, form, person, ScreenReach::area);
                const std::string whole = reply_of(area, form, person, ScreenReach::whole);
                EXPECT_TRUE(narrow == whole) << where_they_differ(narrow, whole);
            }
        }
    }
}

// The rail's figures come from one counting statement: the Extensions screen of a person sends
// the extensions' list, the settings and the counts, and no statement over the calls' rows but
// the count of the newest ones; the phone app's sends no count at all.
TEST_F(AreaReachTest, TheExtensionsScreenReadsItsListAndOneCount) {
    install_whole_office();
    testing::StatementTrace trace;
    state().db = testing::traced_client(t_.database.conninfo(), trace);
    const auto sent_by = [&](const std::optional<std::string>& person) {
        trace.take();
        reply_of(Area::of(AreaKind::extensions), {}, person, ScreenReach::area);
        std::vector<std::string> texts;
        for (const auto& statement : trace.take().sent) texts.push_back(statement.text);
        return texts;
    };
    const auto counted = sent_by("anna");
    ASSERT_EQ(counted.size(), 3u);
    EXPECT_EQ(counted[0], record_sql::endpoints);
    EXPECT_EQ(counted[1], "SELECT key, value FROM settings");
    EXPECT_NE(counted[2].find("count(*) FROM endpoints"), std::string::npos) << counted[2];
    EXPECT_EQ(sent_by(std::nullopt), (std::vector<std::string>{counted[0], counted[1]}));
    state().db.reset();  // its connection writes into the trace, which ends with this test
}

// The everything area (the plugins' state) still reads the whole office: every list, whatever
// its sections would need alone.
TEST_F(AreaReachTest, TheOverviewAndEverythingReadTheWholeOffice) {
    for (auto kind : {AreaKind::overview, AreaKind::everything}) {
        const AreaReach reach = area_reach(Area::of(kind), true);
        EXPECT_FALSE(reach.snapshot.has_value()) << area_key(Area::of(kind));
        EXPECT_TRUE(reach.findings && reach.alert_host);
    }
}

}  // namespace
}  // namespace quolix
