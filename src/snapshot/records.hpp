#pragma once
// The row records of the configuration: every configured thing as a screen, an API read or a
// background task shows it, read from one query row by column name. No record carries a secret
// (the trunk's and the endpoint's secret are never read) and none holds a moment as a time value:
// where a moment is shown the query formats it with to_char and the record keeps the text.
//
// Types follow the columns: integer columns as std::int32_t, bigint and counts as std::int64_t.
// A list of records keeps the order of its query's rows; nothing is sorted again in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pqxx/pqxx>

#include "core/pg_array.hpp"

namespace quolix {

struct EndpointRecord {
    std::string extension;
    std::string display_name;
    bool registered = false;       // a contact of the extension has not run out
    bool ever_registered = false;  // registered_at is set
    std::string wake_driver;
    std::string record_calls;
    std::string mail;
    std::string outbound_caller;
    bool operator==(const EndpointRecord&) const = default;
};

struct TrunkRecord {
    std::string name;
    std::string host;
    std::string username;
    std::string from_user;
    std::string outbound_caller;
    bool registers = false;
    bool is_active = false;
    bool operator==(const TrunkRecord&) const = default;
};

struct OutboundRecord {
    std::string pattern;
    std::string trunk_name;
    std::vector<std::string> fallback_trunks;
    std::string caller_id;
    std::int32_t position = 0;
    std::int32_t strip = 0;
    std::string prepend;
    std::string note;
    bool is_active = false;
    bool operator==(const OutboundRecord&) const = default;
};

struct InboundRecord {
    std::string did;
    std::string target;
    bool is_active = false;
    std::string announcement;
    std::int32_t priority = 0;
    std::string schedule;
    bool operator==(const InboundRecord&) const = default;
};

struct GroupRecord {
    std::string number;
    std::string label;
    std::int32_t seconds = 0;
    std::vector<std::string> members;  // extensions by position, then extension
    bool is_active = false;
    std::string record_calls;
    std::string unanswered;  // where a call nobody answered goes; empty: the first member's mailbox
    bool operator==(const GroupRecord&) const = default;
};

// One member of a queue.
struct AgentRecord {
    std::string extension;
    bool signed_in = false;
    bool paused = false;
    std::string pause_reason;
    bool operator==(const AgentRecord&) const = default;
};

struct QueueRecord {
    std::string number;
    std::string label;
    std::string strategy;
    std::int32_t max_wait = 0;
    std::vector<AgentRecord> members;  // by position, then extension
    bool is_active = false;
    std::string record_calls;
    bool announce_position = false;
    bool announce_holdtime = false;
    std::int32_t announce_every = 0;
    bool offer_callback = false;
    std::int32_t service_seconds = 0;
    std::string unanswered;  // where a call nobody took goes; empty: the first agent's mailbox
    bool operator==(const QueueRecord&) const = default;
};

struct MenuRecord {
    std::string number;
    std::string label;
    std::string announcement;
    std::string timeout_target;
    std::string invalid_target;
    std::vector<std::string> choices;  // "{digit} → {target}", by digit
    bool is_active = false;
    bool operator==(const MenuRecord&) const = default;
};

struct HolidayRecord {
    std::string name;
    std::string spec;
    std::string announcement;
    bool is_active = false;
    bool operator==(const HolidayRecord&) const = default;
};

struct ScheduleRecord {
    std::string name;
    std::string hours;
    std::string closed_announcement;
    std::string closed_target;
    bool operator==(const ScheduleRecord&) const = default;
};

// A callback that is not done yet.
struct CallbackRecord {
    std::int64_t id = 0;
    std::string queue;
    std::string number;
    std::string asked;  // asked_at as "DD.MM. HH24:MI"
    std::int32_t attempts = 0;
    bool operator==(const CallbackRecord&) const = default;
};

struct RetentionRecord {
    std::string subject;
    std::int32_t days = 0;
    bool operator==(const RetentionRecord&) const = default;
};

// A phone paired to a person.
struct PhoneRecord {
    std::string fingerprint;
    std::string label;
    std::optional<std::string> seen;  // last_seen_at as "YYYY-MM-DD HH24:MI"; none when never seen
    bool operator==(const PhoneRecord&) const = default;
};

struct UserRecord {
    std::string username;
    bool is_admin = false;
    std::optional<std::string> extension;  // the first of the person's extensions in text order
    std::vector<PhoneRecord> phones;
    bool operator==(const UserRecord&) const = default;
};

// The queries the records are read from, each with the columns its reader names.
namespace record_sql {
// Stamps the first registration of every extension that has a contact and no stamp yet, and
// gives the extensions it stamped.
inline constexpr const char* mark_first_registrations =
    "UPDATE endpoints e SET registered_at = now()\n"
    "WHERE e.registered_at IS NULL\n"
    "AND EXISTS (SELECT 1 FROM registered_contacts p WHERE p.endpoint = e.extension)\n"
    "RETURNING e.extension";
inline constexpr const char* endpoints =
    "SELECT e.extension, e.display_name, e.wake_driver, e.record_calls, e.mail, e.outbound_caller,\n"
    "EXISTS (SELECT 1 FROM registered_contacts p WHERE p.endpoint = e.extension) AS registered,\n"
    "e.registered_at IS NOT NULL AS ever_registered\n"
    "FROM endpoints e ORDER BY e.extension";
inline constexpr const char* schedules =
    "SELECT name, hours, closed_announcement, closed_target FROM schedules\n"
    "ORDER BY name <> 'Standard', name";
inline constexpr const char* trunks =
    "SELECT name, host, username, from_user, outbound_caller, registers, is_active\n"
    "FROM trunks ORDER BY name";
inline constexpr const char* outbound =
    "SELECT pattern, trunk_name, fallback_trunks, caller_id, position, strip, prepend, note, is_active\n"
    "FROM outbound_routes ORDER BY position, pattern";
inline constexpr const char* inbound =
    "SELECT did, target, is_active, announcement, priority, schedule FROM inbound_routes ORDER BY did";
inline constexpr const char* groups =
    "SELECT g.number, g.label, g.seconds, g.is_active, g.record_calls, g.unanswered,\n"
    "COALESCE(ARRAY_AGG(m.extension ORDER BY m.position, m.extension)\n"
    "         FILTER (WHERE m.extension IS NOT NULL), '{}') AS members\n"
    "FROM ring_groups g\n"
    "LEFT JOIN ring_group_members m ON m.group_number = g.number\n"
    "GROUP BY g.number, g.label, g.seconds, g.is_active, g.record_calls, g.unanswered\n"
    "ORDER BY g.number";
inline constexpr const char* queues =
    "SELECT q.number, q.label, q.strategy, q.max_wait, q.is_active, q.record_calls,\n"
    "q.announce_position, q.announce_holdtime, q.announce_every, q.offer_callback, q.service_seconds, q.unanswered,\n"
    "COALESCE(ARRAY_AGG(m.extension || '|' || m.signed_in::text || '|' || m.paused::text || '|' || m.pause_reason\n"
    "                   ORDER BY m.position, m.extension)\n"
    "         FILTER (WHERE m.extension IS NOT NULL), '{}') AS members\n"
    "FROM call_queues q\n"
    "LEFT JOIN call_queue_members m ON m.queue_number = q.number\n"
    "GROUP BY q.number, q.label, q.strategy, q.max_wait, q.is_active, q.record_calls,\n"
    "q.announce_position, q.announce_holdtime, q.announce_every, q.offer_callback, q.service_seconds, q.unanswered\n"
    "ORDER BY q.number";
inline constexpr const char* menus =
    "SELECT m.number, m.label, m.announcement, m.timeout_target, m.invalid_target, m.is_active,\n"
    "COALESCE(ARRAY_AGG(c.digit || ' → ' || c.target ORDER BY c.digit)\n"
    "         FILTER (WHERE c.digit IS NOT NULL), '{}') AS choices\n"
    "FROM menus m\n"
    "LEFT JOIN menu_choices c ON c.menu_number = m.number\n"
    "GROUP BY m.number, m.label, m.announcement, m.timeout_target, m.invalid_target, m.is_active\n"
    "ORDER BY m.number";
inline constexpr const char* holidays = "SELECT name, spec, announcement, is_active FROM holidays ORDER BY name";
inline constexpr const char* callbacks =
    "SELECT id, queue, number, to_char(asked_at, 'DD.MM. HH24:MI') AS asked, attempts\n"
    "FROM callbacks WHERE done_at IS NULL ORDER BY asked_at";
inline constexpr const char* retention = "SELECT subject, days FROM retention ORDER BY subject";
inline constexpr const char* users =
    "SELECT u.id, u.username, u.is_admin,\n"
    "(SELECT e.extension FROM endpoints e WHERE e.user_id = u.id ORDER BY e.extension LIMIT 1) AS extension\n"
    "FROM users u ORDER BY u.username";
// Every person's phones, by person and then as they were paired.
inline constexpr const char* phones =
    "SELECT user_id, fingerprint, label, to_char(last_seen_at, 'YYYY-MM-DD HH24:MI') AS seen\n"
    "FROM app_tokens ORDER BY user_id, created_at";
}  // namespace record_sql

// Every extension of the result, its columns found by name once.
std::vector<EndpointRecord> read_endpoints(const pqxx::result& rows);

// One reader per record: the columns by name, in the record's order. A NULL where the record has
// no optional field, or a column the row does not have, throws libpqxx's exception; the caller
// treats that like a failed query.
TrunkRecord read_trunk(const pqxx::row& row);
OutboundRecord read_outbound(const pqxx::row& row);
InboundRecord read_inbound(const pqxx::row& row);
GroupRecord read_group(const pqxx::row& row);
QueueRecord read_queue(const pqxx::row& row);
MenuRecord read_menu(const pqxx::row& row);
HolidayRecord read_holiday(const pqxx::row& row);
ScheduleRecord read_schedule(const pqxx::row& row);
CallbackRecord read_callback(const pqxx::row& row);
RetentionRecord read_retention(const pqxx::row& row);
PhoneRecord read_phone(const pqxx::row& row);
// The person without phones; the loader adds them from the second query.
UserRecord read_user(const pqxx::row& row);

// The stored fallback trunks: split at ",", each piece trimmed, empty pieces left out.
std::vector<std::string> split_fallback_trunks(std::string_view stored);

// One queue member from its aggregated text "extension|signed_in|paused|pause_reason": the
// fourth piece is the rest of the text, "|" included; "t" and "true" are the true flags; a text
// of fewer than three pieces gives no agent.
std::optional<AgentRecord> parse_agent(std::string_view text);

}  // namespace quolix
