#pragma once
// The installation's mail: the outgoing mail server and a test mail through it, the report mail
// and a report sent now, and a test of the watch's alerts.

#include "actions/decide.hpp"

namespace quolix {

// Adds mail.set, mail.test, report.set, report.send and watch.test.
void add_mail_and_report_actions(ActionTable& table);

}  // namespace quolix
