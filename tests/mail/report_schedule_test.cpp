#include "mail/report_schedule.hpp"

#include <gtest/gtest.h>

#include "report_fixture.hpp"

namespace quolix {
namespace {

// The database's clock as a pass is told it; the calls themselves are chosen by the database.
ClockReader clock_at(std::int32_t hour, std::int32_t isodow, std::string today = "2026-03-04") {
    return [=](DbClient&) -> Task<std::optional<DatabaseClock>> {
        co_return DatabaseClock{.hour = hour, .isodow = isodow, .today = today};
    };
}

class ReportSchedule : public testing::ReportTest {
protected:
    explicit ReportSchedule(testing::SinkOptions sink = {}) : ReportTest(std::move(sink)) {
        store_setting("report_mail", "anna@example.org");
        store_setting("report_when", "daily");
        store_setting("report_hour", "7");
        store_setting("report_out_at", "2026-03-01");
    }

    testing::PassOutput pass(const ClockReader& clock) {
        return testing::capture_pass([&]() -> Task<> { co_await run_report_pass(state(), clock); });
    }
};

TEST_F(ReportSchedule, DailyFromTheHourOnOnceADay) {
    auto early = pass(clock_at(6, 3));
    EXPECT_TRUE(sink_.mails().empty());
    EXPECT_EQ(setting("report_sent_at"), std::nullopt);
    EXPECT_EQ(early.out + early.err, "");

    auto due = pass(clock_at(7, 3));
    EXPECT_EQ(due.out, "report    yesterday  sent to anna@example.org\n");
    EXPECT_EQ(due.err, "");
    ASSERT_EQ(sink_.mails().size(), 1u);
    EXPECT_NE(sink_.mails()[0].data.find("Subject: quolix: calls, yesterday\r\n"), std::string::npos);
    EXPECT_EQ(setting("report_sent_at"), "2026-03-04");
    EXPECT_EQ(setting("report_out_at"), "2026-03-04");

    pass(clock_at(9, 3));
    EXPECT_EQ(sink_.mails().size(), 1u) << "once a day";
    pass(clock_at(7, 4, "2026-03-05"));
    EXPECT_EQ(sink_.mails().size(), 2u) << "and again the next day";
}

TEST_F(ReportSchedule, WeeklyOnlyOnMonday) {
    store_setting("report_when", "weekly");
    for (std::int32_t day = 2; day <= 7; ++day) pass(clock_at(12, day));
    EXPECT_TRUE(sink_.mails().empty());
    EXPECT_EQ(setting("report_sent_at"), std::nullopt);

    auto monday = pass(clock_at(12, 1, "2026-03-09"));
    EXPECT_EQ(monday.out, "report    week  sent to anna@example.org\n");
    ASSERT_EQ(sink_.mails().size(), 1u);
    EXPECT_NE(sink_.mails()[0].data.find("Subject: quolix: calls, the last seven days\r\n"), std::string::npos);
    EXPECT_EQ(setting("report_out_at"), "2026-03-09");
}

TEST_F(ReportSchedule, SettingsThatSendNothing) {
    struct Case {
        const char* key;
        const char* value;
    };
    for (const auto& c : {Case{"report_when", "off"}, Case{"report_when", "Daily"}, Case{"report_hour", "24"}}) {
        store_setting("report_when", "daily");
        store_setting("report_hour", "7");
        store_setting(c.key, c.value);
        pass(clock_at(23, 1));
        EXPECT_TRUE(sink_.mails().empty()) << c.key << " " << c.value;
        EXPECT_EQ(setting("report_sent_at"), std::nullopt) << c.key << " " << c.value;
    }

    store_setting("report_when", "daily");
    state().live_machine = "pbx-main";
    pass(clock_at(23, 1));
    EXPECT_TRUE(sink_.mails().empty()) << "a machine that stands by sends nothing";
    EXPECT_EQ(setting("report_sent_at"), std::nullopt);
}

TEST_F(ReportSchedule, NobodyToMailStillCountsAsOut) {
    store_setting("report_mail", " ; ");
    store_setting("report_hour", "-1");
    auto output = pass(clock_at(0, 3));
    EXPECT_EQ(output.out, "report    yesterday  sent to \n");
    EXPECT_EQ(setting("report_sent_at"), "2026-03-04");
    EXPECT_EQ(setting("report_out_at"), "2026-03-04");
}

TEST_F(ReportSchedule, NoMailServerIsWrittenDownAndNotRetried) {
    execute("DELETE FROM settings WHERE key = 'mail_host'");
    auto output = pass(clock_at(8, 3));
    EXPECT_EQ(output.out, "");
    EXPECT_EQ(output.err,
              "report    anna@example.org: no mail server is set up\n"
              "report    yesterday  not sent: anna@example.org: no mail server is set up\n");
    EXPECT_EQ(setting("report_sent_at"), "2026-03-04");
    EXPECT_EQ(setting("report_out_at"), "2026-03-01");
}

TEST_F(ReportSchedule, TheDatabasesOwnClock) {
    store_setting("report_hour", "0");
    pass(read_database_clock);
    ASSERT_EQ(sink_.mails().size(), 1u);
    const std::string today = db_text("SELECT to_char(now(), 'YYYY-MM-DD')");
    EXPECT_EQ(setting("report_sent_at"), today);
    EXPECT_EQ(setting("report_out_at"), today);

    std::optional<DatabaseClock> clock;
    testing::run_task([&]() -> Task<> { clock = co_await read_database_clock(*state().db); });
    ASSERT_TRUE(clock.has_value());
    EXPECT_EQ(clock->today, today);
    EXPECT_EQ(clock->hour, std::stoi(db_text("SELECT extract(hour from now())::int")));
    EXPECT_GE(clock->isodow, 1);
    EXPECT_LE(clock->isodow, 7);
}

class RefusedReportSchedule : public ReportSchedule {
protected:
    RefusedReportSchedule() : ReportSchedule(testing::SinkOptions{.refused = {"anna@example.org"}}) {}
};

TEST_F(RefusedReportSchedule, RefusedIsNotRetriedThatDay) {
    auto output = pass(clock_at(8, 3));
    EXPECT_EQ(output.out, "");
    EXPECT_NE(output.err.find("report    yesterday  not sent: anna@example.org: "), std::string::npos) << output.err;
    EXPECT_EQ(setting("report_sent_at"), "2026-03-04");
    EXPECT_EQ(setting("report_out_at"), "2026-03-01");
    EXPECT_EQ(sink_.mail_commands(), 1);
    pass(clock_at(9, 3));
    EXPECT_EQ(sink_.mail_commands(), 1) << "not tried again that day";
}

}  // namespace
}  // namespace quolix
