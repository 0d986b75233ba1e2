#pragma once
// The request bodies of the HTTP API: what each write takes, field by field in the order of its
// array form. A field that is optional is "not given" when it is left out or null; an empty text
// or an empty list is given. Only the JSON type and an integer's range are judged here; what a
// value means is the business of the operation that takes it.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/body_reader.hpp"

namespace quolix::api {

using OptionalText = std::optional<std::string>;
using OptionalFlag = std::optional<bool>;
using OptionalTexts = std::optional<std::vector<std::string>>;

struct ExtensionBody {
    OptionalText extension;
    OptionalText display_name;
    OptionalText recording;
    OptionalText mail;
    OptionalText caller;
    OptionalFlag woken;
    bool operator==(const ExtensionBody&) const = default;
};

struct NumberBody {
    OptionalText did;
    OptionalText target;
    OptionalText announcement;
    std::optional<std::int32_t> priority;
    OptionalText schedule;
    OptionalFlag active;
    bool operator==(const NumberBody&) const = default;
};

struct RouteBody {
    OptionalText pattern;
    OptionalText shape;
    OptionalText trunk;
    OptionalTexts fallbacks;
    OptionalText caller;
    std::optional<std::int32_t> position;
    std::optional<std::int32_t> strip;
    OptionalText prepend;
    OptionalFlag active;
    bool operator==(const RouteBody&) const = default;
};

struct PersonBody {
    OptionalText username;
    OptionalFlag administers;
    OptionalText extension;
    bool operator==(const PersonBody&) const = default;
};

struct HolidayBody {
    OptionalText name;
    std::optional<std::uint32_t> day;
    OptionalText month;
    OptionalText announcement;
    OptionalFlag active;
    bool operator==(const HolidayBody&) const = default;
};

struct ScheduleBody {
    OptionalText name;
    OptionalText from;
    OptionalText to;
    OptionalText days;
    OptionalText closed_announcement;
    OptionalText closed_target;
    bool operator==(const ScheduleBody&) const = default;
};

struct MenuBody {
    OptionalText number;
    OptionalText label;
    OptionalText announcement;
    OptionalText timeout_target;
    OptionalText invalid_target;
    std::optional<std::map<std::string, std::string>> choices;  // in byte order of the keys
    OptionalFlag active;
    bool operator==(const MenuBody&) const = default;
};

struct GroupBody {
    OptionalText number;
    OptionalText label;
    std::optional<std::int32_t> seconds;
    OptionalText recording;
    OptionalTexts members;
    OptionalFlag active;
    OptionalText unanswered;
    bool operator==(const GroupBody&) const = default;
};

struct QueueBody {
    OptionalText number;
    OptionalText label;
    OptionalText strategy;
    std::optional<std::int32_t> max_wait;
    OptionalText recording;
    OptionalText announce;
    std::optional<std::int32_t> announce_every;
    OptionalFlag offer_callback;
    std::optional<std::int32_t> service_seconds;
    OptionalTexts agents;
    OptionalFlag active;
    OptionalText unanswered;
    bool operator==(const QueueBody&) const = default;
};

struct TrunkBody {
    OptionalText name;
    OptionalText host;
    OptionalText username;
    OptionalText secret;
    OptionalText from_user;
    OptionalText caller;
    OptionalFlag active;
    bool operator==(const TrunkBody&) const = default;
};

// Only inside SettingsBody. An empty object is given and carries nothing.
struct MailBody {
    OptionalText host;
    std::optional<std::uint16_t> port;
    OptionalText username;
    OptionalText password;
    OptionalText from;
    OptionalText tls;
    bool operator==(const MailBody&) const = default;
};

// Only inside SettingsBody.
struct ReportBody {
    OptionalText mail;
    OptionalText when;
    std::optional<std::uint8_t> hour;
    bool operator==(const ReportBody&) const = default;
};

struct SettingsBody {
    OptionalText recording;
    OptionalText voicemail;
    OptionalText hold_music;
    OptionalText closed_announcement;
    std::optional<MailBody> mail;
    std::optional<ReportBody> report;
    bool operator==(const SettingsBody&) const = default;
};

struct AgentBody {
    std::string extension;
    bool operator==(const AgentBody&) const = default;
};

struct PauseBody {
    bool paused = false;
    OptionalText reason;
    bool operator==(const PauseBody&) const = default;
};

struct ForwardBody {
    std::string to;
    bool operator==(const ForwardBody&) const = default;
};

struct SoundBody {
    OptionalText name;
    std::string file;  // the WAV as base64 text
    bool operator==(const SoundBody&) const = default;
};

template <>
struct BodyShape<ExtensionBody> {
    static constexpr std::string_view name = "ExtensionBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&ExtensionBody::extension>("extension"), field<&ExtensionBody::display_name>("display_name"),
        field<&ExtensionBody::recording>("recording"), field<&ExtensionBody::mail>("mail"),
        field<&ExtensionBody::caller>("caller"),       field<&ExtensionBody::woken>("woken"),
    };
};

template <>
struct BodyShape<NumberBody> {
    static constexpr std::string_view name = "NumberBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&NumberBody::did>("did"),           field<&NumberBody::target>("target"),
        field<&NumberBody::announcement>("announcement"), field<&NumberBody::priority>("priority"),
        field<&NumberBody::schedule>("schedule"), field<&NumberBody::active>("active"),
    };
};

template <>
struct BodyShape<RouteBody> {
    static constexpr std::string_view name = "RouteBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&RouteBody::pattern>("pattern"),   field<&RouteBody::shape>("shape"),
        field<&RouteBody::trunk>("trunk"),       field<&RouteBody::fallbacks>("fallbacks"),
        field<&RouteBody::caller>("caller"),     field<&RouteBody::position>("position"),
        field<&RouteBody::strip>("strip"),       field<&RouteBody::prepend>("prepend"),
        field<&RouteBody::active>("active"),
    };
};

template <>
struct BodyShape<PersonBody> {
    static constexpr std::string_view name = "PersonBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&PersonBody::username>("username"),
        field<&PersonBody::administers>("administers"),
        field<&PersonBody::extension>("extension"),
    };
};

template <>
struct BodyShape<HolidayBody> {
    static constexpr std::string_view name = "HolidayBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&HolidayBody::name>("name"),   field<&HolidayBody::day>("day"),
        field<&HolidayBody::month>("month"), field<&HolidayBody::announcement>("announcement"),
        field<&HolidayBody::active>("active"),
    };
};

template <>
struct BodyShape<ScheduleBody> {
    static constexpr std::string_view name = "ScheduleBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&ScheduleBody::name>("name"),
        field<&ScheduleBody::from>("from"),
        field<&ScheduleBody::to>("to"),
        field<&ScheduleBody::days>("days"),
        field<&ScheduleBody::closed_announcement>("closed_announcement"),
        field<&ScheduleBody::closed_target>("closed_target"),
    };
};

template <>
struct BodyShape<MenuBody> {
    static constexpr std::string_view name = "MenuBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&MenuBody::number>("number"),
        field<&MenuBody::label>("label"),
        field<&MenuBody::announcement>("announcement"),
        field<&MenuBody::timeout_target>("timeout_target"),
        field<&MenuBody::invalid_target>("invalid_target"),
        field<&MenuBody::choices>("choices"),
        field<&MenuBody::active>("active"),
    };
};

template <>
struct BodyShape<GroupBody> {
    static constexpr std::string_view name = "GroupBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&GroupBody::number>("number"),       field<&GroupBody::label>("label"),
        field<&GroupBody::seconds>("seconds"),     field<&GroupBody::recording>("recording"),
        field<&GroupBody::members>("members"),     field<&GroupBody::active>("active"),
        field<&GroupBody::unanswered>("unanswered"),
    };
};

template <>
struct BodyShape<QueueBody> {
    static constexpr std::string_view name = "QueueBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&QueueBody::number>("number"),
        field<&QueueBody::label>("label"),
        field<&QueueBody::strategy>("strategy"),
        field<&QueueBody::max_wait>("max_wait"),
        field<&QueueBody::recording>("recording"),
        field<&QueueBody::announce>("announce"),
        field<&QueueBody::announce_every>("announce_every"),
        field<&QueueBody::offer_callback>("offer_callback"),
        field<&QueueBody::service_seconds>("service_seconds"),
        field<&QueueBody::agents>("agents"),
        field<&QueueBody::active>("active"),
        field<&QueueBody::unanswered>("unanswered"),
    };
};

template <>
struct BodyShape<TrunkBody> {
    static constexpr std::string_view name = "TrunkBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&TrunkBody::name>("name"),           field<&TrunkBody::host>("host"),
        field<&TrunkBody::username>("username"),   field<&TrunkBody::secret>("secret"),
        field<&TrunkBody::from_user>("from_user"), field<&TrunkBody::caller>("caller"),
        field<&TrunkBody::active>("active"),
    };
};

template <>
struct BodyShape<MailBody> {
    static constexpr std::string_view name = "MailBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&MailBody::host>("host"),         field<&MailBody::port>("port"), field<&MailBody::username>("username"),
        field<&MailBody::password>("password"), field<&MailBody::from>("from"), field<&MailBody::tls>("tls"),
    };
};

template <>
struct BodyShape<ReportBody> {
    static constexpr std::string_view name = "ReportBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&ReportBody::mail>("mail"),
        field<&ReportBody::when>("when"),
        field<&ReportBody::hour>("hour"),
    };
};

template <>
struct BodyShape<SettingsBody> {
    static constexpr std::string_view name = "SettingsBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {
        field<&SettingsBody::recording>("recording"),
        field<&SettingsBody::voicemail>("voicemail"),
        field<&SettingsBody::hold_music>("hold_music"),
        field<&SettingsBody::closed_announcement>("closed_announcement"),
        field<&SettingsBody::mail>("mail"),
        field<&SettingsBody::report>("report"),
    };
};

template <>
struct BodyShape<AgentBody> {
    static constexpr std::string_view name = "AgentBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {field<&AgentBody::extension>("extension")};
};

// The one body whose array form may stop before its last field.
template <>
struct BodyShape<PauseBody> {
    static constexpr std::string_view name = "PauseBody";
    static constexpr bool last_may_be_missing = true;
    static constexpr std::array fields = {field<&PauseBody::paused>("paused"), field<&PauseBody::reason>("reason")};
};

template <>
struct BodyShape<ForwardBody> {
    static constexpr std::string_view name = "ForwardBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array fields = {field<&ForwardBody::to>("to")};
};

template <>
struct BodyShape<SoundBody> {
    static constexpr std::string_view name = "SoundBody";
    static constexpr bool last_may_be_missing = false;
    // The file is base64, its line breaks dropped before it is decoded.
    static constexpr std::array fields = {field<&SoundBody::name>("name"), unstored_field<&SoundBody::file>("file")};
};

}  // namespace quolix::api
