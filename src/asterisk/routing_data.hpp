#pragma once
// The routing data that Asterisk's files are rendered from: the routing tables of the database,
// a few lists and settings that only the dial plan needs, and the installation's environment
// values that the files carry. One load runs a fixed number of statements on one connection,
// however many groups and queues there are: the service takes it from its pool, a verb opens one
// of its own with QUOLIX_DB.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/db_route.hpp"
#include "core/env.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace pqxx {
class connection_base;
class transaction_base;
}  // namespace pqxx

namespace quolix {
class DbClient;
}

namespace quolix::asterisk {

struct DialInbound {
    std::string did;
    std::string target;
    std::string announcement;
    std::int32_t priority = 0;
    std::string schedule;
    bool is_active = true;
    bool operator==(const DialInbound&) const = default;
};

struct DialSchedule {
    std::string name;
    std::string hours;  // Asterisk's time condition: times,days-of-week,days-of-month,months
    std::string closed_announcement;
    std::string closed_target;
    bool operator==(const DialSchedule&) const = default;
};

struct DialGroup {
    std::string number;
    std::vector<std::string> members;  // extensions, by position and then extension
    std::int32_t seconds = 0;
    bool is_active = true;
    std::string unanswered;  // where a call nobody answered goes (unanswered.hpp); empty: the default
    bool operator==(const DialGroup&) const = default;
};

struct DialQueue {
    std::string number;
    std::vector<std::string> members;
    std::int32_t max_wait = 0;
    bool is_active = true;
    std::string unanswered;  // where a call nobody took goes (unanswered.hpp); empty: the default
    bool operator==(const DialQueue&) const = default;
};

struct MenuChoice {
    std::string digit;
    std::string target;
    bool operator==(const MenuChoice&) const = default;
};

struct DialMenu {
    std::string number;
    std::string announcement;
    std::vector<MenuChoice> choices;  // in the digits' text order
    std::string timeout_target;
    std::string invalid_target;
    std::int32_t seconds = 0;
    bool is_active = true;
    bool operator==(const DialMenu&) const = default;
};

struct DialRoute {
    std::string pattern;
    std::string trunk_name;
    std::vector<std::string> fallback_trunks;  // tried in order when the first cannot take the call
    std::string caller_id;
    std::int32_t strip = 0;
    std::string prepend;
    std::string note;
    bool operator==(const DialRoute&) const = default;
};

struct DialTrunk {
    std::string name;
    std::string outbound_caller;
    bool operator==(const DialTrunk&) const = default;
};

struct DialHoliday {
    std::string name;
    std::string spec;  // Asterisk's time condition
    std::string announcement;
    bool operator==(const DialHoliday&) const = default;
};

// The routing tables. Inbound numbers, groups, queues and menus are loaded active or not;
// routes only when they and their own trunk are active.
struct RoutingTables {
    std::vector<DialInbound> inbound;
    std::vector<DialSchedule> schedules;  // the one named Standard first, then by name
    std::vector<DialGroup> groups;
    std::vector<DialQueue> queues;
    std::vector<DialMenu> menus;
    // The numbers of menus removed lately that no menu has again: a caller may still be inside.
    std::vector<std::string> leaving_menus;
    // The same for ring groups and queues: a caller may still ring or wait in one.
    std::vector<std::string> leaving_groups;
    std::vector<std::string> leaving_queues;
    // By position, then pattern; each route's chain narrowed to its trunks that are on, in order.
    std::vector<DialRoute> routes;
    std::optional<DialTrunk> trunk;  // the active trunk whose name sorts first
    // The patterns of routes that are on while none of their trunks is: their callers hear that
    // nothing goes out, instead of the number being rung as an extension.
    std::vector<std::string> stranded_routes;
    bool operator==(const RoutingTables&) const = default;
};

// Every row of the settings table, key to value.
using SettingsMap = std::map<std::string, std::string>;

struct LoadedRoutingTables {
    RoutingTables tables;
    SettingsMap settings;  // empty when the settings could not be read
};

// A pair of a number (extension, queue or ring group) and its own recording wish.
struct RecordedNumber {
    std::string number;
    std::string record_calls;
    bool operator==(const RecordedNumber&) const = default;
};

struct OutboundCaller {
    std::string extension;
    std::string outbound_caller;
    bool operator==(const OutboundCaller&) const = default;
};

struct DialEndpoint {
    std::string extension;
    std::string display_name;
    bool operator==(const DialEndpoint&) const = default;
};

// Everything Asterisk's files are rendered from. One value per load; rendering reads only this.
struct DialPlan {
    std::string dialplan_url;
    std::string dialplan_secret;
    AsteriskDb asterisk_db;
    std::string inbound_target;
    RoutingTables tables;
    std::string ami_secret;
    std::string ami_bind;
    std::string record_calls;
    std::vector<RecordedNumber> recorded;
    std::vector<OutboundCaller> outbound_callers;
    // The active trunks with an outbound caller of their own, by name: the number a call out over
    // the trunk shows when neither its route nor its extension names one.
    std::vector<DialTrunk> trunk_callers;
    std::string callback_announcement;
    std::vector<DialHoliday> holidays;
    std::string voicemail;
    std::vector<DialEndpoint> endpoints;
    std::string external_address;
    std::vector<std::string> local_nets;
    RtpPorts rtp_ports;
    bool standby = false;
};

// Reads the routing tables and the whole settings table on a connection of its own. A failed
// connection or statement gives a database Error, except that a failing trunk statement leaves
// no trunk and a failing settings statement leaves the map empty. Runs on the blocking pool.
Task<Result<LoadedRoutingTables>> load_routing_tables();
// The same with the given connection string in place of QUOLIX_DB.
Task<Result<LoadedRoutingTables>> load_routing_tables(std::string conninfo);

// The routes that are on, read with the caller's transaction, so a check sees them as the write it
// guards will: `live` those with a trunk of their chain on (the chain narrowed to those trunks, in
// order), `stranded` the patterns of the others. Throws what libpqxx throws.
struct OutboundRoutes {
    std::vector<DialRoute> live;
    std::vector<std::string> stranded;
};
OutboundRoutes read_outbound_routes(pqxx::transaction_base& work);
// The live routes of read_outbound_routes alone.
std::vector<DialRoute> read_live_routes(pqxx::transaction_base& work);
// The live routes that could carry `number`: those whose pattern's leading digits begin it.
std::vector<DialRoute> read_live_routes_for(pqxx::transaction_base& work, std::string_view number);

// The environment part of a plan: the given database route, secret and standby flag, then
// QUOLIX_DIALPLAN_URL (or its fallbacks), QUOLIX_AMI_SECRET, QUOLIX_AMI_BIND, QUOLIX_RTP_PORTS,
// QUOLIX_EXTERNAL_ADDRESS and QUOLIX_LOCAL_NETS, read in this order. Lists and settings empty.
DialPlan empty_dial_plan(AsteriskDb asterisk_db, std::string dialplan_secret, bool standby);

// Fills the plan from the database: the routing tables, four settings with their defaults, the
// active holidays, every extension, the recorded numbers, the extensions' and the trunks' outbound
// callers.
// A database Error when any connection or statement (other than trunk and settings) failed.
// Opens one connection of its own with QUOLIX_DB, for verbs that run without the service.
Task<Result<DialPlan>> load_dial_plan(DialPlan plan);
// The same with the given connection string in place of QUOLIX_DB.
Task<Result<DialPlan>> load_dial_plan(DialPlan plan, std::string conninfo);
// The same on a connection of the service's pool.
Task<Result<DialPlan>> load_dial_plan(DbClient& db, DialPlan plan);
// The same on the caller's connection, on the calling thread.
Result<DialPlan> read_dial_plan(pqxx::connection_base& connection, DialPlan plan);

}  // namespace quolix::asterisk
