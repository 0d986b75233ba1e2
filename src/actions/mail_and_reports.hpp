#pragma once
// The installation's mail: the outgoing mail server and a test mail through it, the report mail
// and a report sent now, and a test of the watch's alerts. The server's and the report's checks
// and writes stand on their own, for settings.set to store them with the other settings.

#include <string>
#include <variant>

#include <pqxx/pqxx>

#include "actions/decide.hpp"
#include "snapshot/mail_report.hpp"

namespace quolix {

// Adds mail.set, mail.test, report.set, report.send and watch.test.
void add_mail_and_report_actions(ActionTable& table);

// The mail server as typed: mail.set's six arguments.
struct MailTyped {
    std::string host;
    std::string port;
    std::string user;
    std::string password;
    std::string from;
    std::string tls;
};

// The mail server as the settings keep it, and the sentence that says where mail goes now.
struct MailServer {
    std::string host;  // without a port
    std::string port;
    std::string user;
    std::string password;  // empty: the stored one stays
    std::string from;
    std::string tls;
    std::string said;
};

MailTyped typed_mail_server(const Arguments& args);
// The server checked, or the refusal of the first thing wrong with it.
std::variant<MailServer, ActionOutcome> check_mail_server(const ActionContext& c, const MailTyped& typed);
// Writes the server in the caller's transaction.
void store_mail_server(pqxx::transaction_base& work, const MailServer& server);
// The server as the settings hold it, read in the caller's transaction.
MailSettings read_stored_mail_server(pqxx::transaction_base& work);
// Whether the checked server is the one stored: every field as the settings read it, and no new
// password (an empty one keeps the stored password).
bool is_stored_mail_server(const MailServer& server, const MailSettings& stored);

// The report as typed: report.set's three arguments.
struct ReportTyped {
    std::string mail;
    std::string when;
    std::string hour;
};

// The report as the settings keep it, and the done outcome that says when it goes out.
struct ReportPlan {
    std::string to;
    std::string when;
    std::string hour;
    ActionOutcome done;
};

ReportTyped typed_report(const Arguments& args);
// The report checked, or the refusal of the first thing wrong with it.
std::variant<ReportPlan, ActionOutcome> check_report(const ActionContext& c, const ReportTyped& typed);
// Writes the report in the caller's transaction.
void store_report(pqxx::transaction_base& work, const ReportPlan& plan);
// The report as the settings hold it, read in the caller's transaction.
ReportSettings read_stored_report(pqxx::transaction_base& work);
// Whether the checked report is the one stored, as the settings read it.
bool is_stored_report(const ReportPlan& plan, const ReportSettings& stored);

}  // namespace quolix
