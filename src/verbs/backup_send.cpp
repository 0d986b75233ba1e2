// The parts of "backup" that reach the destination: "--check", and with "--send" the send, the
// tidying there, the standby's note and the mail to the report list when the archive did not get
// there.

#include <unistd.h>


#include <fmt/format.h>

#include "backup/destination_moves.hpp"
#include "backup/destination_names.hpp"
#include "backup/private_directory.hpp"
#include "backup/psql.hpp"
#include "backup/pull_note.hpp"
#include "core/env.hpp"
#include "core/files.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "install/unit_writing.hpp"
#include "mail/send_mail.hpp"
#include "snapshot/attention.hpp"
#include "snapshot/mail_report.hpp"
#include "verbs/backup_send.hpp"
#include "verbs/verbs.hpp"

namespace quolix {
namespace {

// A standby's note at the destination is two short lines.
constexpr std::size_t standby_note_limit = 64 * 1024;

constexpr std::string_view mail_subject = "quolix: the backup did not reach {there}";
constexpr std::string_view mail_body =
    "The backup was written on the phone system and did not reach {there}: {why}\n\nThe copy on the machine is still "
    "there. Until this works again, the phone system and its backups are on the same disk.";

void print_taken_away(const Result<std::vector<std::string>>& taken, std::string_view failed, std::string_view done,
                      const std::string& there) {
    if (!taken) {
        print_err(fmt::format(fmt::runtime(failed), there, taken.error().text()));
    } else if (!taken->empty()) {
        print_out(fmt::format(fmt::runtime(done), taken->size()));
    }
}

}  // namespace

Status check_backup_destination(const std::optional<BackupDestination>& destination) {
    if (!destination) return Error::sentence(missing_destination(verb_language()));
    print_out(say(verb_language(), "checking {there}", {{"there", describe_destination(*destination)}}));
    // Run by hand, outside the service's unit, the write below would pass where the unit keeps the
    // service out: the unit's own limits are judged first.
    if (const std::optional<UnitWriting> unit = read_installed_unit_writing()) {
        std::vector<std::string> folders = {backups_directory()};
        if (const auto* directory = std::get_if<BackupDirectory>(&*destination)) folders.push_back(directory->path);
        for (const std::string& folder : folders) {
            if (auto refused = unit_write_refusal(*unit, folder, verb_language())) return Error::sentence(*refused);
        }
    }
    if (auto* directory = std::get_if<BackupDirectory>(&*destination)) {
        const std::string local = backups_directory();
        if (same_disk(directory->path, local)) {
            return Error::sentence(say(verb_language(),
                                       "{path} is on the same disk as {local}: a copy there dies with the disk it is a "
                                       "copy of. If that is a mount, nothing is mounted on it.",
                                       {{"path", directory->path}, {"local", local}}));
        }
    }
    if (auto checked = check_destination(*destination); !checked) return checked;
    print_out(translate(verb_language(), "it takes a file, and the file is gone again. Nothing was written here."));
    return Ok{};
}

void mail_failed_send(const SettingsMap& settings, const std::string& there, const std::string& why) {
    const MailSettings mail = read_mail_settings(settings);
    auto list = settings.find("report_mail");
    const std::vector<std::string> recipients = split_addresses(list == settings.end() ? "" : list->second);
    if (recipients.empty() || mail.host.empty() || mail.from.empty()) return;
    const Language language = configured_language();
    const std::string subject = say(language, mail_subject, {{"there", there}});
    const std::string body = say(language, mail_body, {{"there", there}, {"why", why}});
    for (const std::string& to : recipients) {
        if (auto failed = send_mail_now(mail, OutgoingMail{.to = to, .subject = subject, .body = body})) {
            print_err(fmt::format("could not say so to {} by mail: {}", to, *failed));
        }
    }
}

void note_standby_seen(const BackupDestination& destination, const BackupSources& sources) {
    auto notes = list_standby_notes(destination);
    if (!notes || notes->empty()) return;
    auto directory = PrivateDirectory::make();
    if (!directory) return;
    const std::filesystem::path local = directory->path() / fmt::format("quolix-note-{}.txt", ::getpid());
    if (!fetch_archive(destination, notes->back(), local.string())) return;
    // A note is two short lines; whatever stands at its name at the destination is read no further.
    const Result<std::string> text = read_whole_file_here(local, standby_note_limit);
    if (!text) return;
    if (auto pulled = note_pulled_at(*text)) write_setting_by_psql(sources, {{"standby_seen_at", *pulled}});
}

Status send_backup(const std::string& archive, const std::optional<BackupDestination>& destination,
                   const BackupSources& sources) {
    if (!destination) {
        if (backup_to_unreadable()) {
            return Error::sentence(say(verb_language(), "{archive} was written and is going nowhere: {why}",
                                       {{"archive", archive}, {"why", translate(verb_language(), unreadable_destination)}}));
        }
        // A send asked for and not made is a failure: whoever runs it from a timer must hear of it.
        return Error::sentence(say(verb_language(),
                                   "{archive} was written and not sent: no destination is set. Set QUOLIX_BACKUP_TO in "
                                   "{file}, or QUOLIX_BACKUP_COMMAND for one of your own",
                                   {{"archive", archive}, {"file", env_file_named(verb_language())}}));
    }
    const std::string there = describe_destination(*destination);
    if (Status sent = send_archive(*destination, archive); !sent) {
        const std::string why = sent.error().text();
        const SettingsMap settings = read_settings_by_psql(sources);
        const SendingState before = read_sending_state(settings, *destination);
        write_setting_by_psql(sources, sending_notes(*destination, before, {.arrived_at = std::nullopt, .why = why}));
        // Mailed when sending there stops working, not again for every night it stays so.
        if (before.away_error.empty()) mail_failed_send(settings, there, why);
        return Error::sentence(say(verb_language(), "{archive} did not reach {there}: {why}. It stays here.",
                                   {{"archive", archive}, {"there", there}, {"why", without_closing_stop(why)}}));
    }
    print_out(say(verb_language(), "sent to {there}", {{"there", there}}));
    write_setting_by_psql(sources, sending_notes(*destination, {}, {.arrived_at = format_now(), .why = ""}));
    print_taken_away(keep_backups(*destination, backup_keep()), "could not tidy up at {}: {}",
                     "{} older ones taken away there", there);
    print_taken_away(sweep_working_files(*destination), "could not sweep working files at {}: {}",
                     "{} working files taken away there", there);
    note_standby_seen(*destination, sources);
    return Ok{};
}

}  // namespace quolix
