#include "mail/report.hpp"

#include <gtest/gtest.h>

#include "report_fixture.hpp"

namespace quolix {
namespace {

// Waits under a minute read "45s", as every other text of the system shows them.
TEST(ReportText, TheWorkedDayAndItsEdges) {
    const TotalsRow day{.calls = 12, .answered = 9, .missed = 2, .abandoned = 1, .average_wait = 45, .longest_wait = 130};
    const std::vector<AnsweredByRow> who = {{"201", 5}, {"202", 4}};
    const std::vector<QueueTotalsRow> queues = {{.number = "600", .label = "Sales", .calls = 8, .answered = 6,
                                                 .abandoned = 1, .average_wait = 30, .longest_wait = 130}};
    EXPECT_EQ(write_report_text(day, who, queues, "yesterday", Language::english),
              "Calls, yesterday.\n"
              "12 calls, 9 answered, 2 nobody picked up, 1 gave up waiting.\n"
              "Waited 45s on average, 2:10 at worst.\n"
              "201 answered 5.\n"
              "202 answered 4.\n"
              "\n"
              "Queue 600 Sales:\n"
              "8 calls, 6 answered, 1 gave up waiting, waited 30s on average, 2:10 at worst.\n"
              "\n"
              "Every call is in the attached file.");

    EXPECT_EQ(write_report_text({}, {}, {}, "yesterday", Language::english), "Calls, yesterday.\nNo call matches.");

    // No wait at all: no Waited line; a queue without label; German sentences.
    const TotalsRow unwaited{.calls = 1, .answered = 1};
    EXPECT_EQ(write_report_text(unwaited, {}, {{.number = "601", .calls = 1, .answered = 1}}, "gestern", Language::german),
              "Anrufe, gestern.\n"
              "1 Anrufe, 1 angenommen, 0 verpasst, 0 beim Warten aufgelegt.\n"
              "\n"
              "Warteschlange 601:\n"
              "1 Anrufe, 1 angenommen, 0 beim Warten aufgelegt, im Schnitt 0s gewartet, höchstens 0s.\n"
              "\n"
              "Alle Anrufe stehen in der angehängten Datei.");
}

class SendReport : public testing::ReportTest {
protected:
    SendReport() : ReportTest(testing::SinkOptions{.refused = {"eve@example.org", "mallory@example.org"}}) {}

    Result<std::string> send(std::vector<std::string> addresses, CallsFilter filter = {.since = "yesterday"}) {
        std::optional<Result<std::string>> outcome;
        testing::run_task([&]() -> Task<> {
            outcome.emplace(co_await send_report(*state().db, filter, "yesterday", addresses, Language::english));
        });
        return std::move(*outcome);
    }
};

TEST_F(SendReport, NoCallsStillMailsTheTextAndTheHeaderLine) {
    auto sent = send({"anna@example.org"});
    ASSERT_TRUE(sent.ok()) << sent.error().text();
    EXPECT_EQ(*sent, "anna@example.org");
    const auto mails = sink_.mails();
    ASSERT_EQ(mails.size(), 1u);
    const std::string& data = mails[0].data;
    EXPECT_NE(data.find("Subject: quolix: calls, yesterday\r\n"), std::string::npos);
    EXPECT_NE(data.find("From: quolix <pbx@example.org>"), std::string::npos);
    EXPECT_NE(data.find("\r\n\r\nCalls, yesterday.\r\nNo call matches.\r\n"), std::string::npos) << data;
    EXPECT_NE(data.find("Content-Disposition: attachment; filename=\"calls.csv\""), std::string::npos);
    // The header line alone, in base64.
    EXPECT_NE(data.find("c3RhcnRlZCxmcm9tLGRpYWxsZWQsYW5zd2VyZWRfYnksYW5zd2VyZWQsZ2F2ZV91cCxx"),
              std::string::npos)
        << data;
}

TEST_F(SendReport, YesterdaysCallsInTheTextAndOneRefusedOfTwo) {
    execute(R"sql(
INSERT INTO call_queues (number, label) VALUES ('600', 'Sales');
INSERT INTO calls (id, pbx_domain, from_number, answered_by, started_at, human_answered_at, queue, waited_ms, abandoned)
VALUES ('a', 'x', '0301', '201', date_trunc('day', now()) - interval '2 hours', now(), '600', 45000, false),
       ('b', 'x', '0302', NULL,  date_trunc('day', now()) - interval '3 hours', NULL, '600', 130000, true),
       ('today', 'x', '0303', NULL, date_trunc('day', now()), NULL, NULL, NULL, false);
)sql");
    ::testing::internal::CaptureStderr();
    auto sent = send({"anna@example.org", "eve@example.org"});
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(sent.ok()) << sent.error().text();
    EXPECT_EQ(sent->rfind("anna@example.org, but not eve@example.org: ", 0), 0u) << *sent;
    EXPECT_NE(sent->find("550"), std::string::npos) << *sent;
    EXPECT_EQ(err.rfind("report    eve@example.org: ", 0), 0u) << err;

    const auto mails = sink_.mails();
    ASSERT_EQ(mails.size(), 1u);
    const std::string& data = mails[0].data;
    EXPECT_NE(data.find("2 calls, 1 answered, 0 nobody picked up, 1 gave up waiting.\r\n"
                        "Waited 1:27 on average, 2:10 at worst.\r\n"
                        "201 answered 1.\r\n\r\n"
                        "Queue 600 Sales:\r\n"),
              std::string::npos)
        << data;
}

TEST_F(SendReport, EveryAddressRefusedOrNone) {
    ::testing::internal::CaptureStderr();
    auto sent = send({"eve@example.org", "mallory@example.org"});
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(sent.ok());
    const std::string& refusal = sent.error().text();
    EXPECT_EQ(refusal.rfind("eve@example.org: ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find("; mallory@example.org: "), std::string::npos) << refusal;
    EXPECT_NE(err.find("report    eve@example.org: "), std::string::npos);
    EXPECT_NE(err.find("report    mallory@example.org: "), std::string::npos);

    auto nobody = send({});
    ASSERT_TRUE(nobody.ok());
    EXPECT_EQ(*nobody, "");
    EXPECT_TRUE(sink_.mails().empty());
}

}  // namespace
}  // namespace quolix
