/*
 * Turns one DialPlan into the texts of Asterisk's configuration files, which
 * render_asterisk_config collects after flattening line breaks in the plan. Several files only
 * work together: sorcery.conf names a table for each kind of SIP object, extconfig.conf sends that
 * table to the connection quolix, res_odbc.conf opens it through the data source quolix, and
 * odbc.ini says where that database is. The standby flag changes sorcery.conf and extconfig.conf
 * together, so both have to be rendered from the same plan. Most values pass conf_value on their
 * way into a file; odbc.ini takes them as stored.
 */
#include "asterisk/config_files.hpp"

#include <utility>

#include <fmt/format.h>

#include "asterisk/dial_text.hpp"
#include "asterisk/extensions_conf.hpp"
#include "asterisk/render_values.hpp"
#include "core/text.hpp"

namespace quolix::asterisk {
namespace {

// The only manager binding that keeps an address list: the loopback address exactly.
constexpr std::string_view loopback_bind = "127.0.0.1";

// The ODBC driver that Debian's odbc-postgresql registers in /etc/odbcinst.ini. It registers
// "PostgreSQL ANSI" and "PostgreSQL Unicode" and no plain "PostgreSQL"; the database speaks
// UTF-8, so the Unicode one.
constexpr std::string_view odbc_driver = "PostgreSQL Unicode";

// About the bytes of one mailbox's line: its number and its name.
constexpr std::size_t mailbox_line_room = 48;

}  // namespace

// The fixed text ends inside [transport-udp], so the address and network lines appended afterwards
// belong to that section. Anything that opens a new section has to come after them.
std::string render_pjsip_conf(const DialPlan& plan) {
    std::string out = fmt::format(
        "{}"
        "; Only the transport is written here: Asterisk needs it before it can reach the database,\n"
        "; and every endpoint, auth and AOR comes through realtime. Endpoints have direct media off,\n"
        "; so Asterisk anchors the media; behind NAT or in a container the address it offers must be\n"
        "; replaced by QUOLIX_EXTERNAL_ADDRESS, with QUOLIX_LOCAL_NETS the networks that keep the\n"
        "; private one. Both need a restart of Asterisk, not a reload: a transport is read at start.\n"
        "[transport-udp]\n"
        "type = transport\n"
        "protocol = udp\n"
        "bind = 0.0.0.0:5060\n",
        written_by_line);
    // One address serves for both media and signalling, hence the repeated {0}. An empty address
    // leaves both lines out, since a setting without a value would not mean the same as no
    // setting.
    if (!plan.external_address.empty()) {
        out += fmt::format("external_media_address = {0}\nexternal_signaling_address = {0}\n",
                           conf_value(plan.external_address));
    }
    // Each network gets a line of its own, as Asterisk adds up repeated local_net settings. An
    // empty list adds nothing, and the lines are written even when no external address is set.
    for (const auto& net : plan.local_nets) out += fmt::format("local_net = {}\n", conf_value(net));
    return out;
}

// In both forms identify stays in memory, matching extconfig.conf, which maps no table for it, and
// contact stays on ps_contacts, which is mapped in both forms too. A table named here needs its
// line in render_extconfig_conf under the same condition.
std::string render_sorcery_conf(const DialPlan& plan) {
    if (plan.standby) {
        return fmt::format(
            "{}"
            "; This machine stands by for another. Its database is a copy of that machine's, trunk\n"
            "; and all, so Asterisk here is pointed at none of it: no endpoints, no registrations,\n"
            "; and two machines never register the same trunk. The takeover writes this file again\n"
            "; without this paragraph.\n"
            "[res_pjsip]\n"
            "contact=realtime,ps_contacts\n"
            "\n"
            "[res_pjsip_endpoint_identifier_ip]\n"
            "identify=memory\n",
            written_by_line);
    }
    return fmt::format(
        "{}"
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
        "identify=memory\n",
        written_by_line);
}

// The name on the left is what Asterisk asks for, and quolix on the right is the section of
// res_odbc.conf that answers. On a standby the queue tables are left out as well as the SIP ones,
// so queues.conf, which is the same on both, brings up no queue there.
std::string render_extconfig_conf(const DialPlan& plan) {
    if (plan.standby) {
        return fmt::format(
            "{}"
            "; This machine stands by for another: nothing of the phone system is mapped, so\n"
            "; nothing is served.\n"
            "[settings]\n"
            "ps_contacts => odbc,quolix\n",
            written_by_line);
    }
    // The five ps_ names have to match those in sorcery.conf letter for letter. The queue module
    // looks up queues and queue_members under these fixed names by itself, so nothing in
    // sorcery.conf mentions them.
    return fmt::format(
        "{}"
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
        "ps_registrations => odbc,quolix\n",
        written_by_line);
}

// The section name is the one extconfig.conf refers to, while dsn names the section of odbc.ini;
// both happen to be quolix, but renaming either means changing its counterpart. User and password
// are also written to odbc.ini, there without conf_value, so the two files can show the same
// password differently.
std::string render_res_odbc_conf(const DialPlan& plan) {
    return fmt::format(
        "{}"
        "[quolix]\n"
        "enabled => yes\n"
        "dsn => quolix\n"
        "username => {}\n"
        "password => {}\n"
        "pre-connect => yes\n"
        "sanitysql => select 1\n"
        "; Asterisk remembers a refused connection for five minutes, in which every call fails;\n"
        "; zero makes the next lookup try again.\n"
        "negative_connection_cache => 0\n",
        written_by_line, conf_value(plan.asterisk_db.user), conf_value(plan.asterisk_db.password));
}

// unixODBC reads this file, where ";" is no comment: the values are written as stored.
std::string render_odbc_ini(const DialPlan& plan) {
    // The seven placeholders are filled strictly by position, so a line added or moved in the
    // template needs the same change in the argument list. Since the values go in raw, a line
    // break in one would start a new line of the file; render_asterisk_config has replaced such
    // breaks by blanks before it calls this.
    const AsteriskDb& db = plan.asterisk_db;
    return fmt::format(
        "{}"
        "; unixODBC reads this file when Asterisk is started with ODBCINI naming it, as the\n"
        "; drop-in of quolix install does; without it, copy [quolix] into /etc/odbc.ini.\n"
        "[quolix]\n"
        "Description = quolix\n"
        "Driver      = {}\n"
        "Servername  = {}\n"
        "Port        = {}\n"
        "Database    = {}\n"
        "Username    = {}\n"
        "Password    = {}\n"
        "Protocol    = 7.4\n"
        "ReadOnly    = No\n",
        written_by_line, odbc_driver, db.host, db.port, db.dbname, db.user, db.password);
}

// The text is put together in three steps, all of which continue the [quolix] account opened at
// the end of the first: the secret, then the address list or the note in its place, then the
// rights. The section's name is also the user name a manager client has to log in with.
std::string render_manager_conf(const DialPlan& plan) {
    std::string out = fmt::format(
        "{}"
        "; The event stream the server reads calls off: a local connection that may read calls and\n"
        "; place them, nothing else.\n"
        "[general]\n"
        "enabled = yes\n"
        "port = 5038\n"
        "bindaddr = {}\n"
        "; Every event says when it happened: a call is written down at that moment, also when\n"
        "; the server reads it late.\n"
        "timestampevents = yes\n"
        "\n"
        "[quolix]\n"
        "secret = {}\n",
        written_by_line, conf_value(plan.ami_bind), conf_value(plan.ami_secret));
    // The comparison is on the exact text, so localhost takes the other branch even though it
    // means the same machine. Asterisk goes through the list in order and the last match decides:
    // everything is denied first, then the one address is let in. Swapped, the two lines would
    // shut out the server as well.
    if (plan.ami_bind == loopback_bind) {
        out += "deny = 0.0.0.0/0.0.0.0\n"
               "permit = 127.0.0.1/255.255.255.255\n";
    } else {
        out += "; Bound past the loopback address: who may connect is the firewall's question and the\n"
               "; secret's. An address list that only permits restricts nothing, and one that denies\n"
               "; would have to know the server's own address, which this file cannot.\n"
               "; So there is no list here.\n";
    }
    // Appended after either branch, so the account has the same rights whatever address the
    // manager is bound to. An event class missing from read is simply not sent to this account.
    out += "; \"agent\" carries the queue events; without it waiting callers are invisible. \"user\"\n"
           "; carries the dial plan's own word that a queue's longest wait ran out.\n"
           "read = call,dialplan,system,agent,user\n"
           "; Reloading needs \"system\"; telling a queue of an agent's pause and its reason needs\n"
           "; \"agent\". \"command\" lets the account run any CLI command, as far as \"system\" and\n"
           "; \"originate\" reach already; quolix runs one, pjsip reload qualify endpoint\n"
           "; with the number of an extension just added, so that its phone is followed at once\n"
           "; rather than after a reload of the SIP module, which takes seconds in a large office.\n"
           "write = originate,call,system,agent,command\n";
    return out;
}

// [quolix] is the voicemail context and has to be the last thing in the fixed text, because the
// mailbox lines that follow belong to whichever section is open. A general setting added after it
// would be read as a mailbox.
std::string render_voicemail_conf(const DialPlan& plan) {
    std::string out = fmt::format(
        "{}"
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
        "[quolix]\n",
        written_by_line);
    // The mailboxes have no password: the fields are the password (empty) and the name.
    out.reserve(out.size() + plan.endpoints.size() * mailbox_line_room);
    // Extension 101 gives 101 => , and then the name; the comma has to stay, or the name would be
    // read as the password. The room reserved above is only an estimate, 48,000 bytes for a
    // thousand mailboxes, and longer names just make the string grow. Without endpoints the
    // section stays empty.
    for (const auto& endpoint : plan.endpoints) {
        append_format(out, "{} => ,{}\n", conf_value(endpoint.extension), mailbox_name(endpoint.display_name));
    }
    return out;
}

// The names on the left are what a call's DYNAMIC_FEATURES variable must list before a code works
// in it. The contexts quolix-ondemand and quolix-pause are not defined in this file, so the dial
// plan has to provide them under exactly these names, each with an extension s.
std::string render_features_conf() {
    return fmt::format(
        "{}"
        "[general]\n"
        "\n"
        "[applicationmap]\n"
        "; GoSub, because this Asterisk has no Macro application; the argument list is quoted so\n"
        "; that its commas survive. The recording code runs on the peer, so that the other side\n"
        "; hears the tone. Of the field before the application only ActivateOn still counts, so\n"
        "; either side may press the codes.\n"
        "quolix-record => *3,peer/callee,GoSub,\"quolix-ondemand,s,1\"\n"
        "; Pause the recording before a card number is read out; press again to resume. The tone\n"
        "; says it took.\n"
        "quolix-pause => *4,self/callee,GoSub,\"quolix-pause,s,1\"\n",
        written_by_line);
}

// The left side is the log's file name, apart from console, and the right side the levels that go
// into it. A fail2ban filter depends on the security file's name and on the form of the date, so a
// change to either has to be made there too.
std::string render_logger_conf() {
    return fmt::format(
        "{}"
        "[general]\n"
        "dateformat = %F %T\n"
        "\n"
        "[logfiles]\n"
        "console => notice,warning,error\n"
        "messages => notice,warning,error\n"
        "; Read by fail2ban: one line per refused registration, with the address it came from.\n"
        "security => security\n",
        written_by_line);
}

// Asterisk counts both ends in, so 10000 to 10019 is twenty ports. A stream takes one port for its
// sound and normally the next for RTCP, which makes room for about ten streams; a call through
// Asterisk usually has two.
std::string render_rtp_conf(const DialPlan& plan) {
    return fmt::format("{}[general]\nrtpstart = {}\nrtpend = {}\n", written_by_line, plan.rtp_ports.first,
                       plan.rtp_ports.last);
}

// Nothing from the plan is needed, as the tables are named in extconfig.conf. The empty [general]
// leaves the queue module's own defaults in force.
std::string render_queues_conf() {
    return fmt::format(
        "{}"
        "; The queues and their members come from the database through realtime. Without this\n"
        "; file the queue module declines to load, and then no queue exists at all.\n"
        "[general]\n",
        written_by_line);
}

// The text holds no section at all; it is the presence of the file that counts.
std::string render_pjsip_wizard_conf() {
    return fmt::format(
        "{}"
        "; Every endpoint comes from the database; the wizard has nothing to make. Without this\n"
        "; file the wizard logs an error for each kind of SIP object at every reload of the SIP\n"
        "; module, which every change reloads.\n",
        written_by_line);
}

// The single-line copy has to be made before any renderer runs: a break inside a display name
// would otherwise end its line and let the remainder be read as a setting. The renderers do not do
// this themselves, so a caller that uses one directly has to pass a plan already treated this way.
std::vector<ConfigFile> render_asterisk_config(const DialPlan& stored, std::string room) {
    const DialPlan plan = single_line_plan(stored);
    // Each text is moved into its place: a braced list would copy them all once more, and the
    // dial plan of a large office runs to megabytes.
    std::vector<ConfigFile> files;
    // Room for the thirteen calls below, so the vector never moves its elements while it fills. A
    // further file works without changing the number, at the cost of one reallocation.
    files.reserve(13);
    // The text comes in by value, so a renderer's result is moved from the call into the vector
    // without copying its characters.
    auto add = [&files](const char* name, std::string text) { files.push_back({name, std::move(text)}); };
    // The room is given away here and must not be used again in this function; its storage can
    // come back to the caller as the text of the first file.
    add("extensions.conf", render_extensions_conf(plan, std::move(room)));
    add("pjsip.conf", render_pjsip_conf(plan));
    add("sorcery.conf", render_sorcery_conf(plan));
    add("extconfig.conf", render_extconfig_conf(plan));
    add("res_odbc.conf", render_res_odbc_conf(plan));
    add("odbc.ini", render_odbc_ini(plan));
    add("manager.conf", render_manager_conf(plan));
    add("voicemail.conf", render_voicemail_conf(plan));
    add("features.conf", render_features_conf());
    add("logger.conf", render_logger_conf());
    add("rtp.conf", render_rtp_conf(plan));
    add("queues.conf", render_queues_conf());
    add("pjsip_wizard.conf", render_pjsip_wizard_conf());
    return files;
}

}  // namespace quolix::asterisk
