/*
 * Carries out the actions that concern the installation as a whole: sending a backup away, setting
 * how long records are kept, hiding or showing the first steps, naming the SIP host, turning https
 * on or off, and applying the routing. Each handler checks its arguments, does its work and
 * answers with one outcome. Most of them keep their result in the database, while the SIP name and
 * https also touch state the running service holds in AppState. There the stored value and the
 * running one can differ until a restart, and the answers say so.
 */
#include "actions/installation.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "actions/transaction.hpp"
#include "backup/destination_moves.hpp"
#include "core/https_settings.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "snapshot/backup_facts.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

// The days the subject was kept before ($2 the days wanted), read in the statement that writes them.
constexpr const char* change_retention_sql =
    "UPDATE retention n SET days = $2 FROM retention o WHERE n.subject = o.subject AND n.subject = $1 RETURNING o.days";
// Both rows go in one statement, so no address is left without its state or the other way round,
// even outside an explicit transaction.
constexpr const char* clear_https_sql = "DELETE FROM settings WHERE key IN ($1, $2)";

// The largest value a std::int32_t holds. Parsing against it is what makes the cast in
// set_retention lossless.
constexpr unsigned long long most_days = 2147483647;

// The quiet-phones check compares the last hours with the same hours a week before, so it needs
// a week and a day of calls.
constexpr std::string_view quiet_hours = "3";
constexpr unsigned long long quiet_check_days = 8;

// The archive to send: the newest entry of the directory that has an archive's name. A working
// file of an archive still being written sorts after its archive's name and is no backup yet.
std::optional<fs::path> newest_archive(const fs::path& directory) {
    // With an error code the directory iterator does not throw, so a directory that is absent or
    // cannot be read gives no archive instead of an exception.
    std::error_code error;
    fs::directory_iterator entries(directory, error);
    if (error) return std::nullopt;
    std::optional<std::string> newest;
    for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
        if (error) break;
        std::string name = to_text_lossy(entries->path().filename().string());
        // Newest means the greatest name in text order, not the latest file time, so this depends
        // on archive names that sort by age.
        if (is_archive_name(name) && (!newest || name > *newest)) newest = std::move(name);
    }
    if (!newest) return std::nullopt;
    return directory / *newest;
}

// Sends the archive on the blocking pool; nothing, or the reason it did not get there.
Task<std::optional<std::string>> send_away(BackupDestination destination, fs::path archive) {
    // An exception becomes a reason like any failed sending, so send_backup_away can go on to
    // write its note in either case. The parameters are taken by value and moved into the closure,
    // which then owns what the pool thread uses.
    try {
        Status sent = co_await run_blocking(
            [destination = std::move(destination), archive = std::move(archive)] {
                return send_archive(destination, archive.string());
            });
        if (!sent) co_return sent.error().text();
        co_return std::nullopt;
    } catch (const std::exception& e) {
        co_return std::string(e.what());
    }
}

Task<ActionOutcome> send_backup_away(ActionContext& c) {
    auto destination = co_await run_blocking([] { return read_backup_destination(); });
    if (!destination) {
        co_return c.refuse("There is nowhere to send a backup. The destination is set on the machine, in its "
                           "environment file.");
    }
    auto archive = co_await run_blocking([] { return newest_archive(backups_directory()); });
    if (!archive) co_return c.refuse("There is no backup here yet to send. One is written every night.");

    // The name, the description and a copy of the destination are taken now, because the sending
    // below moves both originals away and the note and the answer still need them.
    const std::string name = archive->filename().string();
    const std::string there = describe_destination(*destination);
    const BackupDestination sent_to = *destination;
    DbClient& db = *c.state.db;
    // What happened is noted even when the answer is a refusal; a note that cannot be written
    // changes neither.
    const std::optional<std::string> why = co_await send_away(std::move(*destination), std::move(*archive));
    // The two fields exclude each other: a success has a time and an empty reason, a failure has a
    // reason and no time.
    SendingNote note{.arrived_at = why ? std::nullopt : std::optional<std::string>(format_now()), .why = why.value_or("")};
    (void)co_await db.run([&sent_to, &note](pqxx::connection& connection) {
        pqxx::work work(connection);
        // The earlier sending state is read and the new notes are written in the same transaction,
        // with the destination deciding which state is read.
        std::map<std::string, std::string> settings;
        for (const Setting& setting : read_settings(work, SettingFamily::all)) settings[setting.key] = setting.value;
        for (const auto& [key, value] : sending_notes(sent_to, read_sending_state(settings, sent_to), note)) {
            write_setting(work, key, value);
        }
        // Without the commit the transaction is rolled back when it goes out of scope and the
        // notes are lost.
        work.commit();
    });
    if (why) {
        co_return c.refuse("{name} did not reach {there}: {why}", {{"name", name}, {"there", there}, {"why", *why}});
    }
    co_return c.done("{name} reached {there}.", {{"name", name}, {"there", there}});
}

// Zero days is valid and means forever. The result of the update has three cases: an error, no row
// for an unknown subject, or the days kept before.
Task<ActionOutcome> set_retention(ActionContext& c) {
    const std::string subject = c.args.text("retention_subject");
    unsigned long long days = 0;
    if (!parse_unsigned(c.args.text("retention_days"), most_days, days)) {
        co_return c.refuse("Days is a whole number, and zero means forever.");
    }
    // The days kept before, or none where nothing here is called that.
    auto before = co_await run_lone_write(*c.state.db, [&](pqxx::nontransaction& work) {
        const pqxx::result rows = work.exec_params(change_retention_sql, subject, static_cast<std::int32_t>(days));
        return rows.empty() ? std::optional<long long>() : std::optional<long long>(rows[0][0].as<long long>());
    });
    if (!before) {
        co_return lone_write_failed(before.error(), [&](const std::string& error) {
            return c.refuse("Could not change {subject}: {error}", {{"subject", subject}, {"error", error}});
        });
    }
    if (!before->has_value()) co_return c.refuse("Nothing here is called {subject}.", {{"subject", subject}});
    // The update has run by now even for an equal value; the old days it returned serve to tell
    // the user that nothing changed.
    if (**before == static_cast<long long>(days)) co_return c.settings_unchanged();
    if (days == 0) {
        co_return c.done("{subject} is kept forever now. That is a decision, and it is yours.", {{"subject", subject}});
    }
    std::string sentence = c.say("{subject} is removed after {days} days.", {{"subject", subject}, {"days", std::to_string(days)}});
    // Seven days of calls bring the warning and eight do not. Zero has been answered above, so
    // keeping calls forever never gets here.
    if (subject == "calls" && days < quiet_check_days) {
        sentence += " ";
        sentence += c.say("The check that notices the phones have gone quiet compares the last {hours} hours against the "
                          "same hours a week ago, so with fewer than {short} days of calls kept it can no longer fire.",
                          {{"hours", std::string(quiet_hours)}, {"short", std::to_string(quiet_check_days)}});
    }
    co_return ActionOutcome::done(std::move(sentence));
}

// Holds the shared part of hiding and showing. The result is an error or whether the stored value
// changed, so pressing the same button twice is answered as unchanged.
Task<ActionOutcome> store_first_steps(ActionContext& c, bool hidden) {
    auto changed = co_await change_setting(*c.state.db, "first_steps_hidden", hidden ? "yes" : "no", "no");
    if (!changed) co_return c.refuse("Could not store that: {error}", {{"error", changed.error().text()}});
    if (!*changed) co_return c.settings_unchanged();
    if (hidden) co_return c.done("The first steps are off the overview. The bottom of the overview brings them back.");
    co_return c.done("The first steps are back at the top of the overview.");
}

Task<ActionOutcome> hide_first_steps(ActionContext& c) { return store_first_steps(c, true); }
Task<ActionOutcome> bring_back_first_steps(ActionContext& c) { return store_first_steps(c, false); }

Task<ActionOutcome> name_installation(ActionContext& c) {
    // Only ASCII makes a host name, so lower-casing ASCII is all the lower-casing that matters.
    const std::string name = to_lower_ascii(c.args.text("sip_domain"));
    if (!is_host_name(name)) {
        co_return c.refuse("That is no host name: a name is made of letters, digits, dots and hyphens and nothing "
                           "else, like pbx.example.com. Type one into the Name box.");
    }
    AppState& state = c.state;
    const std::string done = c.say(
        "Phones register against {name} from now on. One set up before keeps the name it was given until it is set "
        "up again.",
        {{"name", name}});
    co_return co_await in_transaction(
        *state.db, {},
        [&](pqxx::work& work) {
            // Compared before the write, since afterwards the two would be equal. The write runs
            // for an equal name too, so the name in memory is set while the row is held in that
            // case as well. The name is in lower case by now, so "PBX.example.com" matches a
            // stored "pbx.example.com".
            const bool same = read_setting(work, "sip_domain") == name;
            write_setting(work, "sip_domain", name);
            // Replaced while the row is held, so two renamings at once leave the service on the
            // name that was stored last.
            state.sip_domain.set(name);
            return same ? c.settings_unchanged() : ActionOutcome::done(done);
        },
        [&](const std::string& error) { return c.refuse("Could not store the name: {error}", {{"error", error}}); });
}

// The order of the checks matters: the environment's setting rules out everything else, then a
// request to clear is served, and only then is the typed address judged.
Task<ActionOutcome> secure_installation(ActionContext& c) {
    AppState& state = c.state;
    const std::string name = to_lower_ascii(c.args.text("https_domain"));
    if (state.https_from_env) {
        co_return c.refuse("Https is set up on the machine, in the environment file, and that wins over an address "
                           "typed here.");
    }
    // Clearing comes before the checks on the name, so it works with an empty or malformed
    // address. It removes the stored settings and leaves https_status and the running service
    // alone.
    if (c.args.yes("clear")) {
        auto cleared = co_await state.db->run([](pqxx::connection& connection) {
            pqxx::nontransaction work(connection);
            work.exec_params(clear_https_sql, "https_domain", "https_state");
        });
        if (!cleared) co_return c.refuse("Could not store that: {error}", {{"error", cleared.error().text()}});
        co_return c.done("No address any more: https is not started on the next start. What runs now runs on until "
                         "the service restarts.");
    }
    if (name.empty()) {
        co_return c.refuse("Which address? Type a host name into the Address box, or press Stop https to take it off.");
    }
    if (!is_host_name(name)) {
        co_return c.refuse("That is no host name: an address is made of letters, digits, dots and hyphens and nothing "
                           "else, like pbx.example.com. Type one into the Address box.");
    }

    // The stored address is the one for the next start and the serving one is what https runs with
    // now. They differ after a clear or a change of address, until the service restarts.
    const std::string stored = (co_await read_setting(*state.db, "https_domain")).value_or("");
    const std::string serving = state.https_status.copy();
    // Both have to match. If https serves pbx.example.com and the address was cleared, typing
    // pbx.example.com again must pass this test so that it is stored once more.
    if (serving == name && stored == name) {
        co_return c.refuse("Https is already on for {name}. The state below says how far the certificate is.",
                           {{"name", name}});
    }
    // Https is started here only when it serves no name yet. Otherwise the new address is just
    // stored and the running one stays.
    const bool start = serving.empty();
    if (start) {
        // Starting comes before storing, so an address that https could not be started with is not
        // written for the next start.
        if (Status started = co_await state.https_starter->start_https(name, c.language()); !started) {
            co_return ActionOutcome::refuse(started.error().text());
        }
    }
    if (auto written = co_await write_setting(*state.db, "https_domain", name); !written) {
        co_return c.refuse("Could not store the address: {error}", {{"error", written.error().text()}});
    }
    // The advice to sign in again belongs to the change from plain http, so it is given only when
    // this request started https.
    if (start) {
        co_return ActionOutcome::done(
            c.say("Https is on. A certificate for {name} is being ordered from Let's Encrypt; the state below says how "
                  "far it is, and https://{name} opens once it is in place.",
                  {{"name", name}}) +
            " " +
            c.say("Open https://{name} once it is there and sign in again: from now on a session is handed out only "
                  "over an encrypted connection, so signing in over plain http no longer holds.",
                  {{"name", name}}));
    }
    co_return c.done("{name} is the address from the next start on. Until the service restarts, https stays on for "
                     "{serving}.",
                     {{"name", name}, {"serving", serving}});
}

// The applier returns a reason when it fails and nothing when it succeeds, so a value here means
// the refusal.
Task<ActionOutcome> apply_routing_by_hand(ActionContext& c) {
    // The reason is the applier's own English text, put in as it is.
    if (auto why = co_await c.state.applier->apply_routing(c.state)) {
        co_return c.refuse("The routing was not applied: {why}", {{"why", *why}});
    }
    co_return c.done("The routing is live.");
}

}  // namespace

// The two first_steps actions take no arguments because their handlers fix the direction. For
// installation.secure, "clear" takes precedence over whatever "https_domain" holds.
void add_installation_actions(ActionTable& table) {
    table["backup.send"] = {send_backup_away, {}};
    table["retention.set"] = {set_retention, {"retention_subject", "retention_days"}};
    table["first_steps.hide"] = {hide_first_steps, {}};
    table["first_steps.show"] = {bring_back_first_steps, {}};
    table["installation.name"] = {name_installation, {"sip_domain"}};
    table["installation.secure"] = {secure_installation, {"https_domain", "clear"}};
    table["routing.apply"] = {apply_routing_by_hand, {}};
}

}  // namespace quolix
