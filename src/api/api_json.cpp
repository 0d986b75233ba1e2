#include "api/api_json.hpp"

#include "core/json_text.hpp"

namespace quolix::api {
namespace {

// An absent value is null; a present one is written as it is, the empty text as "".
template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json texts(const std::vector<std::string>& values) {
    Json array = Json::array();
    for (const std::string& value : values) array.push_back(value);
    return array;
}

}  // namespace

namespace {

// An extension's members in their order, for both of its writers.
template <class Member>
void extension_members(const Extension& value, Member&& member) {
    member("extension", value.extension);
    member("display_name", value.display_name);
    member("registered", value.registered);
    member("woken", value.woken);
    member("recording", value.recording);
    member("mail", value.mail);
    member("caller", value.caller);
}

}  // namespace

Json to_json(const Extension& value) {
    Json json = Json::object();
    extension_members(value, [&json](const char* key, const auto& member) { json[key] = member; });
    return json;
}

void write_json(std::string& out, const Extension& value) {
    JsonObjectText object(out);
    extension_members(value, [&object](const char* key, const auto& member) { object.member(key, member); });
}

Json to_json(const Trunk& value) {
    Json json = Json::object();
    json["name"] = value.name;
    json["host"] = value.host;
    json["username"] = value.username;
    json["from_user"] = value.from_user;
    json["caller"] = value.caller;
    json["registers"] = value.registers;
    json["active"] = value.active;
    return json;
}

Json to_json(const Route& value) {
    Json json = Json::object();
    json["pattern"] = value.pattern;
    json["trunk"] = value.trunk;
    json["fallbacks"] = texts(value.fallbacks);
    json["caller"] = value.caller;
    json["position"] = value.position;
    json["strip"] = value.strip;
    json["prepend"] = value.prepend;
    json["note"] = value.note;
    json["active"] = value.active;
    return json;
}

Json to_json(const Number& value) {
    Json json = Json::object();
    json["did"] = value.did;
    json["target"] = value.target;
    json["announcement"] = value.announcement;
    json["priority"] = value.priority;
    json["schedule"] = value.schedule;
    json["active"] = value.active;
    return json;
}

Json to_json(const Group& value) {
    Json json = Json::object();
    json["number"] = value.number;
    json["label"] = value.label;
    json["seconds"] = value.seconds;
    json["recording"] = value.recording;
    json["members"] = texts(value.members);
    json["active"] = value.active;
    json["unanswered"] = value.unanswered;
    return json;
}

Json to_json(const Agent& value) {
    Json json = Json::object();
    json["extension"] = value.extension;
    json["signed_in"] = value.signed_in;
    json["paused"] = value.paused;
    json["reason"] = value.reason;
    return json;
}

Json to_json(const Queue& value) {
    Json json = Json::object();
    json["number"] = value.number;
    json["label"] = value.label;
    json["strategy"] = value.strategy;
    json["max_wait"] = value.max_wait;
    json["recording"] = value.recording;
    json["announce"] = value.announce;
    json["announce_every"] = value.announce_every;
    json["offer_callback"] = value.offer_callback;
    json["service_seconds"] = value.service_seconds;
    json["agents"] = to_json(value.agents);
    json["active"] = value.active;
    json["unanswered"] = value.unanswered;
    return json;
}

Json to_json(const Menu& value) {
    Json json = Json::object();
    json["number"] = value.number;
    json["label"] = value.label;
    json["announcement"] = value.announcement;
    json["timeout_target"] = value.timeout_target;
    json["invalid_target"] = value.invalid_target;
    Json choices = Json::object();
    for (const auto& [key, target] : value.choices) choices[key] = target;
    json["choices"] = std::move(choices);
    json["active"] = value.active;
    return json;
}

Json to_json(const Schedule& value) {
    Json json = Json::object();
    json["name"] = value.name;
    json["hours"] = value.hours;
    json["from"] = value.from;
    json["to"] = value.to;
    json["days"] = value.days;
    json["closed_announcement"] = value.closed_announcement;
    json["closed_target"] = value.closed_target;
    return json;
}

Json to_json(const Holiday& value) {
    Json json = Json::object();
    json["name"] = value.name;
    json["day"] = value.day;
    json["month"] = value.month;
    json["announcement"] = value.announcement;
    json["active"] = value.active;
    return json;
}

Json to_json(const Sound& value) {
    Json json = Json::object();
    json["name"] = value.name;
    json["reference"] = value.reference;
    return json;
}

Json to_json(const Phone& value) {
    Json json = Json::object();
    json["fingerprint"] = value.fingerprint;
    json["label"] = value.label;
    json["last_seen"] = or_null(value.last_seen);
    return json;
}

Json to_json(const Person& value) {
    Json json = Json::object();
    json["username"] = value.username;
    json["administers"] = value.administers;
    json["extension"] = or_null(value.extension);
    json["phones"] = to_json(value.phones);
    return json;
}

Json to_json(const Message& value) {
    Json json = Json::object();
    json["extension"] = value.extension;
    json["id"] = value.id;
    json["caller"] = value.caller;
    json["left_at"] = value.left_at;
    json["seconds"] = value.seconds;
    return json;
}

Json to_json(const Mail& value) {
    Json json = Json::object();
    json["host"] = value.host;
    json["port"] = value.port;
    json["username"] = value.username;
    json["from"] = value.from;
    json["tls"] = value.tls;
    json["configured"] = value.configured;
    return json;
}

Json to_json(const Report& value) {
    Json json = Json::object();
    json["mail"] = value.mail;
    json["when"] = value.when;
    json["hour"] = value.hour;
    json["sent_on"] = value.sent_on;
    json["attempted_on"] = value.attempted_on;
    return json;
}

Json to_json(const Settings& value) {
    Json json = Json::object();
    json["recording"] = value.recording;
    json["voicemail"] = value.voicemail;
    json["hold_music"] = value.hold_music;
    json["closed_announcement"] = value.closed_announcement;
    json["mail"] = to_json(value.mail);
    json["report"] = to_json(value.report);
    return json;
}

Json to_json(const Counts& value) {
    Json json = Json::object();
    json["extensions"] = value.extensions;
    json["trunks"] = value.trunks;
    json["routes"] = value.routes;
    json["numbers"] = value.numbers;
    json["groups"] = value.groups;
    json["queues"] = value.queues;
    json["menus"] = value.menus;
    json["schedules"] = value.schedules;
    json["holidays"] = value.holidays;
    json["sounds"] = value.sounds;
    json["people"] = value.people;
    json["messages"] = value.messages;
    return json;
}

Json to_json(const Installation& value) {
    Json json = Json::object();
    json["version"] = value.version;
    json["sip_domain"] = value.sip_domain;
    json["public_url"] = value.public_url;
    json["asterisk"] = value.asterisk;
    json["counts"] = to_json(value.counts);
    return json;
}

Json to_json(const Health& value) {
    Json json = Json::object();
    json["ok"] = value.ok;
    json["asterisk"] = value.asterisk;
    json["status"] = value.status;
    return json;
}

Json to_json(const Board& value) {
    Json json = Json::object();
    json["number"] = value.number;
    json["label"] = value.label;
    json["waiting"] = value.waiting;
    json["free"] = value.free;
    json["on_call"] = value.on_call;
    json["paused"] = value.paused;
    json["answered"] = value.answered;
    json["abandoned"] = value.abandoned;
    json["average_wait"] = value.average_wait;
    json["in_time"] = value.in_time;
    json["service_seconds"] = value.service_seconds;
    return json;
}

Json to_json(const Pairing& value) {
    Json json = Json::object();
    json["said"] = value.said;
    json["token"] = value.token;
    json["setup_url"] = value.setup_url;
    return json;
}

Json to_json(const Call& value) {
    Json json = Json::object();
    json["started"] = or_null(value.started);
    json["from"] = or_null(value.from);
    json["dialled"] = or_null(value.dialled);
    json["answered_by"] = or_null(value.answered_by);
    json["answered"] = value.answered;
    json["talk_ms"] = or_null(value.talk_ms);
    json["queue"] = or_null(value.queue);
    json["waited_ms"] = or_null(value.waited_ms);
    json["abandoned"] = value.abandoned;
    json["recording"] = or_null(value.recording);
    json["queues"] = value.queues;
    json["circle"] = or_null(value.circle);
    return json;
}

Json to_json(const AnsweredBy& value) {
    Json json = Json::object();
    json["extension"] = value.extension;
    json["calls"] = value.calls;
    return json;
}

Json to_json(const Totals& value) {
    Json json = Json::object();
    json["calls"] = value.calls;
    json["answered"] = value.answered;
    json["missed"] = value.missed;
    json["abandoned"] = value.abandoned;
    json["average_wait"] = value.average_wait;
    json["longest_wait"] = value.longest_wait;
    json["answered_by"] = to_json(value.answered_by);
    return json;
}

Json to_json(const QueueTotals& value) {
    Json json = Json::object();
    json["number"] = value.number;
    json["label"] = value.label;
    json["calls"] = value.calls;
    json["answered"] = value.answered;
    json["abandoned"] = value.abandoned;
    json["average_wait"] = value.average_wait;
    json["longest_wait"] = value.longest_wait;
    return json;
}

Json to_json(const Calls& value) {
    Json json = Json::object();
    json["calls"] = to_json(value.calls);
    json["matched"] = value.matched;
    json["listed"] = value.listed;
    json["totals"] = to_json(value.totals);
    json["queues"] = to_json(value.queues);
    return json;
}

}  // namespace quolix::api
