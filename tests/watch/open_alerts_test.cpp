#include "watch/open_alerts.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace quolix {
namespace {

using Titles = std::map<std::string, std::string>;

Finding finding(const std::string& key, const std::string& title = "") {
    return Finding{.key = key, .title = title.empty() ? "Title of " + key : title, .tone = "live"};
}

// What a pass told, written as "wrong:key" and "better:key".
std::vector<std::string> told(const std::vector<Alert>& alerts) {
    std::vector<std::string> words;
    for (const auto& alert : alerts) words.push_back(std::string(alert_state(alert)) + ":" + alert_check(alert));
    return words;
}

TEST(OpenAlerts, ReadOpenAlerts) {
    struct Case {
        const char* name;
        const char* stored;
        Titles want;
    } cases[] = {
        {"missing", "", {}},
        {"an object of titles", R"({"asterisk":"Asterisk","trunk:sip":"Trunk sip"})",
         {{"asterisk", "Asterisk"}, {"trunk:sip", "Trunk sip"}}},
        {"an empty object", "{}", {}},
        {"broken JSON", R"({"asterisk":)", {}},
        {"a number as a value", R"({"asterisk":"Asterisk","disk":90})", {}},
        {"an array", R"(["asterisk"])", {}},
        {"a string", R"("asterisk")", {}},
        {"text after the object", R"({"disk":"Disk"} x)", {}},
        {"blanks around it", " {\"disk\":\"Disk\"}\n", {{"disk", "Disk"}}},
    };
    for (const auto& c : cases) {
        const OpenAlerts open = read_open_alerts(c.stored);
        EXPECT_EQ(open.said, c.want) << c.name;
        EXPECT_EQ(open.seen, c.want) << c.name << ": seen starts as said";
    }
}

TEST(OpenAlerts, UnjudgedPrefixes) {
    StatusSummary judged;
    judged.database_answers = true;
    judged.asterisk_answers = true;
    judged.registrations_known = true;
    judged.disk_percent = 10;
    judged.certificate_days = 50;

    using Prefixes = std::vector<std::string>;
    struct Case {
        const char* name;
        std::function<void(StatusSummary&)> change;
        Prefixes want;
    } cases[] = {
        {"everything known", [](StatusSummary&) {}, {}},
        {"the database refused", [](StatusSummary& s) { s.database_answers = false; s.standby = StandbyFacts{.live = "x"}; },
         {""}},
        {"a copy was loading", [](StatusSummary& s) { s.loading_copy = true; }, {""}},
        {"a standby", [](StatusSummary& s) { s.standby = StandbyFacts{.live = "pbx-main"}; s.asterisk_answers = false; },
         {"phones", "trunk:", "queue:", "quiet", "backup", "standby:pull"}},
        {"standby facts of a live machine", [](StatusSummary& s) { s.standby = StandbyFacts{}; }, {}},
        {"Asterisk silent", [](StatusSummary& s) { s.asterisk_answers = false; s.disk_percent.reset(); },
         {"phones", "trunk:", "queue:", "quiet"}},
        {"registrations, disk and certificate unknown",
         [](StatusSummary& s) {
             s.registrations_known = false;
             s.disk_percent.reset();
             s.certificate_days.reset();
         },
         {"trunk:", "disk", "certificate"}},
        {"the disk unknown", [](StatusSummary& s) { s.disk_percent.reset(); }, {"disk"}},
    };
    for (const auto& c : cases) {
        StatusSummary summary = judged;
        c.change(summary);
        EXPECT_EQ(unjudged_prefixes(summary), c.want) << c.name;
    }
}

// Passes of the watch over findings and prefixes, with every alert counted as said.
struct Passes {
    OpenAlerts open;
    std::vector<std::string> pass(std::vector<Finding> findings, std::vector<std::string> prefixes = {}) {
        auto alerts = compare_findings(open, findings, prefixes);
        for (const auto& alert : alerts) note_said_alert(open.said, alert);
        return told(alerts);
    }
};

using Told = std::vector<std::string>;

TEST(OpenAlerts, TwoPassesMustAgree) {
    Passes p;
    EXPECT_EQ(p.pass({finding("disk")}), Told{}) << "a first sighting is pending";
    EXPECT_EQ(p.pass({}), Told{}) << "a blip of one pass is never told";
    EXPECT_TRUE(p.open.said.empty());

    EXPECT_EQ(p.pass({finding("disk")}), Told{});
    EXPECT_EQ(p.pass({finding("disk")}), Told{"wrong:disk"});
    EXPECT_EQ(p.open.said, (Titles{{"disk", "Title of disk"}}));
    EXPECT_EQ(p.pass({finding("disk")}), Told{}) << "told once while it lasts";
    EXPECT_EQ(p.pass({}), Told{}) << "gone for one pass";
    EXPECT_EQ(p.pass({finding("disk")}), Told{}) << "back again: still open, nothing to tell";
    EXPECT_EQ(p.pass({}), Told{});
    EXPECT_EQ(p.pass({}), Told{"better:disk"}) << "gone for two passes";
    EXPECT_TRUE(p.open.said.empty());
    EXPECT_EQ(p.pass({}), Told{});
}

TEST(OpenAlerts, OrderOfWhatIsTold) {
    Passes p;
    p.open = read_open_alerts(R"({"trunk:b":"Trunk b","disk":"Disk","trunk:a":"Trunk a","queue:7":"Queue 7"})");
    const std::vector<Finding> wrong = {finding("quiet"), finding("asterisk"), finding("backup")};
    EXPECT_EQ(p.pass(wrong), Told{}) << "open ones were seen at start: none is gone yet";
    EXPECT_EQ(p.pass(wrong), (Told{"wrong:quiet", "wrong:asterisk", "wrong:backup", "better:disk", "better:queue:7",
                                   "better:trunk:a", "better:trunk:b"}))
        << "newly wrong in the findings' order, then well again by key";
}

TEST(OpenAlerts, WhatCannotBeJudgedStaysOpen) {
    Passes p;
    p.open = read_open_alerts(R"({"disk":"Disk","phones":"Phones","trunk:sip":"Trunk sip"})");
    EXPECT_EQ(p.pass({}, {""}), Told{}) << "a refusing database keeps everything open";
    EXPECT_EQ(p.pass({}, {""}), Told{});
    EXPECT_EQ(p.open.seen, Titles{}) << "the unjudgeable pass leaves nothing seen";
    EXPECT_EQ(p.pass({}, {"phones", "trunk:", "queue:", "quiet"}), Told{"better:disk"})
        << "missing from seen after an unjudgeable pass: told well again at once";
    EXPECT_EQ(p.pass({}, {"phones", "trunk:", "queue:", "quiet"}), Told{});
    EXPECT_EQ(p.pass({}, {}), (Told{"better:phones", "better:trunk:sip"}));
}

TEST(OpenAlerts, TheRememberedTitleIsTold) {
    Passes p;
    p.pass({finding("trunk:sip", "Trunk sip")});
    p.pass({finding("trunk:sip", "Trunk sip")});
    p.pass({});
    auto alerts = compare_findings(p.open, {}, {});
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], (Alert{BetterAlert{.check = "trunk:sip", .what = "Trunk sip"}}));
}

TEST(OpenAlerts, AnAlertNotSaidIsToldAgain) {
    OpenAlerts open;
    compare_findings(open, {finding("disk")}, {});
    EXPECT_EQ(told(compare_findings(open, {finding("disk")}, {})), Told{"wrong:disk"});
    // Nothing went out, so nothing is noted: the next pass finds it again.
    EXPECT_EQ(told(compare_findings(open, {finding("disk")}, {})), Told{"wrong:disk"});
}

TEST(OpenAlerts, NoteAndStore) {
    Titles said;
    note_said_alert(said, WrongAlert{finding("disk", "Disk")});
    note_said_alert(said, WrongAlert{finding("asterisk", "Asterisk")});
    note_said_alert(said, WrongAlert{finding("disk", "Platte")});
    EXPECT_EQ(said, (Titles{{"asterisk", "Asterisk"}, {"disk", "Platte"}})) << "a title told again replaces the old";
    note_said_alert(said, TestAlert{});
    note_said_alert(said, BetterAlert{.check = "asterisk", .what = "Asterisk"});
    EXPECT_EQ(open_alerts_json(said), R"({"disk":"Platte"})");
    EXPECT_EQ(read_open_alerts(open_alerts_json(said)).said, said);
    EXPECT_EQ(open_alerts_json({}), "{}");
    EXPECT_EQ(open_alerts_json({{"disk", "\xff"}}), "") << "what cannot be written is no text at all";
}

}  // namespace
}  // namespace quolix
