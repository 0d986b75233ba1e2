#include "snapshot/mail_report.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

TEST(MailReport, MailPortAndSetup) {
    struct Case {
        std::optional<std::string> port;
        std::uint16_t want;
    };
    const Case cases[] = {
        {"587", 587}, {"+25", 25}, {"0", 0},     {"65535", 65535}, {" 25", 587},   {"25 ", 587},
        {"-25", 587}, {"65536", 587}, {"abc", 587}, {"", 587},     {std::nullopt, 587},
    };
    for (const auto& c : cases) {
        SettingsMap settings = {{"mail_host", "smtp.example.org"}};
        if (c.port) settings["mail_port"] = *c.port;
        EXPECT_EQ(read_mail_settings(settings).port, c.want) << c.port.value_or("missing");
    }

    const SettingsMap stored = {{"mail_host", "smtp.example.org"}, {"mail_port", "+465"}, {"mail_user", "ann"},
                                {"mail_password", "never shown"},  {"mail_from", "Office <o@example.org>"},
                                {"mail_tls", "TLS"},               {"mailbox", "not a mail key"}};
    const MailSettings settings = read_mail_settings(stored);
    EXPECT_EQ(settings, (MailSettings{.host = "smtp.example.org", .port = 465, .user = "ann", .password = "never shown",
                                      .from = "Office <o@example.org>", .tls = "TLS"}));
    EXPECT_EQ(mail_setup(settings), (MailSetup{.host = "smtp.example.org", .port = "465", .user = "ann",
                                               .from = "Office <o@example.org>", .tls = "TLS", .configured = true}));
    EXPECT_FALSE(mail_setup(read_mail_settings({{"mail_host", "smtp.example.org"}})).configured) << "no sender";
    EXPECT_FALSE(mail_setup(read_mail_settings({{"mail_from", "o@example.org"}})).configured) << "no host";
}

TEST(MailReport, ReportSettings) {
    struct Case {
        std::optional<std::string> hour;
        std::int32_t want;
    };
    const Case cases[] = {
        {"9", 9},  {"+9", 9}, {"-3", -3}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
        {"2147483648", 7}, {"", 7}, {"+", 7}, {"-", 7}, {" 9", 7}, {"9h", 7}, {"+-9", 7}, {std::nullopt, 7},
    };
    for (const auto& c : cases) {
        SettingsMap settings;
        if (c.hour) settings["report_hour"] = *c.hour;
        EXPECT_EQ(read_report_settings(settings).hour, c.want) << c.hour.value_or("missing");
    }
    EXPECT_EQ(report_setup(read_report_settings({})), (ReportSetup{.when = "off", .hour = "7"})) << "defaults";
    const SettingsMap stored = {{"report_mail", "a@x; b@x"}, {"report_when", "weekly"}, {"report_hour", "18"},
                                {"report_sent_at", "2026-09-14"}, {"report_out_at", "2026-09-07"}};
    EXPECT_EQ(report_setup(read_report_settings(stored)),
              (ReportSetup{.mail = "a@x; b@x", .when = "weekly", .hour = "18", .sent_at = "2026-09-14",
                           .out_at = "2026-09-07"}));
}

}  // namespace
}  // namespace quolix
