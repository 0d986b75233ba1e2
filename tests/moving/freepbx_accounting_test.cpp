// Everything a FreePBX dump holds is carried over or named in a note: the rows no section takes
// are named per table, the tables the reader does not read at all in one note, and a freight
// forwarder written from what such an office keeps comes over without anything left untaken. A
// dump cut short is refused instead of planned as if it were whole.

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "freepbx_plan_fixture.hpp"
#include "moving/freepbx_reader.hpp"
#include "moving/plan_lookups.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

std::vector<std::string> notes_of(const json& plan) { return plan.at("skipped").get<std::vector<std::string>>(); }

std::vector<std::string> ledger_notes(const std::vector<std::string>& notes) {
    std::vector<std::string> found;
    for (const std::string& note : notes) {
        if (note.starts_with("the dump holds")) found.push_back(note);
    }
    return found;
}

std::vector<json> json_steps_of(const json& plan, std::string_view action) {
    std::vector<json> steps;
    for (const json& step : plan.at("steps")) {
        if (step.at("action") == action) steps.push_back(step.at("arguments"));
    }
    return steps;
}

// A freight forwarder: the first trunk of its routes switched off, a tracking line through a
// custom destination, a closed announcement of FreePBX's own recordings, the year-end closure,
// caller-name prefixes and agents by rank.
const std::string forwarder = R"(
INSERT INTO `users` (`extension`, `name`, `voicemail`, `outboundcid`) VALUES ('201','Disposition','default',''),('202','Lager','novm','');
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('201','secret','dispo2012345'),('202','secret','lager2022345');
INSERT INTO `trunks` (`trunkid`, `name`, `tech`, `disabled`, `outcid`, `dialoutprefix`) VALUES
(1,'alt','pjsip','on','',''),(2,'telekom','pjsip','off','',''),(3,'reserve','pjsip','off','','');
INSERT INTO `pjsip` (`id`, `keyword`, `data`) VALUES (1,'sip_server','old.example'),(1,'username','u1'),(1,'secret','alt-secret'),
(2,'sip_server','tel.example'),(2,'username','u2'),(2,'secret','tel-secret'),
(3,'sip_server','res.example'),(3,'username','u3'),(3,'secret','res-secret');
INSERT INTO `outbound_routes` (`route_id`, `name`, `outcid`, `outcid_mode`, `password`, `time_group_id`) VALUES
(1,'Notruf','','','',NULL),(2,'National','','','',NULL);
INSERT INTO `outbound_route_trunks` (`route_id`, `trunk_id`, `seq`) VALUES (1,1,0),(1,2,1),(1,3,2),(2,1,0),(2,2,1),(2,3,2);
INSERT INTO `outbound_route_patterns` (`route_id`, `match_pattern_prefix`, `match_pattern_pass`, `prepend_digits`, `match_cid`) VALUES
(1,'','112','',''),(1,'','110','',''),(2,'','0[1-9]X.','','');
INSERT INTO `outbound_route_sequence` (`route_id`, `seq`) VALUES (1,0),(2,1);
INSERT INTO `ringgroups` (`grpnum`, `strategy`, `grptime`, `grppre`, `grplist`, `postdest`, `description`, `recording`) VALUES
('600','ringall','20','Dispo:','201-202','','Disposition','dontcare');
INSERT INTO `queues_config` (`extension`, `descr`, `grppre`, `maxwait`, `dest`, `joinannounce_id`) VALUES
('700','Sendungen','Q:','2 min','','');
INSERT INTO `queues_details` (`id`, `keyword`, `data`) VALUES ('700','strategy','ringall'),
('700','member','Local/201@from-queue/n,0'),('700','member','Local/202@from-queue/n,2');
INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES (3,'Geschlossen','custom/geschlossen');
INSERT INTO `custom_destinations` (`destid`, `target`, `description`) VALUES
(1,'tracking-ivr,s,1','Sendungsverfolgung (Web-API)'),(2,'from-internal,01701234567,1','Notdienst Handy');
INSERT INTO `timegroups_groups` (`id`, `description`) VALUES (1,'Betriebsferien'),(2,'Buero');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (1,'*|*|24-6|dec-jan'),(2,'08:00-17:00|mon-fri|*|*');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(1,'Betriebsferien',1,'play-system-recording,3,1','timeconditions,2,1'),
(2,'Buero',2,'ext-group,600,1','play-system-recording,3,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`, `cidnum`) VALUES
('4955120','Zentrale','timeconditions,1,1',''),('4955121','Tracking','customdests,dest-1,1',''),
('4955122','Notdienst','customdests,dest-2,1',''),('4955123','Sendungen','ext-queues,700,1','');
)";

TEST(FreePbxAccounting, TheForwarderComesOverWithNothingUntaken) {
    const json plan = read_dump_plan(forwarder);
    ASSERT_FALSE(plan.is_null());
    const std::vector<std::string> notes = notes_of(plan);
    EXPECT_EQ(ledger_notes(notes), std::vector<std::string>{}) << ::testing::PrintToString(notes);

    // The routes go out over the next trunks, as the old box passed the switched-off one over:
    // 112 and 110 are reached, and no emergency note is made.
    std::vector<std::string> routes;
    for (const json& route : json_steps_of(plan, "outbound.add")) {
        routes.push_back(route.at("route_pattern").get<std::string>() + " over " + route.at("route_trunk").get<std::string>() +
                         ", " + route.at("route_fallback_1").get<std::string>());
    }
    EXPECT_EQ(routes, (std::vector<std::string>{"_112 over telekom, reserve", "_110 over telekom, reserve",
                                                "_0[1-9]X. over telekom, reserve"}));
    EXPECT_TRUE(holds(notes, "outbound route Notruf went out first over alt, which was switched off; the old box passed "
                             "over a trunk it could not use, and here the route goes out over telekom"))
        << ::testing::PrintToString(notes);
    for (const std::string& note : notes) EXPECT_FALSE(note.starts_with("EMERGENCY")) << note;

    // The custom destinations are named for what they are.
    EXPECT_TRUE(holds(notes, "inbound route 4955121 Tracking: it went to the custom destination Sendungsverfolgung "
                             "(Web-API) (tracking-ivr,s,1), a way somebody wrote by hand for FreePBX that this system has "
                             "no equivalent for, so nothing is carried over for it"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "inbound route 4955122 Notdienst: it rang the outside number 01701234567, which nothing "
                             "here does"))
        << ::testing::PrintToString(notes);

    // The closed announcement is FreePBX's own recording, asked for with the plan; the year-end
    // closure is days off that play it.
    const std::vector<json> schedules = json_steps_of(plan, "schedule.add");
    ASSERT_FALSE(schedules.empty());
    EXPECT_EQ(schedules[0].at("closed_announcement"), "quolix/geschlossen");
    EXPECT_EQ(plan.at("sounds"), json::array({json{{"name", "Geschlossen"}, {"path", "geschlossen"}}}));
    std::vector<std::string> days_off;
    for (const json& day : json_steps_of(plan, "holiday.add")) {
        days_off.push_back(day.at("holiday_day").get<std::string>() + " " + day.at("holiday_month").get<std::string>());
        EXPECT_EQ(day.at("holiday_announcement"), "quolix/geschlossen");
    }
    // Asterisk reads the days and the months of 24-6|dec-jan each for itself: the 24th to the 6th of
    // any month, in December and in January.
    std::vector<std::string> closed;
    for (const char* month : {"dec", "jan"}) {
        for (int day : {24, 25, 26, 27, 28, 29, 30, 31, 1, 2, 3, 4, 5, 6}) closed.push_back(fmt::format("{} {}", day, month));
    }
    EXPECT_EQ(days_off, closed);
    EXPECT_TRUE(holds(notes, "the days off *|*|24-6|dec-jan run over the end of the month, and the old box took the days "
                             "24-6 in each of dec-jan: the end of the month and its beginning, 28 days in all, which "
                             "come over so"))
        << ::testing::PrintToString(notes);

    // Names in front of the caller's, ranks of agents and a wait written in minutes.
    EXPECT_TRUE(holds(notes, "ring group 600 put \"Dispo:\" in front of the caller's name; here the name shows as it "
                             "comes, so a phone no longer tells that the call came through it"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "queue 700 put \"Q:\" in front of the caller's name; here the name shows as it comes, so a "
                             "phone no longer tells that the call came through it"))
        << ::testing::PrintToString(notes);
    EXPECT_TRUE(holds(notes, "queue 700 rang its agents by rank (202 at 2), an agent of a higher rank only when those "
                             "before were busy; here a queue rings its agents alike, by its strategy alone"))
        << ::testing::PrintToString(notes);
    EXPECT_EQ(json_steps_of(plan, "queue.add").at(0).at("queue_wait"), "120");
}

// A closed announcement of FreePBX's own recordings that the dump carries no file for is said, with
// what callers hear instead, where it used to become the built-in goodbye without a word.
TEST(FreePbxAccounting, AClosedAnnouncementWithoutAFileIsSaid) {
    const json plan = read_dump_plan(R"(
INSERT INTO `users` (`extension`, `name`) VALUES ('201','Disposition');
INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES (4,'Geschlossen','');
INSERT INTO `timegroups_details` (`timegroupid`, `time`) VALUES (2,'08:00-17:00|mon-fri|*|*');
INSERT INTO `timeconditions` (`timeconditions_id`, `displayname`, `time`, `truegoto`, `falsegoto`) VALUES
(2,'Buero',2,'ext-local,201,1','play-system-recording,4,1');
INSERT INTO `incoming` (`extension`, `description`, `destination`) VALUES ('4955120','Zentrale','timeconditions,2,1');
)");
    ASSERT_FALSE(plan.is_null());
    const std::vector<std::string> notes = notes_of(plan);
    EXPECT_TRUE(holds(notes, "schedule Buero played the recording Geschlossen outside its hours, and the dump carries no "
                             "file for it; put it on this system and pick it as the schedule's closed announcement, or "
                             "callers hear vm-goodbye"))
        << ::testing::PrintToString(notes);
    EXPECT_EQ(ledger_notes(notes), std::vector<std::string>{}) << ::testing::PrintToString(notes);
}

// The rows no section takes are named per table, briefly and never by a secret; the tables the
// reader does not read at all are named once, with their rows; empty tables say nothing.
TEST(FreePbxAccounting, WhatNoSectionTakesIsNamedPerTable) {
    const json plan = read_dump_plan(forwarder + R"(
INSERT INTO `sip` (`id`, `keyword`, `data`) VALUES ('201','dtmfmode','rfc2833'),('202','dtmfmode','rfc2833'),('201','nat','yes');
INSERT INTO `pjsip` (`id`, `keyword`, `data`) VALUES (2,'max_retries','10');
INSERT INTO `custom_destinations` (`destid`, `target`, `description`) VALUES (5,'weather,s,1','Wetter');
INSERT INTO `recordings` (`id`, `displayname`, `filename`) VALUES (9,'Alte Ansage','custom/alt');
INSERT INTO `ampusers` (`username`, `password_sha1`) VALUES ('admin','5baa61e4c9b93f3f0682250b6cf8331b7ee68fd8');
INSERT INTO `modules` (`modulename`) VALUES ('core'),('ivr');
CREATE TABLE `notifications` (
  `module` varchar(24)
);
)");
    ASSERT_FALSE(plan.is_null());
    // The phones' own settings are spoken for together, by their keywords.
    EXPECT_TRUE(holds(notes_of(plan),
                      "the phone settings of extensions 201, 202 in the dump (dtmfmode, nat) said how each phone spoke "
                      "to FreePBX; here every phone gets this system's own, so none of them came over: a phone that "
                      "needed one of its own (a fixed address, a codec, NAT) is set up again by hand"))
        << ::testing::PrintToString(notes_of(plan));
    EXPECT_EQ(ledger_notes(notes_of(plan)),
              (std::vector<std::string>{
                  "the dump holds custom destinations that nothing carried over leads to, so they stay behind: Wetter "
                  "(weather,s,1)",
                  "the dump holds trunk settings that this system keeps its own way, so they stay behind: max_retries "
                  "of trunk telekom",
                  "the dump holds recordings that nothing carried over leads to, so they stay behind: Alte Ansage",
                  "the dump holds tables this system does not read, so nothing of them was carried: ampusers (1 row), "
                  "modules (2 rows); they are FreePBX's own bookkeeping unless the office used a module of FreePBX's "
                  "they belong to, which is then set up here by hand",
              }));
}

// A dump that ends inside a statement lost what came after it: it is refused, saying where, and
// not planned with the half row as a thing of its own. One whose last statement only lacks its
// semicolon is whole.
TEST(FreePbxAccounting, ADumpCutShortIsRefused) {
    const std::string head =
        "INSERT INTO `users` (`extension`, `name`) VALUES ('201','Disposition');\n"
        "INSERT INTO `ringgroups` (`grpnum`, `description`, `grplist`) VALUES\n('600','Disposition','201'),";
    struct Case {
        std::string name;
        std::string dump;
        std::string refusal;  // empty: read
    } cases[] = {
        {"inside a row", head + "('610','Lag", "the dump ends inside the INSERT INTO ringgroups that begins on line 2"},
        {"after a row's comma", head, "the dump ends inside the INSERT INTO ringgroups that begins on line 2"},
        {"inside an unquoted value", head + "(610", "the dump ends inside the INSERT INTO ringgroups that begins on line 2"},
        {"inside a table's definition", "CREATE TABLE `users` (\n  `extension` varchar(20),\n",
         "the dump ends inside the CREATE TABLE users"},
        {"inside the rows of a table no section reads",
         head + "('610','Lager','201');\nINSERT INTO `cdr` (`src`, `dst`) VALUES\r\n('0301234','201'),\r\n('0305',",
         "the dump ends inside the INSERT INTO cdr that begins on line 4"},
        {"a table no section reads, whole over several lines",
         head + "('610','Lager','201');\nINSERT INTO `cdr` (`src`, `dst`) VALUES\r\n('0301234','201'),\r\n('0305'\r\n,'202')\r\n;\r\n",
         ""},
        {"whole but for the semicolon", head + "('610','Lager','201')", ""},
        {"whole", head + "('610','Lager','201');\n", ""},
        {"a broken statement with more behind it", head + "('610\nINSERT INTO `users` (`extension`, `name`) VALUES ('202','Lager');\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Plan> plan = read_freepbx_dump(c.dump, "");
        if (c.refusal.empty()) {
            EXPECT_TRUE(plan) << (plan ? "" : plan.error().text());
            if (plan) expect_fitted_plan_passes(*plan);
            continue;
        }
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().text(), c.refusal +
                                           ", so it was cut short on its way here and what came after is missing; "
                                           "export the database again and upload the whole file");
    }
}

// How the dump tool writes a dump: which of its optional parts it writes.
struct DumpToolOptions {
    bool comments = true;   // the "-- MySQL dump" head and the "-- Dump completed" last line
    bool dump_date = true;  // "-- Dump completed on <date>" rather than "-- Dump completed"
    bool locks = true;      // LOCK TABLES / UNLOCK TABLES around a table's rows
    bool keys = true;       // DISABLE KEYS / ENABLE KEYS around a table's rows
    bool settings = true;   // the settings saved at the head and set back at the end
};

struct ToolTable {
    std::string name;
    std::string columns;  // the column lines of CREATE TABLE
    std::string rows;     // after VALUES
};

// A small office as MySQL's dump tool writes it with `options`: its tables in the tool's order,
// each one's definition and then its rows, and what the tool writes last. With fewer `tables`,
// the dump ends after the last of them; without `closed`, right after that one's rows.
std::string dump_tool_office(const DumpToolOptions& options, std::size_t tables = 4, bool closed = true) {
    const std::vector<ToolTable> office = {
        {"ringgroups", "  `grpnum` varchar(20) NOT NULL,\n  `strategy` varchar(50) NOT NULL,\n  `grptime` smallint(6) NOT NULL,\n"
                       "  `grplist` varchar(255) NOT NULL,\n  `description` varchar(35) NOT NULL,\n",
         "('600','ringall',20,'201-202','Zentrale')"},
        {"sip", "  `id` varchar(20) NOT NULL DEFAULT '-1',\n  `keyword` varchar(30) NOT NULL DEFAULT '',\n"
                "  `data` varchar(255) NOT NULL,\n  `flags` int(1) NOT NULL DEFAULT '0',\n",
         "('201','secret','buero2012345',2),('202','secret','buero2022345',2)"},
        {"trunks", "  `trunkid` int(11) NOT NULL DEFAULT '0',\n  `name` varchar(50) NOT NULL DEFAULT '',\n"
                   "  `tech` varchar(20) NOT NULL,\n  `disabled` varchar(4) DEFAULT 'off',\n",
         "(1,'telekom','pjsip','off')"},
        {"users", "  `extension` varchar(20) NOT NULL DEFAULT '',\n  `name` varchar(50) DEFAULT NULL,\n"
                  "  `voicemail` varchar(50) DEFAULT NULL,\n",
         "('201','Anna Berg','default'),('202','Bernd Voss','default')"},
    };
    std::string dump;
    if (options.comments) {
        dump += "-- MySQL dump 10.13  Distrib 5.7.42, for Linux (x86_64)\n--\n-- Host: localhost    Database: asterisk\n"
                "-- ------------------------------------------------------\n-- Server version\t5.5.68-MariaDB\n\n";
    }
    if (options.settings) {
        dump += "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n"
                "/*!40101 SET NAMES utf8 */;\n"
                "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */;\n"
                "/*!40103 SET TIME_ZONE='+00:00' */;\n"
                "/*!40014 SET @OLD_UNIQUE_CHECKS=@@UNIQUE_CHECKS, UNIQUE_CHECKS=0 */;\n"
                "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n\n";
    }
    for (std::size_t index = 0; index < tables && index < office.size(); ++index) {
        const ToolTable& table = office[index];
        if (options.comments) dump += "--\n-- Table structure for table `" + table.name + "`\n--\n\n";
        dump += "DROP TABLE IF EXISTS `" + table.name + "`;\n";
        if (options.settings) dump += "/*!40101 SET @saved_cs_client     = @@character_set_client */;\n";
        dump += "CREATE TABLE `" + table.name + "` (\n" + table.columns + "  KEY `id` (`" + table.name +
                "`)\n) ENGINE=MyISAM DEFAULT CHARSET=utf8;\n";
        if (options.settings) dump += "/*!40101 SET character_set_client = @saved_cs_client */;\n\n";
        if (options.comments) dump += "--\n-- Dumping data for table `" + table.name + "`\n--\n\n";
        if (options.locks) dump += "LOCK TABLES `" + table.name + "` WRITE;\n";
        if (options.keys) dump += "/*!40000 ALTER TABLE `" + table.name + "` DISABLE KEYS */;\n";
        dump += "INSERT INTO `" + table.name + "` VALUES " + table.rows + ";\n";
        // Cut right after the last table's rows: what closes them is missing too.
        if (!closed && index + 1 == tables) return dump;
        if (options.keys) dump += "/*!40000 ALTER TABLE `" + table.name + "` ENABLE KEYS */;\n";
        if (options.locks) dump += "UNLOCK TABLES;\n";
        dump += "\n";
    }
    if (tables < office.size()) return dump;
    if (options.settings) {
        dump += "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\n\n"
                "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"
                "/*!40014 SET UNIQUE_CHECKS=@OLD_UNIQUE_CHECKS */;\n"
                "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;\n\n";
    }
    if (options.comments) dump += options.dump_date ? "-- Dump completed on 2026-03-02 23:15:07\n" : "-- Dump completed\n";
    return dump;
}

// A dump that ends between two statements lost the tables after them as surely as one cut inside
// a statement: where its own lines promise an end (the rows of a locked table, settings to set
// back, the dump tool's last line), a dump without it is refused, saying where it stops. A dump
// written with options that leave those lines out promises nothing, and is read.
TEST(FreePbxAccounting, ADumpCutBetweenStatementsIsRefusedWhereItsLinesPromiseAnEnd) {
    const std::string cut_words =
        ", so it was cut short on its way here and what came after is missing; export the database again and upload "
        "the whole file";
    struct Case {
        std::string name;
        std::string dump;
        std::string refusal;  // empty: read whole
    } cases[] = {
        {"as the tool writes it by default", dump_tool_office({}), ""},
        {"without the dump date", dump_tool_office({.dump_date = false}), ""},
        {"without comments", dump_tool_office({.comments = false}), ""},
        {"compact: no comments, locks, keys or saved settings",
         dump_tool_office({.comments = false, .locks = false, .keys = false, .settings = false}), ""},
        {"cut after the ring groups' rows",
         dump_tool_office({}, 1, false),
         "the dump ends on line 36, in the rows of ringgroups, before the UNLOCK TABLES that ends them"},
        {"cut after the ring groups, between two tables",
         dump_tool_office({}, 1),
         "the dump ends on line 38, after the rows of ringgroups, without the \"-- Dump completed\" line that the dump "
         "tool writes last"},
        {"without locks, cut after the ring groups' rows",
         dump_tool_office({.locks = false}, 1, false),
         "the dump ends on line 35, in the rows of ringgroups, before the ENABLE KEYS that ends them"},
        {"without comments, cut after the ring groups",
         dump_tool_office({.comments = false}, 1),
         "the dump ends on line 24, after the rows of ringgroups, without the lines that set back the settings its "
         "first lines saved (CHARACTER_SET_CLIENT, TIME_ZONE, UNIQUE_CHECKS, SQL_MODE)"},
        {"compact, cut after the ring groups",
         dump_tool_office({.comments = false, .locks = false, .keys = false, .settings = false}, 1), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Plan> plan = read_freepbx_dump(c.dump, "");
        if (c.refusal.empty()) {
            ASSERT_TRUE(plan) << plan.error().text();
            expect_fitted_plan_passes(*plan);
            continue;
        }
        ASSERT_FALSE(plan);
        EXPECT_EQ(plan.error().text(), c.refusal + cut_words);
    }
    // The whole office comes over: the ring group with the extensions it rings.
    const json whole = read_dump_plan(dump_tool_office({}));
    EXPECT_EQ(json_steps_of(whole, "endpoint.add").size(), 2u);
    EXPECT_EQ(json_steps_of(whole, "group.member").size(), 2u);
}

}  // namespace
}  // namespace quolix::moving
