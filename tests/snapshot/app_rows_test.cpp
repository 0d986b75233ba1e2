/*
 * Checks the rows that are read from the database for endpoints, the phone book, the call list and
 * the hooked plugins. Each test fills the tables with plain SQL, calls the reader and compares the
 * JSON or the structs it returns. Readers that are coroutines run through testing::run_task with
 * the state's database, while those that take a bare connection go through on_connection. Many of
 * the inserted rows are there to be left out, so a change to the SQL of a test can quietly weaken
 * what it proves.
 */
#include "snapshot/app_rows.hpp"

#include <gtest/gtest.h>

#include "snapshot/call_rows.hpp"
#include "snapshot/plugins.hpp"
#include "snapshot_fixture.hpp"

namespace quolix {
namespace {

using nlohmann::json;

class AppRowsFromDatabase : public testing::SnapshotTest {
protected:
    // Runs work on a connection lent by the state's database and hands back what it returned. The
    // inner lambda is a coroutine, because db->run has to be awaited, and run_task drives it to
    // its end before the result is taken.
    template <class F>
    auto on_connection(F work) {
        // Stays empty when the database run fails, which keeps a failure apart from an empty
        // result.
        std::optional<decltype(work(std::declval<pqxx::connection&>()))> out;
        testing::run_task([&]() -> Task<> {
            auto result = co_await state().db->run([&](pqxx::connection& connection) { return work(connection); });
            if (result) out.emplace(std::move(*result));
        });
        // value() throws if nothing was stored, so a failed run ends the test here and does not
        // pass for an empty list.
        return std::move(out.value());
    }
};

TEST_F(AppRowsFromDatabase, EndpointsWithTheirNewestContact) {
    // Extension 11 has two contacts. The one that expires in 200 seconds beats the one that
    // expires in 100, so the alias is \"new\". Extension 12 has a contact without pn-prid, hence
    // no alias, and the contact of 13 ran out 600 seconds ago. In these addresses ^3B stands where
    // a semicolon would (3B in ASCII).
    execute(R"sql(
        INSERT INTO endpoints (extension, display_name, secret, wake_driver, mobile) VALUES
            ('11', 'Anna', 's', 'ruvato-gateway', true), ('12', '', 's', 'none', false), ('13', 'C', 's', 'none', false);
        INSERT INTO ps_contacts (id, uri, expiration_time, endpoint) VALUES
            ('a', 'sip:11@10.0.0.5:5072^3Bpn-provider=apns^3Bpn-prid=old', extract(epoch FROM now())::bigint + 100, '11'),
            ('b', 'sip:11@10.0.0.5:5072^3Bpn-provider=apns^3Bpn-prid=new', extract(epoch FROM now())::bigint + 200, '11'),
            ('c', 'sip:12@h', extract(epoch FROM now())::bigint + 50, '12'),
            ('d', 'sip:13@h^3Bpn-prid=asleep', extract(epoch FROM now())::bigint - 600, '13');
    )sql");
    const json want = json::array({
        {{"extension", "11"}, {"display_name", "Anna"}, {"wake_driver", "ruvato-gateway"}, {"mobile", true},
         {"registered", true}, {"wake_alias", "new"}},
        {{"extension", "12"}, {"display_name", ""}, {"wake_driver", "none"}, {"mobile", false},
         {"registered", true}, {"wake_alias", nullptr}},
        // Its registration ran out: not registered, and still wakeable by the alias it left.
        {{"extension", "13"}, {"display_name", "C"}, {"wake_driver", "none"}, {"mobile", false},
         {"registered", false}, {"wake_alias", "asleep"}},
    });
    json got;
    testing::run_task([&]() -> Task<> { got = co_await list_endpoint_statuses(*state().db); });
    EXPECT_EQ(got, want);
}

TEST_F(AppRowsFromDatabase, PhonebookHits) {
    // Mustermann matches by name and by number and must still be listed once. Zeta matches only
    // through the company, and the third contact not at all.
    std::string sql = "INSERT INTO contacts (number, name, company) VALUES ('0301', 'Mustermann', 'ACME'),"
                      " ('0302', 'Zeta', 'Muster AG'), ('0999', 'Other', '')";
    // Adds 22 contacts, \"Many 10\" to \"Many 31\", two more than the reader may return.
    for (int i = 0; i < 22; ++i) sql += ", ('05" + std::to_string(10 + i) + "', 'Many " + std::to_string(10 + i) + "', '')";
    sql += "; INSERT INTO endpoints (extension, display_name, secret) VALUES ('11', 'Muster Desk', 's'), ('12', '', 's')";
    execute(sql);

    // The reader takes finished LIKE patterns, one for text and one for numbers. The lower-case
    // pattern must find \"Mustermann\" and \"Muster AG\", so case does not count.
    auto contacts = on_connection([](pqxx::connection& c) { return find_contact_entries(c, "%muster%", "%0301%"); });
    EXPECT_EQ(contacts, json::array({
                            {{"name", "Mustermann"}, {"company", "ACME"},
                             {"numbers", json::array({{{"number", "0301"}, {"label", "work"}}})}},
                            {{"name", "Zeta"}, {"company", "Muster AG"},
                             {"numbers", json::array({{{"number", "0302"}, {"label", "work"}}})}},
                        }));
    // \"none\" has no wildcard and equals no number, so these hits come from the name alone.
    auto many = on_connection([](pqxx::connection& c) { return find_contact_entries(c, "%many%", "none"); });
    EXPECT_EQ(many.size(), 20U) << "twenty at most";

    // Extension 11 is found by its name and 12 only by its number, since its name is empty.
    auto extensions = on_connection([](pqxx::connection& c) { return find_extension_entries(c, "%muster%", "12%"); });
    EXPECT_EQ(extensions, json::array({
                              {{"name", "Muster Desk"}, {"subtitle", "Extension 11"},
                               {"numbers", json::array({{{"number", "11"}, {"label", "extension"}}})}},
                              {{"name", "12"}, {"subtitle", "Extension 12"},
                               {"numbers", json::array({{{"number", "12"}, {"label", "extension"}}})}},
                          }))
        << "an extension without a display name is listed under its number";
}

TEST_F(AppRowsFromDatabase, CallListEntriesAndRecentCalls) {
    // The times fit the stored lengths: from 08:05:09 to 08:05:19 are 10000 ms of ringing, and
    // from there to 08:06:00 are 41000 ms of talk. The second call started later, so it must come
    // first in the list.
    execute(R"sql(
        INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, started_at, ended_at, human_answered_at,
                           hangup_cause, ring_ms, talk_ms) VALUES
            ('done', 'x', '0301', '11', '11', '2026-09-17 08:05:09+00', '2026-09-17 08:06:00+00',
             '2026-09-17 08:05:19+00', 'normal', 10000, 41000),
            ('ringing', 'x', NULL, NULL, NULL, '2026-09-17 09:00:00+00', NULL, NULL, NULL, NULL, NULL);
    )sql");
    json entries;
    testing::run_task([&]() -> Task<> { entries = co_await list_call_entries(*state().db, 5); });
    // Ends the test on a wrong count, because the lines below reach into both entries.
    ASSERT_EQ(entries.size(), 2U);
    // The start is copied from the entry itself, so its text is not tested here. The form of a
    // moment is checked on the other entry.
    EXPECT_EQ(entries[0], (json{{"id", "ringing"}, {"from_number", nullptr}, {"dialled", nullptr},
                                {"answered_by", nullptr}, {"answered", false}, {"ring_ms", nullptr},
                                {"talk_ms", nullptr}, {"hangup_cause", nullptr},
                                {"started", entries[0]["started"]}, {"ended", nullptr}}))
        << "a call still ringing has no end";
    EXPECT_EQ(entries[1]["from_number"], "0301");
    EXPECT_EQ(entries[1]["answered"], true);
    EXPECT_EQ(entries[1]["ring_ms"], 10000);
    EXPECT_EQ(entries[1]["talk_ms"], 41000);
    EXPECT_EQ(entries[1]["hangup_cause"], "normal");
    EXPECT_EQ(entries[1].size(), 10U);
    const std::string started = entries[1]["started"];
    // The first 11 characters are the date and the T. Start and end are compared with each other
    // and not with a fixed date, because the offset can move the day: nine hours behind UTC, 08:05
    // is still the evening before.
    EXPECT_EQ(started.substr(0, 11), entries[1]["ended"].get<std::string>().substr(0, 11));
    // Date, T and time take 19 characters, and the shortest offset, such as +00, takes three more.
    EXPECT_GE(started.size(), 22U) << started << ": an ISO 8601 moment with the offset from UTC";
    json one;
    testing::run_task([&]() -> Task<> { one = co_await list_call_entries(*state().db, 1); });
    EXPECT_EQ(one.size(), 1U);

    std::string more = "INSERT INTO calls (id, pbx_domain, from_number, dialled, started_at) VALUES ";
    // Makes seven calls, r0 now and each further one an hour older. Even ones go from 11 to 0555
    // and odd ones from 0555 to 11, so both directions are among the newest five.
    for (int i = 0; i < 7; ++i) {
        if (i > 0) more += ", ";
        more += "('r" + std::to_string(i) + "', 'x', " + (i % 2 ? "'0555', '11'" : "'11', '0555'") +
                ", now() - interval '" + std::to_string(i) + " hours')";
    }
    execute(more);
    std::vector<RecentCall> recent;
    testing::run_task([&]() -> Task<> { recent = co_await list_recent_calls(*state().db, "0555"); });
    ASSERT_EQ(recent.size(), 5U) << "five at most, whether it called or was called";
    // The newest call comes first: r0 was made to 0555 and r1 came from it. Neither row has an
    // answer time or a talk time, so r1 must read as not answered and without a length.
    EXPECT_EQ(recent[0].dialled, "0555");
    EXPECT_EQ(recent[1].from_number, "0555");
    EXPECT_EQ(recent[1].answered, false);
    EXPECT_EQ(recent[1].talk_ms, std::nullopt);
    EXPECT_TRUE(recent[0].started.has_value());
}

TEST_F(AppRowsFromDatabase, PluginsHookedForOnePurpose) {
    // Each plugin but the first has something that sets it apart: a-log is switched off, c-nope
    // lacks the scope listen and has no lookup address, and the last one has a quote in its name.
    execute(R"sql(
        INSERT INTO plugins (name, fingerprint, scopes, events_url, lookup_url, hook_secret, is_active) VALUES
            ('b-crm', 'f1', '{listen,answer}', 'https://b/events', 'https://b/lookup', 'sb', true),
            ('a-log', 'f2', '{listen}', 'https://a/events', '', 'sa', false),
            ('c-nope', 'f3', '{answer}', 'https://c/events', '', 'sc', true),
            ('d"quote', 'f4', '{listen}', 'https://d/events', '', 'sd', true);
    )sql");
    struct Case {
        HookColumn column;
        const char* scope;
        std::vector<PluginHook> want;
    };
    // A plugin is hooked when it is active, has the scope and has an address in the chosen column.
    // So c-nope is missing from the second row although it has the scope answer. The scope of the
    // last row is SQL text that must be treated as a plain value: it finds nothing, and the query
    // after the loop needs the table to be still there.
    const Case cases[] = {
        {HookColumn::events_url, "listen",
         {{"b-crm", "https://b/events", "sb"}, {"d\"quote", "https://d/events", "sd"}}},
        {HookColumn::lookup_url, "answer", {{"b-crm", "https://b/lookup", "sb"}}},
        {HookColumn::surface_url, "contribute", {}},
        {HookColumn::events_url, "'; DROP TABLE plugins; --", {}},
    };
    for (const auto& c : cases) {
        std::vector<PluginHook> got;
        testing::run_task([&]() -> Task<> { got = co_await find_hooked_plugins(*state().db, c.column, c.scope); });
        EXPECT_EQ(got, c.want) << c.scope;
    }
    // Asked after all the cases, so it covers every plugin that any of them hooked. The names are
    // joined in sorted order to give one text that can be compared.
    auto seen = on_connection([](pqxx::connection& c) {
        pqxx::nontransaction work(c);
        return work.exec("SELECT string_agg(name, ',' ORDER BY name) FROM plugins WHERE last_seen_at IS NOT NULL")[0][0]
            .as<std::string>();
    });
    EXPECT_EQ(seen, "b-crm,d\"quote")
        << "the hooked ones, a name with a quote among them, were marked seen; a-log, switched off, was not hooked";
}

}  // namespace
}  // namespace quolix
