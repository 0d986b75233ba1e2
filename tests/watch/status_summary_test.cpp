#include "watch/status_summary.hpp"

#include <gtest/gtest.h>

#include "support/fake_manager.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"

namespace quolix {
namespace {

using namespace std::chrono_literals;
using testing::FakeManager;
using Fields = FakeManager::Fields;

Fields registration(const std::string& name, const std::string& status) {
    return {{"Event", "OutboundRegistrationDetail"}, {"ObjectType", "registration"}, {"ObjectName", name}, {"Status", status}};
}

class Summary : public ::testing::Test {
protected:
    Summary() {
        state().ami = {peer_.address(), peer_.username(), peer_.secret()};
        state().recordings = dir_.path().string();
        env_.set("QUOLIX_ENV_FILE", (dir_.path() / "none.env").string())
            .set("QUOLIX_BACKUPS", (dir_.path() / "backups").string())
            .unset("QUOLIX_BACKUP_TO")
            .unset("QUOLIX_BACKUP_COMMAND")
            .unset("QUOLIX_BACKUP_EVERY")
            .unset("QUOLIX_STANDBY_EVERY");
    }

    AppState& state() { return *t_.state; }
    void execute(const std::string& sql) { t_.database.execute(sql); }
    void asterisk_up(bool up) { state().ami_up->store(up); }

    struct Built {
        StatusSummary summary;
        std::string err;
    };
    Built build() {
        Built built;
        ::testing::internal::CaptureStderr();
        testing::run_task([&]() -> Task<> {
            // The peer always answers: it is given seconds, as a busy machine may need.
            built.summary = co_await build_status_summary(state(), {.disk = {}, .manager = {.read = 20s, .connect = 20s}});
        });
        built.err = ::testing::internal::GetCapturedStderr();
        return built;
    }

    testing::TestState t_;
    FakeManager peer_;
    testing::TempDir dir_;
    testing::ScopedEnv env_;
};

TEST_F(Summary, FactsOfAWorkingMachine) {
    execute(R"(
INSERT INTO endpoints (extension, secret, wake_driver) VALUES ('10', 's', 'none'), ('11', 's', 'ruvato-gateway'),
    ('12', 's', 'ruvato-gateway');
INSERT INTO ps_contacts (id, uri, expiration_time, endpoint) VALUES
    ('c1', 'sip:11@10.0.0.5', extract(epoch FROM now())::bigint + 3600, '11'),
    ('c2', 'sip:12@10.0.0.6', extract(epoch FROM now())::bigint - 30, '12');
INSERT INTO wake_aliases (extension, alias) VALUES ('10', 'a-10'), ('12', 'a-12');
INSERT INTO trunks (name, host, username, secret, registers, is_active) VALUES
    ('beta', 'h', 'u', 's', true, true), ('alpha', 'h', 'u', 's', true, true),
    ('gamma', 'h', 'u', 's', false, true), ('delta', 'h', 'u', 's', true, false);
INSERT INTO calls (id, pbx_domain, from_number, started_at) VALUES
    ('out-1', 'x', '03012345', now() - interval '1 hour'),
    ('anon', 'x', NULL, now() - interval '2 hours'),
    ('own', 'x', '11', now() - interval '1 hour'),
    ('old', 'x', '03012345', now() - interval '4 hours'),
    ('week-1', 'x', '03099', now() - interval '7 days' - interval '1 hour'),
    ('week-own', 'x', '12', now() - interval '7 days' - interval '1 hour'),
    ('week-early', 'x', '03099', now() - interval '7 days' - interval '4 hours');
INSERT INTO settings (key, value) VALUES ('backup_away_at', '2026-03-04T01:00:00Z'),
    ('backup_written_at', '2026-03-04T00:59:00Z'), ('standby_seen_at', '2026-03-03T01:00:00Z');
)");
    peer_.on("PJSIPShowRegistrationsOutbound",
             FakeManager::list({registration("beta", "Unregistered"), registration("alpha", "Rejected"),
                                registration("beta", "Registered"), registration("gamma", "Registered"),
                                registration("ALPHA", "Registered")},
                               "OutboundRegistrationDetailComplete"));
    env_.set("QUOLIX_BACKUP_TO", "/mnt/backups").set("QUOLIX_STANDBY_EVERY", "600");
    dir_.write("backups/quolix-20260301-020304.tar.gz", "");
    dir_.write("backups/quolix-20260302-020304.tar.gz", "");
    state().live->with([](LiveStatus& live) {
        live.waiting["700"] = 2;
        live.waiting["600"] = 1;
        live.members[{"600", "PJSIP/11"}] = {.paused = false, .status = device_status::not_in_use};
    });
    state().live_probe.set(false);
    asterisk_up(true);

    auto [summary, err] = build();
    EXPECT_EQ(err, "");
    EXPECT_TRUE(summary.database_answers);
    EXPECT_FALSE(summary.loading_copy);
    EXPECT_TRUE(summary.asterisk_answers);
    EXPECT_TRUE(summary.registrations_known);
    EXPECT_EQ(summary.trunks, (std::vector<TrunkEntry>{{"alpha", false}, {"beta", true}}))
        << "registering active trunks by name; a name counts only as written, and a later registered entry wins";
    EXPECT_EQ(summary.extensions, 3);
    EXPECT_EQ(summary.registered, 1) << "a contact that ran out is no registration";
    EXPECT_EQ(summary.wakeable, 1) << "an alias of a phone that is never woken does not count";
    EXPECT_EQ(summary.lately, 2) << "from outside, anonymous ones included, in the last three hours";
    EXPECT_EQ(summary.a_week_ago, 1);
    EXPECT_FALSE(summary.day_off) << "no holidays at all";
    EXPECT_EQ(summary.queues, (std::vector<QueueWaiting>{{"700", 2}}));
    ASSERT_TRUE(summary.disk_percent.has_value());
    EXPECT_EQ(summary.certificate_days, std::nullopt);
    ASSERT_TRUE(summary.backup.has_value());
    EXPECT_EQ(summary.backup->away, "/mnt/backups");
    EXPECT_EQ(summary.backup->away_at, "2026-03-04T01:00:00Z");
    EXPECT_EQ(summary.backup->written_at, "2026-03-04T00:59:00Z");
    EXPECT_EQ(summary.backup->away_error, "");
    EXPECT_FALSE(summary.backup->unreadable);
    EXPECT_EQ(summary.backup->two_days_ago.size(), std::string("2026-03-02T00:00:00Z").size());
    ASSERT_TRUE(summary.standby.has_value());
    EXPECT_EQ(summary.standby->live, "");
    EXPECT_EQ(summary.standby->copy_written_at, "2026-03-02T02:03:04Z") << "the newest local archive by name";
    EXPECT_EQ(summary.standby->seen_at, "2026-03-03T01:00:00Z");
    EXPECT_EQ(summary.standby->pull_every, 600);
    EXPECT_EQ(summary.standby->backup_every, 86400) << "no scheduled backups";
    EXPECT_EQ(summary.standby->live_answers, false);
    EXPECT_LT(summary.backup->two_days_ago, summary.standby->now);
}

TEST_F(Summary, DaysOff) {
    execute("INSERT INTO holidays (name, spec, is_active) VALUES ('every day', '*,*,*,*', false)");
    EXPECT_FALSE(build().summary.day_off) << "an inactive holiday is no day off";
    execute("INSERT INTO holidays (name, spec, is_active) VALUES ('never', '*,*,32', true),"
            " ('today', '*,' || lower(to_char(now(), 'Dy')) || ',*,*', true)");
    EXPECT_TRUE(build().summary.day_off);
}

TEST_F(Summary, AsteriskIsAskedOnlyWhenItIsThereAndATrunkRegisters) {
    execute("INSERT INTO trunks (name, host, username, secret, registers, is_active) VALUES ('sip', 'h', 'u', 's', true, true)");
    peer_.on("PJSIPShowRegistrationsOutbound", FakeManager::error("should not be asked"));
    asterisk_up(false);
    auto [down, err] = build();
    EXPECT_TRUE(down.trunks.empty());
    EXPECT_TRUE(down.registrations_known);
    EXPECT_FALSE(down.asterisk_answers);
    EXPECT_EQ(err, "");

    execute("UPDATE trunks SET registers = false");
    asterisk_up(true);
    auto [none, none_err] = build();
    EXPECT_TRUE(none.trunks.empty());
    EXPECT_TRUE(none.registrations_known);
    EXPECT_EQ(none_err, "");
    EXPECT_EQ(peer_.connection_count(), 0u);
}

TEST_F(Summary, TheRegistrationsLineOncePerRunOfFailures) {
    execute("INSERT INTO trunks (name, host, username, secret, registers, is_active) VALUES ('sip', 'h', 'u', 's', true, true)");
    asterisk_up(true);
    const auto works = FakeManager::list({registration("sip", "Registered")}, "OutboundRegistrationDetailComplete");
    peer_.on("PJSIPShowRegistrationsOutbound", works);
    auto first = build();
    EXPECT_EQ(first.summary.trunks, (std::vector<TrunkEntry>{{"sip", true}}));
    EXPECT_EQ(first.err, "");

    peer_.on("PJSIPShowRegistrationsOutbound", FakeManager::error("Permission denied"));
    std::string lines;
    for (int pass = 0; pass < 3; ++pass) {
        auto failed = build();
        EXPECT_FALSE(failed.summary.registrations_known);
        EXPECT_TRUE(failed.summary.trunks.empty());
        lines += failed.err;
    }
    EXPECT_EQ(lines.rfind("watch     could not ask about the registrations: ", 0), 0u) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;

    peer_.on("PJSIPShowRegistrationsOutbound", works);
    EXPECT_EQ(build().err, "");
    peer_.on("PJSIPShowRegistrationsOutbound", FakeManager::error("Permission denied"));
    EXPECT_NE(build().err, "") << "a success clears the flag";
}

TEST_F(Summary, ADatabaseThatRefuses) {
    dir_.write("backups/quolix-20260301-020304.tar.gz", "");
    asterisk_up(true);
    execute("ALTER TABLE calls RENAME TO calls_elsewhere");
    auto [refused, err] = build();
    EXPECT_EQ(refused, database_failed_summary(true, false));
    EXPECT_FALSE(refused.database_answers);
    EXPECT_EQ(err, "");

    state().copy_loading = true;
    auto [loading, loading_err] = build();
    EXPECT_TRUE(loading.database_answers);
    EXPECT_TRUE(loading.loading_copy);
    EXPECT_TRUE(loading.asterisk_answers);
    EXPECT_FALSE(loading.registrations_known);
    EXPECT_EQ(loading.backup, std::nullopt);
    EXPECT_EQ(loading.standby, std::nullopt);
    EXPECT_EQ(loading.disk_percent, std::nullopt) << "nothing else is asked";
}

TEST_F(Summary, WhenTheNewestCopyWasWritten) {
    execute("INSERT INTO settings (key, value) VALUES ('backup_written_at', '2026-03-04T00:59:00Z'),"
            " ('standby_archive', 'quolix-20260302-010101.tar.gz')");
    EXPECT_EQ(build().summary.standby->copy_written_at, "2026-03-04T00:59:00Z") << "no archive directory";
    dir_.write("backups/quolix-20260301-020304.tar.gz", "");
    dir_.write("backups/zz-not-an-archive", "");
    EXPECT_EQ(build().summary.standby->copy_written_at, "2026-03-04T00:59:00Z") << "the newest entry is no archive";

    state().live_machine = "pbx-main.example";
    auto standby = build().summary.standby;
    EXPECT_EQ(standby->live, "pbx-main.example");
    EXPECT_EQ(standby->copy_written_at, "2026-03-02T01:01:01Z") << "the archive last pulled and loaded";
    execute("UPDATE settings SET value = 'copy.tar.gz' WHERE key = 'standby_archive'");
    EXPECT_EQ(build().summary.standby->copy_written_at, "");
}

}  // namespace
}  // namespace quolix
