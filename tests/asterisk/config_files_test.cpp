// The small configuration files, their order, and stored values that try to add lines.

#include "asterisk/config_files.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "core/text.hpp"

namespace quolix::asterisk {
namespace {

// The first line of every rendered file, including those whose expected text is spelled out in
// full below. It is a pointer and not a std::string, which is why the cases wrap it in std::string
// before adding literals to it.
constexpr const char* header = "; Written by quolix. Changes here are overwritten.\n";

// The common starting point: a live machine without extensions, routes or an external address.
// Cases change only what they are about. Its port 5433 is not PostgreSQL's usual 5432, so a port
// written as a constant would show up in odbc.ini.
DialPlan small_plan() {
    DialPlan plan;
    plan.dialplan_url = "http://127.0.0.1:8080";
    plan.dialplan_secret = "dial-secret";
    plan.asterisk_db = {.host = "db.example", .port = 5433, .dbname = "quolix", .user = "asterisk", .password = "pw"};
    plan.ami_secret = "ami-secret";
    plan.ami_bind = "127.0.0.1";
    plan.rtp_ports = {10000, 20000};
    return plan;
}

// Renders the whole set and picks one file by name. An unknown name records a failure and returns
// an empty text, so the caller's comparison still runs and reports its own case as well.
std::string file_of(const DialPlan& plan, const std::string& name) {
    for (const auto& file : render_asterisk_config(plan)) {
        if (file.name == name) return file.text;
    }
    ADD_FAILURE() << "no file " << name;
    return {};
}

// Ends inside [transport-udp]. The external address and local_net lines are added straight after
// it and belong to that section, so nothing that opens another section may come between them.
constexpr const char* pjsip_start =
    "; Written by quolix. Changes here are overwritten.\n"
    "; Only the transport is written here: Asterisk needs it before it can reach the database,\n"
    "; and every endpoint, auth and AOR comes through realtime. Endpoints have direct media off,\n"
    "; so Asterisk anchors the media; behind NAT or in a container the address it offers must be\n"
    "; replaced by QUOLIX_EXTERNAL_ADDRESS, with QUOLIX_LOCAL_NETS the networks that keep the\n"
    "; private one. Both need a restart of Asterisk, not a reload: a transport is read at start.\n"
    "[transport-udp]\n"
    "type = transport\n"
    "protocol = udp\n"
    "bind = 0.0.0.0:5060\n";

// Each realtime line names a family, such as ps_endpoints, that extconfig_live must map to the
// database; a family renamed in one of the two has to be renamed in the other.
constexpr const char* sorcery_live =
    "; Written by quolix. Changes here are overwritten.\n"
    "[res_pjsip]\n"
    "endpoint=realtime,ps_endpoints\n"
    "auth=realtime,ps_auths\n"
    "aor=realtime,ps_aors\n"
    "; Asterisk writes registrations here; without this line a contact lives only in memory.\n"
    "contact=realtime,ps_contacts\n"
    "\n"
    "; The registration object belongs to the outbound registration module, and a section names\n"
    "; the module that applies its mapping: mapped under [res_pjsip], the module declined to\n"
    "; load and no trunk registered.\n"
    "[res_pjsip_outbound_registration]\n"
    "registration=realtime,ps_registrations\n"
    "\n"
    "[res_pjsip_endpoint_identifier_ip]\n"
    "identify=memory\n";

// Against sorcery_live this drops endpoint, auth, aor and the whole registration section. The
// contact and identify lines stay the same in both forms.
constexpr const char* sorcery_standby =
    "; Written by quolix. Changes here are overwritten.\n"
    "; This machine stands by for another. Its database is a copy of that machine's, trunk\n"
    "; and all, so Asterisk here is pointed at none of it: no endpoints, no registrations,\n"
    "; and two machines never register the same trunk. The takeover writes this file again\n"
    "; without this paragraph.\n"
    "[res_pjsip]\n"
    "contact=realtime,ps_contacts\n"
    "\n"
    "[res_pjsip_endpoint_identifier_ip]\n"
    "identify=memory\n";

// Maps the five ps_ families that sorcery_live refers to, and the two queue families, which the
// queue module looks up by itself and which therefore have no line in sorcery.conf.
constexpr const char* extconfig_live =
    "; Written by quolix. Changes here are overwritten.\n"
    "; ps_endpoints, ps_auths and ps_aors are views over the server's own tables; ps_contacts is\n"
    "; a real table, because Asterisk writes into it. Queues are realtime for the same reason as\n"
    "; endpoints.\n"
    "[settings]\n"
    "queues => odbc,quolix\n"
    "queue_members => odbc,quolix\n"
    "ps_endpoints => odbc,quolix\n"
    "ps_auths => odbc,quolix\n"
    "ps_aors => odbc,quolix\n"
    "ps_contacts => odbc,quolix\n"
    "ps_registrations => odbc,quolix\n";

// Keeps the one family that sorcery_standby still names, ps_contacts. The queue families are gone
// too, so a standby machine finds no queues in the database.
constexpr const char* extconfig_standby =
    "; Written by quolix. Changes here are overwritten.\n"
    "; This machine stands by for another: nothing of the phone system is mapped, so\n"
    "; nothing is served.\n"
    "[settings]\n"
    "ps_contacts => odbc,quolix\n";

// The first of the pieces that make up manager.conf. After it come the bindaddr line,
// manager_stamped, the [quolix] section with its secret, then either the deny and permit lines or
// manager_unlisted, and last manager_rights.
constexpr const char* manager_start =
    "; Written by quolix. Changes here are overwritten.\n"
    "; The event stream the server reads calls off: a local connection that may read calls and\n"
    "; place them, nothing else.\n"
    "[general]\n"
    "enabled = yes\n"
    "port = 5038\n";

// A setting of [general], so it has to come before the [quolix] header; after that header it would
// be read as part of the account.
constexpr const char* manager_stamped =
    "; Every event says when it happened: a call is written down at that moment, also when\n"
    "; the server reads it late.\n"
    "timestampevents = yes\n";

// Belongs to the [quolix] account and closes the file, whichever form the address part before it
// takes.
constexpr const char* manager_rights =
    "; \"agent\" carries the queue events; without it waiting callers are invisible. \"user\"\n"
    "; carries the dial plan's own word that a queue's longest wait ran out.\n"
    "read = call,dialplan,system,agent,user\n"
    "; Reloading needs \"system\"; telling a queue of an agent's pause and its reason needs\n"
    "; \"agent\". \"command\" lets the account run any CLI command, as far as \"system\" and\n"
    "; \"originate\" reach already; quolix runs one, pjsip reload qualify endpoint\n"
    "; with the number of an extension just added, so that its phone is followed at once\n"
    "; rather than after a reload of the SIP module, which takes seconds in a large office.\n"
    "write = originate,call,system,agent,command\n";

constexpr const char* manager_unlisted =
    "; Bound past the loopback address: who may connect is the firewall's question and the\n"
    "; secret's. An address list that only permits restricts nothing, and one that denies\n"
    "; would have to know the server's own address, which this file cannot.\n"
    "; So there is no list here.\n";

// Ends with the [quolix] header because the mailbox lines follow directly and belong to that
// context. With no extensions the file stops at the header, which is the expected text of one
// case.
constexpr const char* voicemail_start =
    "; Written by quolix. Changes here are overwritten.\n"
    "[general]\n"
    "format = wav\n"
    "; Messages are stored as files and listed from the database: nothing here sends mail.\n"
    "attach = no\n"
    "maxsecs = 180\n"
    "; A message shorter than this is somebody who dialled wrong.\n"
    "minsecs = 2\n"
    "; 0 switches silence detection off: a message ends when the caller hangs up or at maxsecs,\n"
    "; not at the first second of quiet.\n"
    "maxsilence = 0\n"
    "sendvoicemail = no\n"
    "; Messages are put into and taken out of the spool behind the voicemail module's back, so\n"
    "; the message lamp is right only when the module polls the disk; 30 seconds is its own\n"
    "; default, written out.\n"
    "pollmailboxes = yes\n"
    "pollfreq = 30\n"
    "\n"
    "[quolix]\n";

// One row: change edits a fresh small_plan, file picks the rendered file by name, and want is its
// complete text. An empty lambda means the plan is used as it stands.
struct SmallFileCase {
    std::string name;
    std::function<void(DialPlan&)> change;
    std::string file;
    // Compared byte for byte, comments and blank lines included, so rewording a comment in the
    // renderer means changing it here as well.
    std::string want;
};

// Covers the small files in the forms they can take; extensions.conf is not among them. Since
// whole texts are compared, a line too many fails just like a missing one.
TEST(SmallConfigFiles, RenderTheirLinesForEachForm) {
    const std::vector<SmallFileCase> cases = {
        {.name = "transport with an external address and two local nets",
         .change =
             [](DialPlan& p) {
                 // One address yields two lines, one for media and one for signalling, and they
                 // come before the networks.
                 p.external_address = "203.0.113.7";
                 // Each network becomes a line of its own in the order given. The next case shows
                 // that these lines are written without an external address too.
                 p.local_nets = {"10.0.0.0/8", "192.168.0.0/16"};
             },
         .file = "pjsip.conf",
         .want = std::string(pjsip_start) +
                 "external_media_address = 203.0.113.7\nexternal_signaling_address = 203.0.113.7\n"
                 "local_net = 10.0.0.0/8\nlocal_net = 192.168.0.0/16\n"},
        {.name = "no external address but two local nets",
         .change = [](DialPlan& p) { p.local_nets = {"10.0.0.0/8", "172.16.0.0/12"}; },
         .file = "pjsip.conf",
         .want = std::string(pjsip_start) + "local_net = 10.0.0.0/8\nlocal_net = 172.16.0.0/12\n"},
        {.name = "transport alone", .change = [](DialPlan&) {}, .file = "pjsip.conf", .want = pjsip_start},
        {.name = "sorcery on a live machine", .change = [](DialPlan&) {}, .file = "sorcery.conf", .want = sorcery_live},
        {.name = "sorcery on a standby",
         .change = [](DialPlan& p) { p.standby = true; },
         .file = "sorcery.conf",
         .want = sorcery_standby},
        {.name = "extconfig on a live machine", .change = [](DialPlan&) {}, .file = "extconfig.conf", .want = extconfig_live},
        {.name = "extconfig on a standby",
         .change = [](DialPlan& p) { p.standby = true; },
         .file = "extconfig.conf",
         .want = extconfig_standby},
        {.name = "res_odbc with the database's user",
         .change = [](DialPlan&) {},
         .file = "res_odbc.conf",
         .want = std::string(header) +
                 "[quolix]\nenabled => yes\ndsn => quolix\nusername => asterisk\npassword => pw\n"
                 "pre-connect => yes\nsanitysql => select 1\n"
                 "; Asterisk remembers a refused connection for five minutes, in which every call fails;\n"
                 "; zero makes the next lookup try again.\n"
                 "negative_connection_cache => 0\n"},
        {.name = "odbc.ini names the driver Debian registers",
         .change = [](DialPlan&) {},
         .file = "odbc.ini",
         .want = std::string(header) +
                 "; unixODBC reads this file when Asterisk is started with ODBCINI naming it, as the\n"
                 "; drop-in of quolix install does; without it, copy [quolix] into /etc/odbc.ini.\n"
                 "[quolix]\n"
                 "Description = quolix\n"
                 "Driver      = PostgreSQL Unicode\n"
                 "Servername  = db.example\n"
                 "Port        = 5433\n"
                 "Database    = quolix\n"
                 "Username    = asterisk\n"
                 "Password    = pw\n"
                 "Protocol    = 7.4\n"
                 "ReadOnly    = No\n"},
        {.name = "manager on the loopback address keeps its address list",
         .change = [](DialPlan&) {},
         .file = "manager.conf",
         .want = std::string(manager_start) + "bindaddr = 127.0.0.1\n" + manager_stamped + "\n[quolix]\nsecret = ami-secret\n"
                 "deny = 0.0.0.0/0.0.0.0\npermit = 127.0.0.1/255.255.255.255\n" +
                 manager_rights},
        {.name = "manager on another loopback address has no list",
         .change = [](DialPlan& p) { p.ami_bind = "127.0.0.2"; },
         .file = "manager.conf",
         .want = std::string(manager_start) + "bindaddr = 127.0.0.2\n" + manager_stamped + "\n[quolix]\nsecret = ami-secret\n" +
                 manager_unlisted + manager_rights},
        {.name = "manager on every address has no list",
         .change = [](DialPlan& p) { p.ami_bind = "0.0.0.0"; },
         .file = "manager.conf",
         .want = std::string(manager_start) + "bindaddr = 0.0.0.0\n" + manager_stamped + "\n[quolix]\nsecret = ami-secret\n" +
                 manager_unlisted + manager_rights},
        {.name = "voicemail boxes with collapsed names",
         .change =
             [](DialPlan& p) {
                 // Runs of blanks become one and the ends are trimmed: "Anna   Berg " gives "Anna
                 // Berg". The third name shows that a tab and a no-break space count as blanks
                 // too. An empty name still gets its line, "12 => ,", so the mailbox exists. The
                 // comma in front leaves the password field empty.
                 p.endpoints = {{"11", "Anna   Berg "}, {"12", ""}, {"13", " \tCarl\u00a0 Dorn"}};
             },
         .file = "voicemail.conf",
         .want = std::string(voicemail_start) + "11 => ,Anna Berg\n12 => ,\n13 => ,Carl Dorn\n"},
        {.name = "voicemail without extensions", .change = [](DialPlan&) {}, .file = "voicemail.conf", .want = voicemail_start},
        {.name = "features name the two codes",
         .change = [](DialPlan&) {},
         .file = "features.conf",
         .want = std::string(header) +
                 "[general]\n\n[applicationmap]\n"
                 "; GoSub, because this Asterisk has no Macro application; the argument list is quoted so\n"
                 "; that its commas survive. The recording code runs on the peer, so that the other side\n"
                 "; hears the tone. Of the field before the application only ActivateOn still counts, so\n"
                 "; either side may press the codes.\n"
                 "quolix-record => *3,peer/callee,GoSub,\"quolix-ondemand,s,1\"\n"
                 "; Pause the recording before a card number is read out; press again to resume. The tone\n"
                 "; says it took.\n"
                 "quolix-pause => *4,self/callee,GoSub,\"quolix-pause,s,1\"\n"},
        {.name = "logger",
         .change = [](DialPlan&) {},
         .file = "logger.conf",
         .want = std::string(header) +
                 "[general]\ndateformat = %F %T\n\n[logfiles]\n"
                 "console => notice,warning,error\nmessages => notice,warning,error\n"
                 "; Read by fail2ban: one line per refused registration, with the address it came from.\n"
                 "security => security\n"},
        {.name = "rtp ports", .change = [](DialPlan&) {}, .file = "rtp.conf",
         .want = std::string(header) + "[general]\nrtpstart = 10000\nrtpend = 20000\n"},
        {.name = "other rtp ports",
         .change = [](DialPlan& p) { p.rtp_ports = {16384, 32767}; },
         .file = "rtp.conf",
         .want = std::string(header) + "[general]\nrtpstart = 16384\nrtpend = 32767\n"},
        {.name = "queues.conf lets the queue module load",
         .change = [](DialPlan&) {},
         .file = "queues.conf",
         .want = std::string(header) +
                 "; The queues and their members come from the database through realtime. Without this\n"
                 "; file the queue module declines to load, and then no queue exists at all.\n"
                 "[general]\n"},
        {.name = "pjsip_wizard.conf keeps the wizard quiet at every reload",
         .change = [](DialPlan&) {},
         .file = "pjsip_wizard.conf",
         .want = std::string(header) +
                 "; Every endpoint comes from the database; the wizard has nothing to make. Without this\n"
                 "; file the wizard logs an error for each kind of SIP object at every reload of the SIP\n"
                 "; module, which every change reloads.\n"},
    };
    for (const auto& c : cases) {
        // Built anew in each round, so that one case's change cannot leak into the next.
        DialPlan plan = small_plan();
        c.change(plan);
        EXPECT_EQ(file_of(plan, c.file), c.want) << c.name;
    }
}

// The order is a promise other tests here rely on: they take extensions.conf as element 0 and
// manager.conf as element 6. A file inserted before either of them means adjusting those indexes.
TEST(SmallConfigFiles, ComeInTheirOrderWhateverTheData) {
    const std::vector<std::string> order = {"extensions.conf", "pjsip.conf",     "sorcery.conf",  "extconfig.conf",
                                            "res_odbc.conf",   "odbc.ini",       "manager.conf",  "voicemail.conf",
                                            "features.conf",   "logger.conf",    "rtp.conf",      "queues.conf",
                                            "pjsip_wizard.conf"};
    // Carries the data that could tempt a renderer to leave out or add a file: the standby flag,
    // an extension and a route.
    DialPlan full = small_plan();
    full.standby = true;
    full.endpoints = {{"11", "Anna"}};
    full.tables.routes = {{.pattern = "_0X.", .trunk_name = "t"}};
    // The default-constructed plan has nothing filled in and must still yield all thirteen files,
    // each with the header and a final line break.
    for (const DialPlan& plan : {DialPlan{}, small_plan(), full}) {
        std::vector<std::string> names;
        for (const auto& file : render_asterisk_config(plan)) {
            names.push_back(file.name);
            EXPECT_TRUE(starts_with(file.text, header)) << file.name;
            EXPECT_TRUE(ends_with(file.text, "\n")) << file.name;
        }
        // Comparing the whole list catches a missing, an additional and a repeated file as well as
        // a changed order.
        EXPECT_EQ(names, order);
    }
}

// Works in both directions: the two named files must differ, and the others must be equal. A
// standby flag that had no effect would fail here just as one that reached too far.
TEST(SmallConfigFiles, StandingByChangesOnlySorceryAndExtconfig) {
    DialPlan live = small_plan();
    // With an extension present voicemail.conf has a mailbox line, so dropping mailboxes on a
    // standby machine would be noticed.
    live.endpoints = {{"11", "Anna"}};
    // Copied after the extension is added, so the flag is the only difference between the two
    // plans.
    DialPlan standby = live;
    standby.standby = true;
    auto live_files = render_asterisk_config(live);
    auto standby_files = render_asterisk_config(standby);
    // Has to stop the test, because the loop uses one index for both lists.
    ASSERT_EQ(live_files.size(), standby_files.size());
    for (std::size_t i = 0; i < live_files.size(); ++i) {
        const bool differs = live_files[i].text != standby_files[i].text;
        const bool may_differ = live_files[i].name == "sorcery.conf" || live_files[i].name == "extconfig.conf";
        EXPECT_EQ(differs, may_differ) << live_files[i].name;
    }
}

// Every text value of the plan set to `value`.
DialPlan plan_of_values(const std::string& value) {
    DialPlan plan;
    plan.dialplan_url = value;
    plan.dialplan_secret = value;
    // Numbers such as the port stay fixed, as they cannot carry text.
    plan.asterisk_db = {.host = value, .port = 5432, .dbname = value, .user = value, .password = value};
    plan.inbound_target = value;
    plan.ami_secret = value;
    plan.ami_bind = value;
    plan.record_calls = value;
    plan.callback_announcement = value;
    plan.voicemail = value;
    plan.external_address = value;
    plan.local_nets = {value};
    // The second pair has the literal "none" in its second field, so the plan holds an entry with
    // that word beside one made of the value alone.
    plan.recorded = {{value, value}, {value, "none"}};
    plan.outbound_callers = {{value, value}};
    plan.trunk_callers = {{value, value}};
    plan.holidays = {{value, value, value}};
    plan.endpoints = {{value, value}};
    RoutingTables& t = plan.tables;
    // Three forms of inbound entry: with a number, with an empty number, and an inactive one,
    // whose "x" keeps its number apart from the first.
    t.inbound = {{.did = value, .target = value, .announcement = value, .priority = 1, .schedule = value},
                 {.did = "", .target = value, .announcement = value, .priority = 1, .schedule = value},
                 {.did = value + "x", .target = value, .is_active = false}};
    t.schedules = {{value, value, value, value}};
    // Groups, queues and menus each come twice with different shapes, for instance a group with
    // two members and one with none, so that the value also passes through the renderer's handling
    // of empty lists and zero times.
    t.groups = {{value, {value, value}, 20, true}, {value, {}, 20, true}};
    t.queues = {{value, {value}, 120, true}, {value, {value}, 0, false}};
    t.menus = {{value, value, {{value, value}}, value, value, 5, true}, {value, value, {}, "", "", 5, true}};
    t.routes = {{value, value, {value, value}, value, 2, value, value}};
    t.trunk = DialTrunk{value, value};
    return plan;
}

TEST(ValuesWithLineBreaks, StayOnTheirOwnLineInEveryFile) {
    // Holds both kinds of break. Left alone, the first would start a further step of the current
    // extension and the second a new extension 9.
    const std::string injected = "x\n same => n,System(id)\r\nexten => 9,1,System(id)";
    // Each break character turns into one blank. "x\n same" becomes "x" and two blanks, one from
    // the break and one that was there already; "\r\n" gives two blanks as well.
    const std::string flattened = "x  same => n,System(id)  exten => 9,1,System(id)";
    for (bool standby : {false, true}) {
        DialPlan dirty = plan_of_values(injected);
        // Rendering the flattened value gives the expected text of every file, without thirteen
        // texts written out by hand.
        DialPlan clean = plan_of_values(flattened);
        dirty.standby = clean.standby = standby;
        auto dirty_files = render_asterisk_config(dirty);
        auto clean_files = render_asterisk_config(clean);
        ASSERT_EQ(dirty_files.size(), clean_files.size());
        for (std::size_t i = 0; i < dirty_files.size(); ++i) {
            // Each line break became one blank, and nothing else changed.
            EXPECT_EQ(dirty_files[i].text, clean_files[i].text) << dirty_files[i].name;
            // Looks at the lines themselves, because the comparison above would also pass if both
            // renderings had the same flaw. A step may be indented, hence the trim; an exten line
            // starts at the margin.
            for (const auto& line : split(dirty_files[i].text, '\n')) {
                EXPECT_FALSE(starts_with(trim(line), "same => n,System")) << dirty_files[i].name << ": " << line;
                EXPECT_FALSE(starts_with(line, "exten => 9")) << dirty_files[i].name << ": " << line;
                EXPECT_EQ(line.find('\r'), std::string::npos) << dirty_files[i].name;
            }
        }
    }
    // The value did reach the dial plan, on one line with what precedes it.
    const std::string dial_plan = render_asterisk_config(plan_of_values(injected))[0].text;
    // Without this a renderer that simply left the value out would pass the loop. Here the value
    // stands inside a comment line of extensions.conf, and its former breaks are blanks.
    EXPECT_NE(dial_plan.find("; x  same => n,System(id)  exten => 9,1,System(id)\n"), std::string::npos);
}

// The part of a line Asterisk's configuration parser reads: up to the first ";" that no "\"
// escapes (a line that starts with ";" is a comment and reads as nothing).
std::string_view read_by_asterisk(std::string_view line) {
    // Goes from one ";" to the next. In "a\; b ; c" the first has a backslash before it and is
    // skipped, the second ends the text, so "a\; b " is returned. Only the one character before is
    // looked at, and the test for position 0 must come first, since nothing precedes it. The
    // result is a view into the caller's line and lives no longer than that.
    for (std::size_t at = line.find(';'); at != std::string_view::npos; at = line.find(';', at + 1)) {
        if (at == 0 || line[at - 1] != '\\') return line.substr(0, at);
    }
    return line;
}

TEST(ValuesWithSemicolons, SurviveTheParserOfEveryFileAsteriskReads) {
    // Brings together what different readers treat specially: the comma splits arguments and
    // fields, ";" starts a comment, and the dial plan evaluates ${...} and $[...].
    const std::string value = "Smith, John; Jr ${SHELL(id)} $[1+1]";
    for (bool standby : {false, true}) {
        DialPlan plan = plan_of_values(value);
        plan.standby = standby;
        for (const auto& file : render_asterisk_config(plan)) {
            // unixODBC reads odbc.ini, where ";" starts no comment: its values stay as stored.
            if (file.name == "odbc.ini") {
                // Searches for the raw value: a backslash added here would become part of the
                // password that the driver sends.
                EXPECT_NE(file.text.find("Password    = " + value + "\n"), std::string::npos) << file.text;
                continue;
            }
            for (const auto& line : split(file.text, '\n')) {
                // In a comment line a further ";" cuts off nothing that matters.
                if (starts_with(line, ";")) continue;
                // Equality means that no bare ";" is left. It also keeps the renderer from putting
                // a comment behind a setting on the same line.
                EXPECT_EQ(read_by_asterisk(line), line) << file.name << ": a value's \";\" would cut " << line;
                if (file.name != "extensions.conf") continue;
                // The escaped form puts a backslash between "$" and the bracket, so this search
                // finds only an expression that Asterisk would evaluate.
                EXPECT_EQ(line.find("${SHELL"), std::string::npos) << line;
                EXPECT_EQ(line.find("$[1+1]"), std::string::npos) << line;
            }
        }
    }
    const auto files = render_asterisk_config(plan_of_values(value));
    // In the C++ literal "\\" is one backslash, so the file holds "\;", "$\{" and "$\[". The comma
    // stays bare.
    EXPECT_NE(files[0].text.find(" same => n,Set(QUOLIX_MAILBOX=Smith, John\\; Jr $\\{SHELL(id)} $\\[1+1])\n"),
              std::string::npos)
        << "Set takes the rest of its line as the value, commas and all";
    // Element 6 is manager.conf. The ";" is escaped here too, while "${" and "$[" are left as
    // stored, because a backslash there would alter the secret.
    EXPECT_NE(files[6].text.find("secret = Smith, John\\; Jr ${SHELL(id)} $[1+1]\n"), std::string::npos)
        << "only the dial plan evaluates ${...}";
}

// A comma would end the name field of a mailbox line, so it becomes a blank before runs are
// collapsed: "Smith, John; Jr" turns into "Smith John\; Jr". The "|" is treated in the same way,
// and the ";" is kept but escaped.
TEST(ValuesWithSemicolons, AMailboxNameKeepsToItsOwnField) {
    struct Case {
        const char* display_name;
        const char* line;
    } cases[] = {
        {"Smith, John; Jr", "203 => ,Smith John\\; Jr\n"},
        {"A|B ,  C", "203 => ,A B C\n"},
        {"Anna Berg", "203 => ,Anna Berg\n"},
    };
    for (const auto& c : cases) {
        DialPlan plan = small_plan();
        plan.endpoints = {{"203", c.display_name}};
        const std::string text = render_voicemail_conf(plan);
        // The mailbox lines close the file and the plan has one extension, so its line must be the
        // very end.
        EXPECT_TRUE(ends_with(text, c.line)) << c.display_name << ":\n" << text;
    }
}

TEST(ValuesWithLineBreaks, CleanValuesRenderUnchanged) {
    // Blanks, tabs and other control-free text pass byte for byte.
    DialPlan plan = small_plan();
    // The note ends up as a comment line in the dial plan. The tab and the double blank have to
    // survive, unlike in mailbox names, where they would be collapsed: this path replaces line
    // breaks and nothing more.
    plan.tables.routes = {{.pattern = "_0X.", .trunk_name = "t", .note = "a\tb  c"}};
    const std::string dial_plan = render_asterisk_config(plan)[0].text;
    EXPECT_NE(dial_plan.find("; a\tb  c\n"), std::string::npos);
}

}  // namespace
}  // namespace quolix::asterisk
