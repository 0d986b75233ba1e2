#include "watch/watch_task.hpp"

#include <filesystem>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "mail/report_fixture.hpp"
#include "support/fake_http_peer.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpPeer;

// Judged passes at once (no quiet period) over a machine whose one trouble is Asterisk.
class WatchPasses : public testing::ReportTest {
protected:
    WatchPasses() {
        state().sip_domain.set("pbx.example");
        state().recordings = dir_.path().string();
        state().started = std::chrono::steady_clock::now() - 1h;
        store_setting("report_mail", "anna@example.org");
        env_.set("QUOLIX_ENV_FILE", (dir_.path() / "none.env").string())
            .set("QUOLIX_BACKUPS", (dir_.path() / "backups").string())
            .unset("QUOLIX_BACKUP_TO")
            .unset("QUOLIX_BACKUP_COMMAND")
            .set("QUOLIX_ALERT_URL", peer_.url("/hook"));
        // The disk is what this stand-in for df says, whatever the machine running the tests has.
        auto df = dir_.write("df", "#!/bin/sh\necho 'Filesystem Capacity'; echo \"/dev/x $(cat " +
                                       (dir_.path() / "percent").string() + ")%\"\n");
        std::filesystem::permissions(df, std::filesystem::perms::owner_all);
        probes_.summary.disk.program = df.string();
        disk_at(40);
    }

    void disk_at(int percent) { dir_.write("percent", std::to_string(percent)); }

    // One pass; what it wrote on standard output.
    std::string pass(WatchTimes times = {.quiet = 0ms, .every = 60s}) {
        ::testing::internal::CaptureStdout();
        testing::run_task([&]() -> Task<> { co_await run_watch_pass(state(), times, probes_); });
        return ::testing::internal::GetCapturedStdout();
    }

    testing::TempDir dir_;
    testing::ScopedEnv env_;
    FakeHttpPeer peer_;
    WatchProbes probes_;
};

TEST_F(WatchPasses, TheQuietPeriodKeepsTheSummaryAndTellsNothing) {
    state().started = std::chrono::steady_clock::now();
    boost::asio::io_context context;
    auto listener = state().pulse->listen(context.get_executor());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pass({.quiet = 1h, .every = 60s}), "");
    const StatusSummary kept = state().latest_summary.copy();
    EXPECT_TRUE(kept.database_answers);
    EXPECT_FALSE(kept.asterisk_answers);
    EXPECT_EQ(state().open_alerts.copy(), OpenAlerts{}) << "seen stays as it was";
    EXPECT_TRUE(listener->try_take()) << "Pulse was sent";
    EXPECT_TRUE(sink_.mails().empty());
    EXPECT_EQ(setting("watch_open"), std::nullopt);
}

TEST_F(WatchPasses, ToldOnceWhenTwoPassesAgreeAndWellAgainAfterTwoWithout) {
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(pass(),
              "watch     Asterisk: Asterisk is not answering the manager connection, so nothing here knows what the "
              "phones are doing and no call is being recorded or counted.\n"
              "watch     posted the alert\n");
    ASSERT_EQ(sink_.mails().size(), 1u);
    EXPECT_NE(sink_.mails()[0].data.find("Subject: quolix pbx.example: Asterisk\r\n"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(peer_.wait_for_request().body)["state"], "wrong");
    EXPECT_EQ(setting("watch_open"), R"({"asterisk":"Asterisk"})");
    EXPECT_EQ(pass(), "") << "not told again while it lasts";

    state().ami_up->store(true);
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(pass(), "watch     Asterisk is well again.\nwatch     posted the alert\n");
    EXPECT_EQ(setting("watch_open"), "{}");
    EXPECT_EQ(sink_.mails().size(), 2u);
    EXPECT_EQ(pass(), "");
}

TEST_F(WatchPasses, WhatWentNowhereIsToldAgain) {
    execute("DELETE FROM settings WHERE key = 'mail_host'");
    FakeHttpPeer refusing(FakeHttpPeer::answer({.status = 500}));
    env_.set("QUOLIX_ALERT_URL", refusing.url("/hook"));
    pass();
    EXPECT_NE(pass(), "");
    EXPECT_NE(pass(), "") << "nothing went out, so the next pass tells it again";
    EXPECT_EQ(refusing.requests().size(), 2u);
    EXPECT_EQ(setting("watch_open"), std::nullopt) << "a pass in which nothing was said writes nothing";

    // With nowhere at all to tell, the change is noted all the same.
    env_.unset("QUOLIX_ALERT_URL");
    EXPECT_NE(pass(), "");
    EXPECT_EQ(setting("watch_open"), R"({"asterisk":"Asterisk"})");
    EXPECT_EQ(pass(), "");
}

TEST_F(WatchPasses, ARestartRemembersWhatWasSaid) {
    store_setting("watch_open", R"({"asterisk":"Asterisk","disk":"Disk"})");
    testing::run_task([&]() -> Task<> { state().open_alerts.set(co_await load_open_alerts(*state().db)); });
    disk_at(95);
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(pass(), "") << "both were open before the restart and still are: nothing is told again";
    disk_at(40);
    EXPECT_EQ(pass(), "");
    EXPECT_EQ(pass(), "watch     Disk is well again.\nwatch     posted the alert\n")
        << "the disk is fine now: well again at the second judged pass, with the remembered title";
    EXPECT_EQ(setting("watch_open"), R"({"asterisk":"Asterisk"})");

    store_setting("watch_open", "not json");
    testing::run_task([&]() -> Task<> { state().open_alerts.set(co_await load_open_alerts(*state().db)); });
    EXPECT_EQ(state().open_alerts.copy(), OpenAlerts{});
}

TEST(WatchTimes, FromTheProcessEnvironment) {
    struct Case {
        const char* value;
        std::chrono::milliseconds want;
    } cases[] = {
        {nullptr, 60s}, {"0", 60s}, {"-5", 60s}, {"ten", 60s}, {"", 60s},
        {" 90 ", 90s},  {"+90", 90s}, {"++90", 60s}, {"99999999999999999999", 60s},
    };
    for (const auto& c : cases) {
        testing::ScopedEnv env;
        if (c.value) {
            env.set("QUOLIX_WATCH_EVERY", c.value);
        } else {
            env.unset("QUOLIX_WATCH_EVERY");
        }
        env.set("QUOLIX_WATCH_QUIET", "7");
        EXPECT_EQ(read_watch_times().every, c.want) << (c.value ? c.value : "unset");
        EXPECT_EQ(read_watch_times().quiet, 7s);
    }
    testing::ScopedEnv env;
    env.unset("QUOLIX_WATCH_QUIET");
    EXPECT_EQ(read_watch_times().quiet, 300s);
}

}  // namespace
}  // namespace quolix
