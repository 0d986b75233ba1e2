/*
 * Turns the trunk rows of a FreePBX dump into trunk.add steps of the plan, and into notes in
 * plan.skipped for what does not come over. A row has to pass three gates in turn: not switched
 * off, a technology of pjsip or sip, and a host, username and secret that are all present. A row
 * that fails one leaves a note and no step. A row that passes gets its step first and is then
 * compared with what a trunk here can do, so one trunk may leave a step and several notes.
 */
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.hpp"
#include "moving/dial_digits.hpp"
#include "moving/freepbx_outbound_routes.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/freepbx_settings_rows.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

// Where a trunk's SIP settings are kept, and under which keywords: PJSIP trunks by their id in
// "pjsip", chan_sip trunks as "tr-peer-{id}" in "sip".
struct SettingsTable {
    // The two constants below fill these fields by position, so a field moved or inserted here has
    // to move in both of them as well.
    std::string_view table;
    // Put before the trunk id to make the id of the settings rows: trunk 3 is looked up as "3" in
    // pjsip and as "tr-peer-3" in sip.
    std::string_view id_prefix;
    std::string_view host;
    std::string_view port;
    std::string_view username;
    std::string_view secret;
    std::string_view from_user;
    std::string_view outbound_proxy;
    std::string_view from_domain;
};

constexpr SettingsTable pjsip_settings = {"pjsip",    "",          "sip_server",     "sip_server_port", "username",
                                          "secret",   "from_user", "outbound_proxy", "from_domain"};
constexpr SettingsTable sip_settings = {"sip",    "tr-peer-", "host",          "port",      "username",
                                        "secret", "fromuser", "outboundproxy", "fromdomain"};

// A keyword without a row and a keyword with an empty value look the same here: both leave an
// empty string.
struct TrunkSettings {
    std::string host;
    std::string port;
    std::string username;
    std::string secret;
    std::string from_user;
    std::string outbound_proxy;
    std::string from_domain;
};

TrunkSettings read_settings(const DumpContext& context, const SettingsTable& where, std::string_view trunk_id) {
    const std::string id = fmt::format("{}{}", where.id_prefix, trunk_id);
    // Each setting read is carried or noted.
    auto value = [&](std::string_view keyword) {
        const std::optional<RowMap> row = find_keyword_row(context, where.table, id, keyword);
        context.take(row);
        return row ? std::string(row->text("data")) : std::string();
    };
    // Braced values are evaluated left to right and fill the fields by position, so this order has
    // to be that of TrunkSettings. All seven are strings, and a swapped pair would still compile.
    return {value(where.host),      value(where.port),           value(where.username),
            value(where.secret),    value(where.from_user),      value(where.outbound_proxy),
            value(where.from_domain)};
}

// The host with its port, unless the port is the SIP default, none at all, or the host names
// its own.
std::string host_as_carried(const TrunkSettings& settings) {
    // Host "pbx" with port 5061 becomes "pbx:5061" and with port 5060 stays "pbx"; "pbx:5070"
    // stays as it is, whatever the port setting says.
    if (settings.port.empty() || settings.port == "5060" || settings.port == "0" ||
        settings.host.find(':') != std::string::npos) {
        return settings.host;
    }
    return fmt::format("{}:{}", settings.host, settings.port);
}

// A trunk that does not come over takes its settings and dial patterns along: its note speaks
// for them.
void take_trunk_rows(const DumpContext& context, std::string_view id) {
    // Both settings tables are gone through, since a trunk can be turned away before its
    // technology is known to be one of the two.
    context.ledger.take_where(context.tables, "pjsip", "id", id);
    context.ledger.take_where(context.tables, "sip", "id", fmt::format("{}{}", sip_settings.id_prefix, id));
    context.ledger.take_where(context.tables, "trunk_dialpatterns", "trunkid", id);
}

}  // namespace

// Rows are handled one by one and never merged: two rows with the same id that both pass give two
// steps.
void read_trunks(const DumpContext& context, Plan& plan) {
    for (const RowMap row : table_rows(context.tables, "trunks")) {
        const std::string_view id = row.text("trunkid");
        const std::string_view name = row.text("name");
        const std::string technology = to_lower_ascii(row.text("tech"));
        // Taken ahead of the checks, so the row is accounted for on every way out of the loop
        // body.
        context.take(row);

        // Checked first, so a trunk that is switched off leaves this one note even if its
        // technology or settings would be refused too. Only the exact text "on" counts.
        if (row.text("disabled") == "on") {
            plan.skipped.push_back(fmt::format("trunk {} was switched off and was not carried over", name));
            take_trunk_rows(context, id);
            continue;
        }
        // The technology is already in lower case, so "PJSIP" and "pjsip" choose the same table.
        // Null stands for an empty or unknown technology and has to be ruled out before
        // read_settings is given the table.
        const SettingsTable* where = technology == "pjsip" ? &pjsip_settings
                                     : technology == "sip" ? &sip_settings
                                                           : nullptr;
        if (!where) {
            plan.skipped.push_back(
                technology.empty()
                    ? fmt::format("trunk {} names no technology in the dump, so it was not carried over", name)
                    : fmt::format("trunk {} is {}, which this system does not speak", name, technology));
            take_trunk_rows(context, id);
            continue;
        }
        const TrunkSettings settings = read_settings(context, *where, id);
        // Port, from_user, proxy and domain may be empty. The settings found so far are already
        // taken; take_trunk_rows covers the rows under other keywords and the dial patterns.
        if (settings.host.empty() || settings.username.empty() || settings.secret.empty()) {
            plan.skipped.push_back(
                fmt::format("trunk {} has no host, username or secret in the dump, and half a trunk is refused", name));
            take_trunk_rows(context, id);
            continue;
        }

        const std::string host = host_as_carried(settings);
        add_step(plan, fmt::format("trunk {} at {}", name, host), "trunk.add",
                 {{"trunk_name", name},
                  {"trunk_host", host},
                  {"trunk_user", settings.username},
                  {"trunk_secret", settings.secret},
                  {"trunk_from_user", settings.from_user},
                  {"trunk_caller", caller_digits(row.text("outcid"), fmt::format("trunk {}", name), plan)}});

        // Every trunk here registers with its host; a provider that sends calls to a fixed address
        // instead sees a registration it never had.
        const std::optional<RowMap> registration = find_keyword_row(context, "pjsip", id, "registration");
        // The lookup above goes to pjsip by the bare id whatever the technology is, so both uses
        // of its result test for pjsip: a sip trunk must not take or report a row that is not its
        // own setting.
        if (technology == "pjsip") context.take(registration);
        if (technology == "pjsip" && registration && trim(registration->text("data")) == "none") {
            plan.skipped.push_back(fmt::format(
                "trunk {} did not register with its provider (registration none); a trunk here always registers, so the "
                "provider now sees {} register: where it sends calls to a fixed address only, ask it whether that is "
                "welcome",
                name, settings.username));
        }
        // A trunk here reaches its host directly and gives no domain of its own.
        if (const std::string_view proxy = trim(settings.outbound_proxy); !proxy.empty()) {
            plan.skipped.push_back(fmt::format(
                "trunk {} went out through the proxy {}, which is not carried over: here a trunk reaches its host "
                "directly",
                name, proxy));
        }
        if (const std::string_view domain = trim(settings.from_domain); !domain.empty()) {
            plan.skipped.push_back(fmt::format(
                "trunk {} gave {} as the domain of its calls, which is not carried over: a provider that asks for it "
                "does not get it from the trunk here",
                name, domain));
        }

        // The prefix of the first row of this id, as the routes find their trunks.
        if (const std::optional<RowMap> first = find_trunk_row(context, id)) {
            if (const std::string_view prefix = trim(first->text("dialoutprefix")); !prefix.empty()) {
                plan.skipped.push_back(fmt::format(
                    "trunk {} put {} in front of every number it dialled, which is not carried over: here what goes "
                    "out is what the route wrote",
                    name, prefix));
            }
        }
        std::vector<std::string> patterns =
            describe_trunk_dial_patterns(table_rows(context.tables, "trunk_dialpatterns"), id);
        // A row that matches nothing and puts nothing in front changed nothing.
        std::erase(patterns, std::string(" becomes "));
        // Taken even when no pattern is left to report, so rows that changed nothing are accounted
        // for without a note.
        context.ledger.take_where(context.tables, "trunk_dialpatterns", "trunkid", id);
        if (!patterns.empty()) {
            plan.skipped.push_back(fmt::format(
                "trunk {} had dial patterns of its own ({}), which are not carried over: only the route a call goes "
                "out over takes digits off and puts digits in front",
                name, fmt::join(patterns, "; ")));
        }
    }
}

}  // namespace quolix::moving
