#pragma once
// The answer types of the HTTP API under /api/v1: what a client reads about each configured thing,
// the settings, the installation, the wallboard and the calls. Plain values: the builders in
// api_builders.hpp fill them from the snapshot, the writers in api_json.hpp give their JSON.
// A member that may be absent is optional and written as null; every other text is written as it
// stands, the empty text as "".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quolix::api {

struct Extension {
    std::string extension;
    std::string display_name;
    bool registered = false;
    bool woken = false;
    std::string recording;
    std::string mail;
    std::string caller;
};

// The secret is never part of it.
struct Trunk {
    std::string name;
    std::string host;
    std::string username;
    std::string from_user;
    std::string caller;
    bool registers = false;
    bool active = false;
};

struct Route {
    std::string pattern;
    std::string trunk;
    std::vector<std::string> fallbacks;
    std::string caller;
    std::int32_t position = 0;
    std::int32_t strip = 0;
    std::string prepend;
    std::string note;
    bool active = false;
};

struct Number {
    std::string did;  // empty: the catch-all
    std::string target;
    std::string announcement;
    std::int32_t priority = 0;
    std::string schedule;
    bool active = false;
};

struct Group {
    std::string number;
    std::string label;
    std::int32_t seconds = 0;
    std::string recording;
    std::vector<std::string> members;
    bool active = false;
    std::string unanswered;
};

struct Agent {
    std::string extension;
    bool signed_in = false;
    bool paused = false;
    std::string reason;
};

struct Queue {
    std::string number;
    std::string label;
    std::string strategy;
    std::int32_t max_wait = 0;
    std::string recording;
    std::string announce;  // "both", "position", "holdtime" or "no"
    std::int32_t announce_every = 0;
    bool offer_callback = false;
    std::int32_t service_seconds = 0;
    std::vector<Agent> agents;
    bool active = false;
    std::string unanswered;
};

struct Menu {
    std::string number;
    std::string label;
    std::string announcement;
    std::string timeout_target;
    std::string invalid_target;
    std::map<std::string, std::string> choices;  // key to target, in byte order of the key
    bool active = false;
};

struct Schedule {
    std::string name;
    std::string hours;
    std::string from;
    std::string to;
    std::string days;
    std::string closed_announcement;
    std::string closed_target;
};

struct Holiday {
    std::string name;
    std::int32_t day = 0;
    std::string month;
    std::string announcement;
    bool active = false;
};

struct Sound {
    std::string name;
    std::string reference;
};

struct Phone {
    std::string fingerprint;
    std::string label;
    std::optional<std::string> last_seen;
};

struct Person {
    std::string username;
    bool administers = false;
    std::optional<std::string> extension;
    std::vector<Phone> phones;
};

struct Message {
    std::string extension;
    std::string id;
    std::string caller;
    std::string left_at;
    std::int64_t seconds = 0;
};

// The mail server as far as it can be shown: never the password.
struct Mail {
    std::string host;
    std::string port;  // decimal digits
    std::string username;
    std::string from;
    std::string tls;
    bool configured = false;
};

struct Report {
    std::string mail;
    std::string when;
    std::string hour;  // a decimal number
    std::string sent_on;
    std::string attempted_on;
};

struct Settings {
    std::string recording;
    std::string voicemail;
    std::string hold_music;
    std::string closed_announcement;
    Mail mail;
    Report report;
};

struct Counts {
    std::int64_t extensions = 0;
    std::int64_t trunks = 0;
    std::int64_t routes = 0;
    std::int64_t numbers = 0;
    std::int64_t groups = 0;
    std::int64_t queues = 0;
    std::int64_t menus = 0;
    std::int64_t schedules = 0;
    std::int64_t holidays = 0;
    std::int64_t sounds = 0;
    std::int64_t people = 0;
    std::int64_t messages = 0;
};

struct Installation {
    std::string version;
    std::string sip_domain;
    std::string public_url;
    bool asterisk = false;
    Counts counts;
};

struct Health {
    bool ok = true;
    bool asterisk = false;
    std::string status;  // "up", "degraded" or "standby"
};

// One active queue on the wallboard.
struct Board {
    std::string number;
    std::string label;
    std::int64_t waiting = 0;
    std::int64_t free = 0;
    std::int64_t on_call = 0;
    std::int64_t paused = 0;
    std::int64_t answered = 0;
    std::int64_t abandoned = 0;
    std::int64_t average_wait = 0;
    std::int64_t in_time = 0;
    std::int32_t service_seconds = 0;
};

// A new phone pairing: the token is shown this once.
struct Pairing {
    std::string said;
    std::string token;
    std::string setup_url;
};

struct Call {
    std::optional<std::string> started;
    std::optional<std::string> from;
    std::optional<std::string> dialled;
    std::optional<std::string> answered_by;
    bool answered = false;
    std::optional<std::int64_t> talk_ms;
    std::optional<std::string> queue;
    std::optional<std::int64_t> waited_ms;
    bool abandoned = false;
    std::optional<std::string> recording;
    std::vector<std::string> queues;
    std::optional<std::string> circle;
};

struct AnsweredBy {
    std::string extension;
    std::int64_t calls = 0;
};

struct Totals {
    std::int64_t calls = 0;
    std::int64_t answered = 0;
    std::int64_t missed = 0;
    std::int64_t abandoned = 0;
    std::int64_t average_wait = 0;
    std::int64_t longest_wait = 0;
    std::vector<AnsweredBy> answered_by;
};

struct QueueTotals {
    std::string number;
    std::string label;
    std::int64_t calls = 0;
    std::int64_t answered = 0;
    std::int64_t abandoned = 0;
    std::int64_t average_wait = 0;
    std::int64_t longest_wait = 0;
};

struct Calls {
    std::vector<Call> calls;
    std::int64_t matched = 0;
    std::int64_t listed = 0;
    Totals totals;
    std::vector<QueueTotals> queues;
};

}  // namespace quolix::api
