#include "snapshot/mail_report.hpp"

#include <limits>

#include "core/settings.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

std::string value_of(const SettingsMap& settings, const char* key) {
    auto found = settings.find(key);
    return found == settings.end() ? std::string() : found->second;
}

std::uint16_t read_port(const SettingsMap& settings) {
    auto found = settings.find("mail_port");
    unsigned long long port = 0;
    if (found == settings.end() || !parse_unsigned(found->second, std::numeric_limits<std::uint16_t>::max(), port)) {
        return default_mail_port;
    }
    return static_cast<std::uint16_t>(port);
}

// A signed decimal with an optional leading sign and digits only, within 32 bits.
std::int32_t read_hour(const SettingsMap& settings) {
    auto found = settings.find("report_hour");
    if (found == settings.end()) return default_report_hour;
    std::string_view text = found->second;
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const unsigned long long limit = negative ? 2147483648ULL : 2147483647ULL;
    unsigned long long magnitude = 0;
    if (text.empty() || text.front() == '+' || !parse_unsigned(text, limit, magnitude)) return default_report_hour;
    return negative ? static_cast<std::int32_t>(-static_cast<long long>(magnitude)) : static_cast<std::int32_t>(magnitude);
}

SettingsMap as_map(const std::vector<Setting>& pairs) {
    SettingsMap map;
    for (const auto& pair : pairs) map[pair.key] = pair.value;
    return map;
}

}  // namespace

MailSettings read_mail_settings(const SettingsMap& settings) {
    return {
        .host = value_of(settings, "mail_host"),
        .port = read_port(settings),
        .user = value_of(settings, "mail_user"),
        .password = value_of(settings, "mail_password"),
        .from = value_of(settings, "mail_from"),
        .tls = value_of(settings, "mail_tls"),
    };
}

ReportSettings read_report_settings(const SettingsMap& settings) {
    ReportSettings report;
    report.mail = value_of(settings, "report_mail");
    if (settings.contains("report_when")) report.when = value_of(settings, "report_when");
    report.hour = read_hour(settings);
    report.sent_at = value_of(settings, "report_sent_at");
    report.out_at = value_of(settings, "report_out_at");
    return report;
}

Task<MailSettings> load_mail_settings(DbClient& db) {
    co_return read_mail_settings(as_map(co_await read_settings(db, SettingFamily::mail)));
}

Task<ReportSettings> load_report_settings(DbClient& db) {
    co_return read_report_settings(as_map(co_await read_settings(db, SettingFamily::report)));
}

MailSetup mail_setup(const MailSettings& settings) {
    return {
        .host = settings.host,
        .port = std::to_string(settings.port),
        .user = settings.user,
        .from = settings.from,
        .tls = settings.tls,
        .configured = !settings.host.empty() && !settings.from.empty(),
    };
}

ReportSetup report_setup(const ReportSettings& settings) {
    return {
        .mail = settings.mail,
        .when = settings.when,
        .hour = std::to_string(settings.hour),
        .sent_at = settings.sent_at,
        .out_at = settings.out_at,
    };
}

}  // namespace quolix
