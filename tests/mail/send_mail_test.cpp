#include "mail/send_mail.hpp"

#include <future>

#include <gtest/gtest.h>

#include "support/smtp_sink.hpp"

namespace quolix {
namespace {

using testing::SinkOptions;
using testing::SinkSecurity;
using testing::SmtpSink;

MailSettings sink_settings(const SmtpSink& sink, std::string tls) {
    return {.host = "127.0.0.1", .port = sink.port(), .from = "Office <office@example.org>", .tls = std::move(tls)};
}

OutgoingMail plain_mail(std::string to = "anna@example.org") {
    return {.to = std::move(to), .subject = "quolix: calls, yesterday", .body = "Calls, yesterday.\nNo call matches."};
}

TEST(MailSecurity, ChosenFromTheStoredWordAndPort) {
    struct Case {
        const char* tls;
        std::uint16_t port;
        const char* user;
        MailSecurity want;
    };
    const Case cases[] = {
        {"tls", 587, "", MailSecurity::implicit_tls},      {"tls", 25, "", MailSecurity::implicit_tls},
        {"none", 465, "ann", MailSecurity::plain},         {"", 465, "", MailSecurity::implicit_tls},
        {"", 25, "", MailSecurity::plain},                 {"", 25, "ann", MailSecurity::starttls_required},
        {"", 587, "", MailSecurity::starttls_required},    {"", 2525, "", MailSecurity::starttls_required},
        {"starttls", 465, "", MailSecurity::starttls_required}, {"TLS", 465, "", MailSecurity::starttls_required},
        {"None", 25, "", MailSecurity::starttls_required},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(choose_mail_security(c.tls, c.port, c.user), c.want) << c.tls << " " << c.port << " " << c.user;
    }
}

TEST(MediaType, TypeSlashSubtypeAndParameters) {
    for (const char* text : {"text/csv", "audio/wav", "text/plain; charset=utf-8", "application/vnd.ms-excel",
                             "text/plain;charset=\"utf-8\""}) {
        EXPECT_TRUE(is_media_type(text)) << text;
    }
    for (const char* text : {"", "csv", "text/", "/csv", "text/csv;", "text/csv; charset", "text csv",
                             "text/csv\r\nBcc: x@example.org", "text/plain; charset=\"utf-8"}) {
        EXPECT_FALSE(is_media_type(text)) << text;
    }
}

TEST(SendMail, RefusedBeforeAnythingIsSent) {
    SmtpSink sink;
    const MailSettings settings = sink_settings(sink, "none");
    struct Case {
        MailSettings settings;
        OutgoingMail mail;
        const char* want;
    };
    OutgoingMail odd_file = plain_mail();
    odd_file.attachment = MailAttachment{.name = "calls.csv", .content_type = "comma separated", .bytes = "x"};
    MailSettings no_sender = settings;
    no_sender.from = "";
    MailSettings no_host = settings;
    no_host.host = "";
    MailSettings odd_sender = settings;
    odd_sender.from = "the office";
    const Case cases[] = {
        {no_sender, plain_mail(), "no mail server is set up"},
        {no_host, plain_mail(), "no mail server is set up"},
        {odd_sender, plain_mail(), "the office is not a mail address"},
        {settings, plain_mail("anna"), "anna is not a mail address"},
        {settings, odd_file, "comma separated is not a kind of file"},
    };
    for (const auto& c : cases) EXPECT_EQ(send_mail_now(c.settings, c.mail), c.want);
    EXPECT_EQ(sink.mail_commands(), 0);
}

// The message's text between the header and the first part.
std::string header_of(const std::string& data) { return data.substr(0, data.find("\r\n\r\n")); }

TEST(SendMail, ArrivesAsMultipartMixedInEachSecurity) {
    struct Case {
        SinkSecurity sink;
        const char* tls;
        bool over_tls;
    };
    const Case cases[] = {
        {SinkSecurity::plain, "none", false},
        {SinkSecurity::starttls, "starttls", true},
        {SinkSecurity::implicit_tls, "tls", true},
    };
    for (const auto& c : cases) {
        SmtpSink sink(SinkOptions{.security = c.sink});
        MailSettings settings = sink_settings(sink, c.tls);
        settings.user = "office";
        settings.password = "pass word";
        OutgoingMail mail = plain_mail();
        mail.attachment = MailAttachment{.name = "calls.csv", .content_type = "text/csv", .bytes = "started,from\n"};
        EXPECT_EQ(send_mail_now(settings, mail, {.ca_file = sink.ca_file()}), std::nullopt) << c.tls;
        const auto mails = sink.mails();
        ASSERT_EQ(mails.size(), 1u) << c.tls;
        const auto& got = mails[0];
        EXPECT_EQ(got.from, "office@example.org");
        EXPECT_EQ(got.to, std::vector<std::string>{"anna@example.org"});
        EXPECT_EQ(got.over_tls, c.over_tls) << c.tls;
        EXPECT_EQ(got.login, std::string("office\0pass word", 16)) << c.tls;
        const std::string header = header_of(got.data);
        for (const char* line : {"From: Office <office@example.org>", "To: anna@example.org",
                                 "Subject: quolix: calls, yesterday", "MIME-Version: 1.0", "Date: ",
                                 "Content-Type: multipart/mixed; boundary="}) {
            EXPECT_NE(header.find(line), std::string::npos) << line << " in\n" << header;
        }
        EXPECT_NE(got.data.find("Content-Type: text/plain; charset=utf-8"), std::string::npos);
        EXPECT_NE(got.data.find("Calls, yesterday.\r\nNo call matches."), std::string::npos) << got.data;
        EXPECT_NE(got.data.find("Content-Disposition: attachment; filename=\"calls.csv\""), std::string::npos);
        EXPECT_NE(got.data.find("Content-Type: text/csv"), std::string::npos);
        EXPECT_NE(got.data.find("c3RhcnRlZCxmcm9tCg=="), std::string::npos) << "the attachment's bytes in base64";
    }
}

TEST(SendMail, WithoutAttachmentStillMultipartAndSubjectEncoded) {
    SmtpSink sink;
    OutgoingMail mail = plain_mail();
    mail.subject = "quolix: Anrufe, \xc3\xbc\r\nBcc: eve@example.org";
    mail.body = ".a line that starts with a dot\n\xc3\xa4";
    ASSERT_EQ(send_mail_now(sink_settings(sink, "none"), mail), std::nullopt);
    const auto mails = sink.mails();
    ASSERT_EQ(mails.size(), 1u);
    const std::string header = header_of(mails[0].data);
    EXPECT_NE(header.find("Content-Type: multipart/mixed"), std::string::npos);
    EXPECT_EQ(header.find("Bcc"), std::string::npos) << header;
    EXPECT_NE(header.find("Subject: =?UTF-8?B?"), std::string::npos) << header;
    EXPECT_EQ(mails[0].to, std::vector<std::string>{"anna@example.org"});
    EXPECT_NE(mails[0].data.find(".a line that starts with a dot\r\n=C3=A4"), std::string::npos) << mails[0].data;
    EXPECT_EQ(mails[0].data.find("Content-Disposition"), std::string::npos) << "one text part, no attachment";
}

TEST(SendMail, StartTlsRequiredButNotOfferedSendsNothing) {
    SmtpSink sink(SinkOptions{.security = SinkSecurity::plain});
    auto failure = send_mail_now(sink_settings(sink, "starttls"), plain_mail(), {.ca_file = sink.ca_file()});
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("STARTTLS"), std::string::npos) << *failure;
    EXPECT_EQ(sink.mail_commands(), 0);
}

TEST(SendMail, CertificateOfAnUnknownAuthorityIsRefused) {
    SmtpSink sink(SinkOptions{.security = SinkSecurity::implicit_tls});
    SmtpSink other;
    auto failure = send_mail_now(sink_settings(sink, "tls"), plain_mail(), {.ca_file = other.ca_file()});
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(sink.mails().empty());
}

TEST(SendMail, RefusedRecipientGivesTheClientsText) {
    SmtpSink sink(SinkOptions{.refused = {"eve@example.org"}});
    auto failure = send_mail_now(sink_settings(sink, "none"), plain_mail("Eve <eve@example.org>"));
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("550"), std::string::npos) << *failure;
    EXPECT_TRUE(sink.mails().empty());
}

TEST(SendMail, SilentServerTimesOutWithTheHost) {
    SmtpSink sink(SinkOptions{.silent = true});
    auto sending = std::async(std::launch::async, [&sink] {
        return send_mail_now(sink_settings(sink, "none"), plain_mail(), {.limit = std::chrono::milliseconds(300)});
    });
    // The limit ends the wait, long before the two minutes a limit left out would take.
    ASSERT_EQ(sending.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(sending.get(), "127.0.0.1 did not answer within two minutes");
}

TEST(SendMail, ServerThatIsNotThereGivesTheClientsText) {
    std::uint16_t port = 0;
    {
        SmtpSink gone;
        port = gone.port();
    }
    MailSettings settings{.host = "127.0.0.1", .port = port, .from = "office@example.org", .tls = "none"};
    auto failure = send_mail_now(settings, plain_mail());
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->empty());
    MailSettings odd_host = settings;
    odd_host.host = "mail.example.org/evil@other";
    EXPECT_TRUE(send_mail_now(odd_host, plain_mail()).has_value()) << "a host is only ever a host";
}

}  // namespace
}  // namespace quolix
