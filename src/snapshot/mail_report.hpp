#pragma once
// The outgoing mail server and the report mail's settings as stored under the "mail_" and
// "report_" keys of the settings table, and the forms the screens show them in (never the mail
// password). A setting that cannot be read takes its default.

#include <cstdint>
#include <map>
#include <string>

#include <pqxx/pqxx>

#include "core/db.hpp"

namespace quolix {

// Setting keys to values.
using SettingsMap = std::map<std::string, std::string>;

inline constexpr std::uint16_t default_mail_port = 587;
inline constexpr std::int32_t default_report_hour = 7;

struct MailSettings {
    std::string host;
    std::uint16_t port = default_mail_port;
    std::string user;
    std::string password;
    std::string from;
    std::string tls;
    bool operator==(const MailSettings&) const = default;
};

struct ReportSettings {
    std::string mail;  // the addresses as stored
    std::string when = "off";
    std::int32_t hour = default_report_hour;
    std::string sent_at;
    std::string out_at;
    bool operator==(const ReportSettings&) const = default;
};

// The mail server as the screens show it.
struct MailSetup {
    std::string host;
    std::string port;
    std::string user;
    std::string from;
    std::string tls;
    bool configured = false;  // host and sender both set
    bool operator==(const MailSetup&) const = default;
};

struct ReportSetup {
    std::string mail;
    std::string when;
    std::string hour;
    std::string sent_at;
    std::string out_at;
    bool operator==(const ReportSetup&) const = default;
};

// The six mail_ keys by exact name, values as stored; the port as an unsigned 16-bit decimal
// with at most one leading "+", else 587. Other keys are passed over.
MailSettings read_mail_settings(const SettingsMap& settings);

// The five report_ keys by exact name; the hour as a signed 32-bit decimal with an optional sign,
// else 7.
ReportSettings read_report_settings(const SettingsMap& settings);

// Read from the settings table; a database error reads as no rows.
Task<MailSettings> load_mail_settings(DbClient& db);
Task<ReportSettings> load_report_settings(DbClient& db);

MailSetup mail_setup(const MailSettings& settings);
ReportSetup report_setup(const ReportSettings& settings);

}  // namespace quolix
