#pragma once
// What "backup" does at the destination: the check, the send with its tidying and the mail when
// the archive did not get there. Blocking.

#include <optional>
#include <string>

#include "core/env.hpp"
#include "core/result.hpp"
#include "snapshot/backup_facts.hpp"
#include "snapshot/mail_report.hpp"

namespace quolix {

// "--check": says what is checked, refuses a directory on the local archives' disk, and proves
// that the destination takes a file.
Status check_backup_destination(const std::optional<BackupDestination>& destination);

// "--send" after the archive was written: sends it, notes the outcome in the settings, keeps the
// newest there, sweeps old working files and reads the standby's note; when it did not get
// there, mails the report list once per streak of failures and gives the error.
Status send_backup(const std::string& archive, const std::optional<BackupDestination>& destination,
                   const BackupSources& sources);

// Mails the report list that the backup did not reach `there`, in the installation's language.
void mail_failed_send(const SettingsMap& settings, const std::string& there, const std::string& why);

// Reads the newest standby note at the destination into standby_seen_at; silent when there is none.
void note_standby_seen(const BackupDestination& destination, const BackupSources& sources);

}  // namespace quolix
