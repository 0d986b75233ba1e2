/*
 * Runs whole snapshot loads and checks what they gather from the database, the folders, the
 * environment and the application state. A test first arranges those sources, then calls load with
 * an area, the request's arguments, a user name and the outside sources, of which trailing ones
 * may be left out. Two fakes stand in for the plugins and for a running move. A load also writes:
 * it stamps plugins it asked and extensions seen registered for the first time, so several tests
 * query the tables afterwards or load twice.
 */
#include "snapshot/load_snapshot.hpp"

#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "snapshot/backup_facts.hpp"
#include "snapshot_fixture.hpp"
#include "support/statement_trace.hpp"

namespace quolix {
namespace {

using Texts = std::vector<std::string>;

// Answers for every plugin it is asked about, and remembers whom it was asked about.
class FakeContributions final : public ContributionSource {
public:
    Task<std::vector<Contribution>> ask(std::vector<PluginHook> hooks) override {
        // Counts the calls, not the hooks, so a test can tell one question about two plugins from
        // two questions.
        ++asked;
        std::vector<Contribution> answers;
        for (const auto& hook : hooks) {
            hooks_seen.push_back(hook);
            // The hook's address goes into the title, which lets a test see that an answer reached
            // the snapshot with its content and not just its plugin's name.
            answers.push_back({.plugin = hook.name, .title = "from " + hook.url});
        }
        co_return answers;
    }
    int asked = 0;
    std::vector<PluginHook> hooks_seen;
};

// Hands out the move a test has set and keeps the directory it was asked for, so the test can
// compare that with the configured one.
class FakeMoves final : public MoveSource {
public:
    std::optional<Move> load_move(const std::string& moves_directory) override {
        directory = moves_directory;
        return move;
    }
    // Empty until a test sets it, which a load sees as no move.
    std::optional<Move> move;
    std::string directory;
};

class LoadSnapshot : public testing::SnapshotTest {
protected:
    // Opens a connection of its own for each query, so it sees what a load has committed and adds
    // nothing to a traced client's count. No row and a NULL both come back as "(none)"; a test
    // that must tell them apart needs another query.
    std::string db_text(const std::string& sql) {
        pqxx::connection connection(t_.database.conninfo());
        pqxx::nontransaction work(connection);
        auto rows = work.exec(sql);
        return rows.empty() || rows[0][0].is_null() ? "(none)" : rows[0][0].as<std::string>();
    }
};

TEST_F(LoadSnapshot, SettingsWithoutRowsTakeTheirDefaults) {
    // The test database comes with settings of its own, among them record_calls, which a later
    // test changes with a plain UPDATE. They have to go before a default can show.
    execute("DELETE FROM settings");
    const Snapshot s = load(SnapshotArea::other, nlohmann::json::object(), "anna");
    EXPECT_EQ(s.record_calls, "none");
    EXPECT_EQ(s.voicemail_mode, "none");
    EXPECT_EQ(s.callback_announcement, "vm-goodbye");
    EXPECT_EQ(s.hold_music, "");
    EXPECT_EQ(s.update_available, "");
    EXPECT_EQ(s.watch_said_at, "");
    EXPECT_EQ(s.mail, (MailSetup{.port = "587"}));
    EXPECT_EQ(s.report, (ReportSetup{.when = "off", .hour = "7"}));
    // Joined, the three texts are empty only if each of them is.
    EXPECT_EQ(s.backup.written_at + s.backup.away_at + s.backup.away_error, "");
    ASSERT_TRUE(s.first_steps.has_value());
    // Never stored is kept apart from stored as something other than yes, which the next test
    // expects to be false.
    EXPECT_EQ(s.first_steps->hidden, std::nullopt);
    EXPECT_FALSE(s.first_steps->password_changed);
    EXPECT_EQ(s.first_steps->https_domain + s.first_steps->https_state, "");
}

TEST_F(LoadSnapshot, StoredSettingsAsStored) {
    // The values are picked so that a default put in the wrong place shows: empty texts for
    // record_calls and callback_announcement, an hour that is no number, and a Yes with a capital
    // letter.
    execute(R"sql(
        DELETE FROM settings;
        INSERT INTO settings (key, value) VALUES
            ('record_calls', ''), ('voicemail', 'mail'), ('callback_announcement', ''), ('hold_music', 'quolix/jazz'),
            ('update_available', '0.0.20261001.1'), ('watch_said_at', '2026-09-17 08:05'),
            ('mail_host', 'smtp.example.org'), ('mail_from', 'o@example.org'), ('mail_password', 'never shown'),
            ('report_when', 'daily'), ('report_hour', 'x'),
            ('backup_written_at', '2026-09-17T03:00:00Z'), ('backup_away_at', '2026-09-17T03:01:00Z'),
            ('backup_away_error', 'no route to host'),
            ('standby_pulled_at', 'p'), ('standby_caught_up_at', 'c'), ('standby_seen_at', 's'),
            ('https_domain', 'pbx.example.org'), ('https_state', 'serving'),
            ('first_steps_password_changed', ''), ('first_steps_hidden', 'Yes');
    )sql");
    // The SIP domain and the mark that HTTPS is set by the environment come from the application
    // state, not from the settings table.
    state().sip_domain.set("office.example.org");
    state().https_from_env = true;
    // The shared pair an earlier release wrote stands in for the destination set, which has none of its own.
    env_.set("QUOLIX_BACKUP_TO", "/srv/backups");
    const Snapshot s = load(SnapshotArea::other, nlohmann::json::object(), "anna");
    EXPECT_EQ(s.record_calls, "") << "an empty text stays empty";
    EXPECT_EQ(s.voicemail_mode, "mail");
    EXPECT_EQ(s.callback_announcement, "vm-goodbye") << "the one setting whose empty text takes the default";
    EXPECT_EQ(s.hold_music, "quolix/jazz");
    EXPECT_EQ(s.update_available, "0.0.20261001.1");
    EXPECT_EQ(s.watch_said_at, "2026-09-17 08:05");
    // No port is stored, so the default fills in beside the stored host and sender. The password
    // does not appear in the expected value.
    EXPECT_EQ(s.mail, (MailSetup{.host = "smtp.example.org", .port = "587", .from = "o@example.org", .configured = true}));
    // The hour 'x' cannot be read as a number and falls back to 7, while the valid "daily" next to
    // it is kept.
    EXPECT_EQ(s.report, (ReportSetup{.when = "daily", .hour = "7"}));
    EXPECT_EQ(s.backup.written_at, "2026-09-17T03:00:00Z");
    EXPECT_EQ(s.backup.away_at, "2026-09-17T03:01:00Z");
    EXPECT_EQ(s.backup.away_error, "no route to host");
    // One letter for each field, joined in a fixed order, so two swapped fields would show.
    EXPECT_EQ(s.standby.pulled_at + s.standby.caught_up_at + s.standby.seen_at, "pcs");
    // Of another destination, nothing is known yet.
    env_.set("QUOLIX_BACKUP_TO", "/srv/zweite");
    const Snapshot elsewhere = load(SnapshotArea::other, nlohmann::json::object(), "anna");
    EXPECT_EQ(elsewhere.backup.away_at, "2026-09-17T03:01:00Z") << "the shared pair stands in for any set one";
    // sending_keys gives the settings keys that belong to one destination. Just the error is
    // stored under them, and the time of the last success is left out on purpose for the check
    // below.
    execute("INSERT INTO settings (key, value) VALUES ('" + sending_keys(BackupDirectory{"/srv/zweite"}).away_error +
            "', 'the disk was full')");
    const Snapshot own = load(SnapshotArea::other, nlohmann::json::object(), "anna");
    EXPECT_EQ(own.backup.away_at, "") << "once it has its own, never reached";
    EXPECT_EQ(own.backup.away_error, "the disk was full");
    // This looks at the first load again. password_changed is true although its stored value is
    // empty, so the presence of the key counts and not its text.
    EXPECT_EQ(s.first_steps, (FirstSteps{.username = "anna", .sip_domain = "office.example.org",
                                         .https_domain = "pbx.example.org", .https_state = "serving",
                                         .password_changed = true, .https_in_environment = true, .hidden = false}))
        << "hidden only for exactly yes";
}

// The area decides about the charts and the plugins' contributions; the week's totals are read
// whatever the area.
TEST_F(LoadSnapshot, WhatTheAreaDecides) {
    // Each plugin that must not be asked fails one condition: beta lacks the contribute scope,
    // gamma has no surface address and epsilon is switched off. Alpha and delta meet them all and
    // differ in when they were last seen. Beta goes in before alpha, so the expected order is not
    // that of insertion.
    execute(R"sql(
        INSERT INTO plugins (name, fingerprint, scopes, surface_url, hook_secret, last_seen_at) VALUES
            ('beta', 'f2', '{listen}', 'https://b/s', 'hb', NULL),
            ('alpha', 'f1', '{read,contribute}', 'https://a/s', 'ha', now() - interval '2 hours'),
            ('gamma', 'f3', '{contribute}', '', 'hg', NULL),
            ('delta', 'f4', '{contribute}', 'https://d/s', 'hd', now() - interval '10 minutes');
        INSERT INTO plugins (name, fingerprint, scopes, surface_url, hook_secret, is_active) VALUES
            ('epsilon', 'f5', '{contribute}', 'https://e/s', 'he', false);
        INSERT INTO calls (id, pbx_domain, started_at) VALUES ('c', 'x', now());
    )sql");
    // Taken as text before any load, so that the comparison at the end is exact to the last digit.
    const std::string delta_seen = db_text("SELECT last_seen_at::text FROM plugins WHERE name = 'delta'");
    struct Case {
        const char* name;
        SnapshotArea area;
        bool charts;
        Texts contributions;
    };
    const Case cases[] = {
        {"an area of its own", SnapshotArea::other, false, {}},
        {"everything", SnapshotArea::everything, true, {}},
        {"the overview", SnapshotArea::overview, true, {"alpha", "delta"}},
    };
    for (const auto& c : cases) {
        // A fresh fake for each case, so that its count and its hooks start empty.
        auto plugins = std::make_shared<FakeContributions>();
        const Snapshot s = load(c.area, nlohmann::json::object(), std::nullopt, {plugins, nullptr});
        // All 24 hours and 7 weekdays are there although a single call exists: hours and days
        // without calls are filled in, not left out.
        EXPECT_EQ(s.week.by_hour.size(), c.charts ? 24U : 0U) << c.name;
        EXPECT_EQ(s.week.by_weekday.size(), c.charts ? 7U : 0U) << c.name;
        EXPECT_EQ(s.week.totals.calls, 1) << c.name << ": the totals are there for every area";
        Texts names;
        for (const auto& contribution : s.contributions) names.push_back(contribution.plugin);
        EXPECT_EQ(names, c.contributions) << c.name;
        // Both plugins are asked in one call, and where the area wants no contributions the source
        // is not called at all.
        EXPECT_EQ(plugins->asked, c.contributions.empty() ? 0 : 1) << c.name;
        EXPECT_FALSE(s.first_steps.has_value()) << c.name << ": no user, no first steps";
        if (c.area == SnapshotArea::overview) {
            // Each hook carries the plugin's name, its address and its secret, in that order.
            EXPECT_EQ(plugins->hooks_seen, (std::vector<PluginHook>{{"alpha", "https://a/s", "ha"},
                                                                    {"delta", "https://d/s", "hd"}}));
            EXPECT_EQ(s.contributions[0].title, "from https://a/s");
        }
    }
    // The mark is renewed after two hours but not after ten minutes, which spares a write on loads
    // that follow each other closely.
    EXPECT_EQ(db_text("SELECT count(*) FROM plugins WHERE last_seen_at > now() - interval '1 minute'"), "1")
        << "alpha was marked seen; delta, seen ten minutes ago, keeps its time; others were not hooked";
    EXPECT_EQ(db_text("SELECT last_seen_at::text FROM plugins WHERE name = 'delta'"), delta_seen);
    EXPECT_EQ(db_text("SELECT last_seen_at::text FROM plugins WHERE name = 'beta'"), "(none)");
    EXPECT_EQ(db_text("SELECT last_seen_at::text FROM plugins WHERE name = 'epsilon'"), "(none)")
        << "a plugin that was switched off is neither asked nor marked seen";
}

TEST_F(LoadSnapshot, TheCallFilterComesFromTheArguments) {
    execute(R"sql(
        INSERT INTO calls (id, pbx_domain, from_number, started_at, human_answered_at) VALUES
            ('new', 'x', '0301', now(), now()), ('old', 'x', '0302', now() - interval '20 days', NULL);
    )sql");
    struct Case {
        const char* name;
        nlohmann::json arguments;
        Texts listed;
    };
    // The older call lies 20 days back, outside the default span but within thirty days. An
    // argument of the wrong type, or arguments that are no object, count as not given, so the load
    // goes on with the default instead of failing.
    const Case cases[] = {
        {"none", nlohmann::json::object(), {"0301"}},
        {"thirty days", {{"calls_since", "30"}}, {"0301", "0302"}},
        {"thirty days missed", {{"calls_since", "30"}, {"calls_only", "missed"}}, {"0302"}},
        {"a number is no text", {{"calls_since", 30}}, {"0301"}},
        {"not an object", nlohmann::json::array({"calls_since", "all"}), {"0301"}},
    };
    for (const auto& c : cases) {
        const Snapshot s = load(SnapshotArea::other, c.arguments);
        Texts listed;
        for (const auto& call : s.call_list) listed.push_back(call.from_number.value_or(""));
        EXPECT_EQ(listed, c.listed) << c.name;
        // The count comes beside the list and has to follow the same filter.
        EXPECT_EQ(s.call_counts.matched, static_cast<std::int64_t>(c.listed.size())) << c.name;
    }
}

// Numbers are reported once a trunk is active; without one the list stays empty, even with no
// route at all.
TEST_F(LoadSnapshot, EmergencyNumbersWithoutALiveRoute) {
    struct Case {
        const char* name;
        const char* sql;
        Texts want;
    };
    // The pattern _11[02] covers both numbers and _X. covers any number of two or more digits. A
    // route counts if it is active and its trunk, or one of its fallbacks, is active too. In 'x, t
    // ' the unknown x is passed over and t is found despite the blanks around it.
    const Case cases[] = {
        {"no trunk at all, no route", "", {}},
        {"every trunk off", "INSERT INTO trunks VALUES ('t', 'h', 'u', 's', '', '', true, false)", {}},
        {"an active trunk without routes", "INSERT INTO trunks VALUES ('t', 'h', 'u', 's')", {"110", "112"}},
        {"both carried", "INSERT INTO trunks VALUES ('t', 'h', 'u', 's');"
                         "INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('_11[02]', 't')",
         {}},
        {"only 112", "INSERT INTO trunks VALUES ('t', 'h', 'u', 's');"
                     "INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('112', 't')",
         {"110"}},
        {"a route switched off", "INSERT INTO trunks VALUES ('t', 'h', 'u', 's');"
                                 "INSERT INTO outbound_routes (pattern, trunk_name, is_active) VALUES ('_X.', 't', false)",
         {"110", "112"}},
        {"a route over a trunk that is off",
         "INSERT INTO trunks (name, host, username, secret, is_active) VALUES ('t', 'h', 'u', 's', true), ('off', 'h', 'u', 's', false);"
         "INSERT INTO outbound_routes (pattern, trunk_name) VALUES ('_X.', 'off')",
         {"110", "112"}},
        {"a route over a trunk that is off with a fallback that is on",
         "INSERT INTO trunks (name, host, username, secret, is_active) VALUES ('t', 'h', 'u', 's', true), ('off', 'h', 'u', 's', false);"
         "INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks) VALUES ('_11[02]', 'off', 'x, t ')",
         {}},
        {"a route whose fallbacks are off too",
         "INSERT INTO trunks (name, host, username, secret, is_active) VALUES ('t', 'h', 'u', 's', true), ('off', 'h', 'u', 's', false);"
         "INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks) VALUES ('_11[02]', 'off', 'off')",
         {"110", "112"}},
    };
    for (const auto& c : cases) {
        // Routes go before trunks, so at no moment does a route name a trunk that is already gone.
        execute(std::string("DELETE FROM outbound_routes; DELETE FROM trunks;") + c.sql);
        EXPECT_EQ(load().uncarried_emergency, c.want) << c.name;
    }
}

// A query that fails costs its own part of the snapshot and no more: the load still returns, later
// statements still run, and the part is named in unread.
TEST_F(LoadSnapshot, FailingQueriesLeaveTheirShareEmpty) {
    // Every part checked below gets a row or a value other than its default, so that an empty
    // result can be told from one that was never filled.
    execute(R"sql(
        INSERT INTO users (username, password_hash) VALUES ('anna', 'h');
        INSERT INTO app_tokens (fingerprint, user_id) VALUES ('fp', (SELECT id FROM users));
        INSERT INTO ring_groups (number, label) VALUES ('600', 'Vertrieb');
        INSERT INTO trunks VALUES ('t', 'h', 'u', 's');
        INSERT INTO calls (id, pbx_domain, started_at, human_answered_at) VALUES ('c', 'x', now(), now());
        UPDATE settings SET value = 'all' WHERE key = 'record_calls';
    )sql");
    struct Case {
        const char* name;
        const char* table;
        std::function<void(const Snapshot&)> check;
        // Set for the case that must write to the error output; the others must write nothing
        // there.
        bool chart_line;
        std::set<SnapshotPart> unread;
    };
    const Case cases[] = {
        {"the ring groups", "ring_groups",
         [](const Snapshot& s) {
             EXPECT_TRUE(s.groups.empty());
             EXPECT_EQ(s.trunks.size(), 1U) << "the statements after it still ran";
             EXPECT_EQ(s.users.size(), 1U);
         },
         false,
         {SnapshotPart::ring_groups}},
        {"the phones", "app_tokens",
         [](const Snapshot& s) {
             // People and phones come from separate statements, so losing the phones keeps the
             // person. The part is still reported as unread, because what it shows is incomplete.
             ASSERT_EQ(s.users.size(), 1U) << "the person is listed";
             EXPECT_TRUE(s.users[0].phones.empty()) << "with no phones";
             EXPECT_FALSE(s.first_steps->phone_paired);
         },
         false,
         {SnapshotPart::people}},
        {"the settings", "settings",
         [](const Snapshot& s) {
             // The stored value is 'all', so "none" proves that the default was taken and not the
             // row.
             EXPECT_EQ(s.record_calls, "none") << "a failed read gives the default";
             EXPECT_EQ(s.groups.size(), 1U);
         },
         false,
         {SnapshotPart::settings}},
        {"the calls", "calls",
         [](const Snapshot& s) {
             EXPECT_TRUE(s.call_list.empty());
             EXPECT_EQ(s.week.totals, TotalsRow{});
             EXPECT_TRUE(s.week.by_hour.empty());
             EXPECT_TRUE(s.week.by_weekday.empty());
             EXPECT_EQ(s.trunks.size(), 1U);
         },
         true,
         {SnapshotPart::calls}},
    };
    for (const auto& c : cases) {
        // Renaming makes each statement on the table fail while its rows are kept, and the same
        // rows are back for the next case.
        execute(std::string("ALTER TABLE ") + c.table + " RENAME TO gone");
        ::testing::internal::CaptureStderr();
        // The overview is loaded because it reads the charts too, and their failure has a line of
        // its own.
        const Snapshot s = load(SnapshotArea::overview, nlohmann::json::object(), "anna");
        const std::string said = ::testing::internal::GetCapturedStderr();
        // The table is put back before anything is checked, so the next case starts with one table
        // missing and not two.
        execute(std::string("ALTER TABLE gone RENAME TO ") + c.table);
        SCOPED_TRACE(c.name);
        c.check(s);
        EXPECT_EQ(s.unread, c.unread) << "the failed part is named, and only it";
        const std::string calls_line = "could not read the calls: ";
        const std::string line = "could not count the calls for a chart: ";
        if (c.chart_line) {
            EXPECT_EQ(said.find(calls_line), 0U) << "one line for the call list and its counts: " << said;
            // The second line starts right after the first line break, and the chart message has
            // to stand exactly there.
            const std::size_t charts = said.find('\n') + 1;
            EXPECT_EQ(said.find(line, charts), charts) << said;
            EXPECT_NE(said.find("\"calls\" does not exist"), std::string::npos) << said;
            // If the first line break after the chart message is also the last one in the output,
            // no third line follows.
            EXPECT_EQ(said.find('\n', charts + line.size()), said.rfind('\n')) << "one line for both charts: " << said;
        } else {
            EXPECT_EQ(said, "");
        }
    }
}

// Most tables are empty here, which is not the same as unread: a query that finds no rows has
// still succeeded.
TEST_F(LoadSnapshot, EveryPartIsReadWhenNothingFails) {
    EXPECT_TRUE(load().unread.empty());
}

TEST_F(LoadSnapshot, WithoutADatabaseNothingCountsAsRead) {
    // With no client at all the load must still return a snapshot. The expected set is built from
    // every_snapshot_part, so a part added to that list is covered here without a change.
    state().db.reset();
    const Snapshot s = load();
    EXPECT_EQ(s.unread, std::set<SnapshotPart>(std::begin(every_snapshot_part), std::end(every_snapshot_part)));
}

TEST_F(LoadSnapshot, FirstRegistrationIsStampedOnce) {
    // Extension 11 has a contact and 12 has none, so one of the two gets a stamp.
    execute(R"sql(
        INSERT INTO endpoints (extension, secret) VALUES ('11', 's'), ('12', 's');
        INSERT INTO ps_contacts (id, uri, endpoint) VALUES ('c', 'sip:11@h', '11');
    )sql");
    const Snapshot first = load();
    ASSERT_EQ(first.endpoints.size(), 2U);
    // The load that first sees the contact already reports the extension as ever registered,
    // although no earlier load had stamped it.
    EXPECT_TRUE(first.endpoints[0].registered && first.endpoints[0].ever_registered);
    EXPECT_FALSE(first.endpoints[1].registered || first.endpoints[1].ever_registered);
    const std::string stamped = db_text("SELECT registered_at::text FROM endpoints WHERE extension = '11'");
    // With the contact gone, registered turns false, while ever_registered rests on the stamp and
    // stays true.
    execute("DELETE FROM ps_contacts");
    const Snapshot later = load();
    EXPECT_FALSE(later.endpoints[0].registered);
    EXPECT_TRUE(later.endpoints[0].ever_registered);
    // The second load must not touch the stamp, or it would no longer tell when the first
    // registration was seen.
    EXPECT_EQ(db_text("SELECT registered_at::text FROM endpoints WHERE extension = '11'"), stamped);
}

// A load runs a fixed set of statements: every person's phones are one statement, and the first
// registrations are written only when an extension has one to stamp.
TEST_F(LoadSnapshot, StatementsDoNotGrowWithPeopleAndWriteOnlyWhatIsToStamp) {
    testing::StatementTrace trace;
    // The load now runs on a client that reports its statements to the trace. The trace must
    // outlive that client.
    state().db = testing::traced_client(t_.database.conninfo(), trace);
    // Adds people numbered from..to with two phones each. Phone 1 is dated two minutes back and
    // Phone 2 one minute, so the order in which they were paired can be checked.
    auto people = [&](int from, int to) {
        execute(fmt::format(R"sql(
            INSERT INTO users (username, password_hash) SELECT 'person' || i, 'h' FROM generate_series({0}, {1}) AS i;
            INSERT INTO app_tokens (fingerprint, user_id, label, created_at)
            SELECT 'fp' || i || '-' || p, (SELECT id FROM users WHERE username = 'person' || i), 'Phone ' || p,
                   now() - (3 - p) * interval '1 minute'
            FROM generate_series({0}, {1}) AS i, generate_series(1, 2) AS p;
        )sql", from, to));
    };
    auto statements_of_a_load = [&](std::size_t want_people) {
        // Throws away whatever was counted since the last look, so the number returned belongs to
        // this load alone.
        trace.take_count();
        const Snapshot s = load(SnapshotArea::overview, nlohmann::json::object(), "person1");
        EXPECT_EQ(s.users.size(), want_people);
        for (const auto& user : s.users) {
            EXPECT_EQ(user.phones.size(), 2u) << user.username;
            // The size is asked again because a failed EXPECT goes on, and reading the second
            // phone of a shorter list would be undefined.
            if (user.phones.size() == 2u) EXPECT_EQ(user.phones[1].label, "Phone 2") << "in the order they were paired";
        }
        return trace.take_count();
    };
    // The extensions exist before the first count but have no contact yet, so the baseline holds
    // no write for them.
    execute("INSERT INTO endpoints (extension, secret) VALUES ('11', 's'), ('12', 's')");

    people(1, 3);
    const std::size_t at_three = statements_of_a_load(3);
    people(4, 30);
    // Three people against thirty: one statement for each person would add 27.
    EXPECT_EQ(statements_of_a_load(30), at_three) << "no statement per person";
    // A ceiling on the fixed set itself, which the comparison of two loads would not notice
    // growing.
    EXPECT_LE(at_three, 25u);

    // The contact makes extension 11 due for its stamp on the next load, and on that one alone.
    execute("INSERT INTO ps_contacts (id, uri, endpoint) VALUES ('c', 'sip:11@h', '11')");
    EXPECT_EQ(statements_of_a_load(30), at_three + 1) << "a first registration to stamp costs its one write";
    EXPECT_NE(db_text("SELECT registered_at FROM endpoints WHERE extension = '11'"), "(none)");
    EXPECT_EQ(statements_of_a_load(30), at_three) << "once stamped, nothing is written again";
    state().db.reset();  // its connection writes into the trace, which ends with this test
}

TEST_F(LoadSnapshot, FirstStepsOnlyForAPerson) {
    // The one phone belongs to ben while the first steps are loaded for anna.
    execute(R"sql(
        INSERT INTO users (username, password_hash) VALUES ('anna', 'h'), ('ben', 'h');
        INSERT INTO app_tokens (fingerprint, user_id) VALUES ('fp', (SELECT id FROM users WHERE username = 'ben'));
        INSERT INTO endpoints (extension, secret) VALUES ('11', 's');
    )sql");
    EXPECT_FALSE(load().first_steps.has_value()) << "an API read";
    const Snapshot s = load(SnapshotArea::overview, nlohmann::json::object(), "anna");
    ASSERT_TRUE(s.first_steps.has_value());
    EXPECT_EQ(s.first_steps->username, "anna");
    EXPECT_FALSE(s.first_steps->has_trunks);
    EXPECT_TRUE(s.first_steps->has_extensions);
    EXPECT_TRUE(s.first_steps->phone_paired) << "anybody's phone counts";
}

TEST_F(LoadSnapshot, WhatLivesOutsideTheDatabase) {
    // The text file among the sounds must be left out, and the names are listed in order although
    // welcome is written first.
    folder_.write("sounds/welcome.wav", "RIFF");
    folder_.write("sounds/abend.wav", "RIFF");
    folder_.write("sounds/notes.txt", "x");
    folder_.write("spool/quolix/11/INBOX/msg0000.txt", "callerid=\"Anna\" <0301>\norigdate=Thu Sep 17 08:05:09 AM UTC 2026\n"
                                                       "origtime=1789632309\nduration=42\n");
    folder_.write("spool/quolix/11/INBOX/msg0000.wav", "RIFF");
    folder_.write("backups/quolix-20260916-030000.tar.gz", "x");
    folder_.write("backups/quolix-20260917-030000.tar.gz", "x");
    // The destination names a host and no path.
    env_.set("QUOLIX_BACKUP_TO", "store").set("QUOLIX_STANDBY_EVERY", "600");
    // Older than both archives in the folder, so it shows which source wins: the archive's name
    // goes before this setting.
    execute("INSERT INTO settings (key, value) VALUES ('backup_written_at', '2026-09-10T03:00:00Z')");
    auto moves = std::make_shared<FakeMoves>();
    moves->move = Move{.system = "3cx", .source = "backup.zip"};

    const Snapshot s = load(SnapshotArea::other, nlohmann::json::object(), std::nullopt,
                            {std::make_shared<FakeContributions>(), moves});
    EXPECT_EQ(s.sound_files, (std::vector<SoundFile>{{"quolix/abend", "abend"}, {"quolix/welcome", "welcome"}}));
    EXPECT_EQ(s.messages, (std::vector<MessageRecord>{
                              {"11", "msg0000", "\"Anna\" <0301>", "Thu Sep 17 08:05:09 AM UTC 2026", 42}}));
    EXPECT_EQ(s.moving, moves->move);
    EXPECT_EQ(moves->directory, state().moves);
    EXPECT_EQ(s.backup.destination, "") << "a host without a path cannot be read";
    EXPECT_TRUE(s.backup.destination_unreadable);
    // Twenty characters is the length of a time such as 2026-09-17T03:00:00Z. Times of that shape
    // sort as text in the order of time, which the comparison with now relies on.
    EXPECT_EQ(s.backup.stale_before.size(), 20U);
    EXPECT_LT(s.backup.stale_before, s.standby.now);
    EXPECT_EQ(s.standby.last_archive, "2026-09-17T03:00:00Z") << "the newest archive's name";
    EXPECT_EQ(s.standby.standby_for, "");
    EXPECT_EQ(s.standby.pull_every, 600U);
    EXPECT_EQ(s.standby.backup_every, 86400U) << "no schedule";
    // On a machine that stands by for no other, nobody was asked, and that is kept apart from an
    // answer of false.
    EXPECT_EQ(s.standby.live_answered, std::nullopt);

    // When the newest entry has no time in its name, the load does not look for an older archive
    // in the folder but takes the stored time.
    folder_.write("backups/zz-notes.txt", "x");
    env_.set("QUOLIX_BACKUP_TO", "ssh://backup@store:2200/srv").set("QUOLIX_BACKUP_EVERY", "60");
    const Snapshot later = load();
    // The address is shown as user, host and port, then a colon and the path.
    EXPECT_EQ(later.backup.destination, "backup@store:2200:/srv");
    EXPECT_FALSE(later.backup.destination_unreadable);
    EXPECT_EQ(later.standby.last_archive, "2026-09-10T03:00:00Z") << "the newest entry is no archive: the setting";
    // A QUOLIX_BACKUP_EVERY of 60 comes out as 3600, while the 600 of QUOLIX_STANDBY_EVERY above
    // came through unchanged.
    EXPECT_EQ(later.standby.backup_every, 3600U);
}

TEST_F(LoadSnapshot, AStandbyMachine) {
    // Naming a live machine is what makes this one a standby in the snapshot.
    state().live_machine = "live.example.org";
    state().live_probe.set(false);
    // A decoy: the folder holds a valid archive, yet a standby reports the one named in
    // standby_archive, so this date must not appear in any case.
    folder_.write("backups/quolix-20260917-030000.tar.gz", "x");
    struct Case {
        std::optional<std::string> archive;
        std::string want;
    };
    // A name without a readable time gives an empty text, the same as no name at all, and never
    // the time of the file in the folder.
    const Case cases[] = {
        {std::nullopt, ""},
        {"quolix-20260915-040000.tar.gz", "2026-09-15T04:00:00Z"},
        {"copy.tar.gz", ""},
    };
    for (const auto& c : cases) {
        // Cleared on each turn, so that no case sees the archive of the one before.
        execute("DELETE FROM settings WHERE key = 'standby_archive'");
        if (c.archive) execute("INSERT INTO settings (key, value) VALUES ('standby_archive', '" + *c.archive + "')");
        const Snapshot s = load();
        EXPECT_EQ(s.standby.last_archive, c.want) << c.archive.value_or("none");
        EXPECT_EQ(s.standby.standby_for, "live.example.org");
        // The probe was set to false above, so the answer is a known no and not an empty value.
        EXPECT_EQ(s.standby.live_answered, false);
    }
}

}  // namespace
}  // namespace quolix
