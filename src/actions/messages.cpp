/*
 * Carries out six actions on voicemail messages, call backs, contacts and the two
 * installation-wide switches, which the action table reaches by name. Each handler is a coroutine
 * that reads its arguments from the context, does its file or database work, and answers with a
 * done or a refused sentence. The two toggles share one order: read the stored value, choose the
 * wanted one, write it, then apply the routing unless that is left to the caller. A failed read or
 * write ends the handler before the routing is touched, while a failed apply leaves the new value
 * stored.
 */
#include "actions/messages.hpp"

#include <charconv>
#include <optional>
#include <string>

#include "actions/checks.hpp"
#include "actions/routing_now.hpp"
#include "actions/transaction.hpp"
#include "asterisk/voicemail_spool.hpp"
#include "core/phone_numbers.hpp"
#include "core/settings.hpp"

namespace quolix {
namespace {

constexpr const char* message_extension_exists_sql = "SELECT 1 FROM endpoints WHERE extension = $1";
// The done_at condition makes closing a one-time step: a second press matches no row, so the
// earlier time and outcome stay as they were.
constexpr const char* forget_callback_sql =
    "UPDATE callbacks SET done_at = now(), outcome = 'forgotten' WHERE id = $1 AND done_at IS NULL";
constexpr const char* remember_contact_sql =
    "INSERT INTO contacts (number, name) VALUES ($1, $2) ON CONFLICT (number) DO UPDATE SET name = EXCLUDED.name";
// A new entry only: a number somebody entered already keeps its name.
constexpr const char* add_new_contact_sql =
    "INSERT INTO contacts (number, name) VALUES ($1, $2) ON CONFLICT (number) DO NOTHING";
// FOR UPDATE holds the row until the transaction ends, so the name cannot change between being
// read and being compared.
constexpr const char* contact_name_sql = "SELECT name FROM contacts WHERE number = $1 FOR UPDATE";
constexpr const char* read_setting_sql = "SELECT value FROM settings WHERE key = $1";


// The stored value of a setting (none without a row), or the database's error.
Task<Result<std::optional<std::string>>> read_switch(DbClient& db, std::string_view key) {
    // The job owns a copy of the key, so it does not depend on how long the caller's view stays
    // valid.
    co_return co_await db.run([key = std::string(key)](pqxx::connection& connection) -> std::optional<std::string> {
        pqxx::nontransaction work(connection);
        auto rows = work.exec_params(read_setting_sql, key);
        if (rows.empty()) return std::nullopt;
        return rows[0][0].as<std::string>();
    });
}


Task<ActionOutcome> drop_message(ActionContext& c) {
    // As sent: a blank after the id names another message, which is not there.
    const auto message = c.args.untrimmed("message");
    // Two layers come back: an outer error when the removal itself failed, and an inner false when
    // there was no such message. Each gets its own refusal below, and the outer one has to be
    // tested before the inner value is read.
    auto removed = co_await run_blocking(
        [root = c.state.voicemail, message] { return asterisk::remove_message_files(root, message); });
    if (!removed) co_return c.refuse("Could not remove that message: {error}", {{"error", removed.error().text()}});
    if (!*removed) co_return c.refuse("There is no message {message} waiting.", {{"message", message}});
    co_return c.done("The message {message} is gone.", {{"message", message}});
}

Task<ActionOutcome> forward_message(ActionContext& c) {
    const auto message = c.args.text("message");
    const auto to = c.args.text("forward_to");
    if (to.empty()) co_return c.refuse("Pick whose mailbox it goes to, under Forward to.");

    // Asked before anything is copied, so an unknown extension is refused without touching the
    // spool. Only the presence of a row counts, not its content.
    auto exists = co_await c.state.db->run([to](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        return !work.exec_params(message_extension_exists_sql, to).empty();
    });
    if (!exists) co_return c.refuse("Could not forward that message: {error}", {{"error", exists.error().text()}});
    if (!*exists) co_return c.refuse("There is no extension {to}, so it has no mailbox to put it in.", {{"to", to}});

    // The message stays where it is; the copy goes into the target's INBOX.
    auto copied = co_await run_blocking(
        [root = c.state.voicemail, message, to] { return asterisk::copy_message(root, message, to); });
    if (!copied) co_return c.refuse("Could not forward that message: {error}", {{"error", copied.error().text()}});
    if (!*copied) co_return c.refuse("There is no message {message} waiting.", {{"message", message}});
    co_return c.done("A copy is in the mailbox of {to} now.", {{"to", to}});
}

Task<ActionOutcome> drop_callback(ActionContext& c) {
    // Text that is no id becomes 0 and is not refused here. "12 " with its trailing blank gives 0,
    // the update then matches no row, and the person gets the same refusal as for a call back that
    // is already closed.
    const auto id = read_callback_id(c.args.untrimmed("callback"));
    // A single statement that commits on its own; the number of rows it changed is the whole
    // answer, so no separate lookup is needed.
    auto closed = co_await run_lone_write(*c.state.db, [id](pqxx::nontransaction& work) {
        return static_cast<long long>(work.exec_params(forget_callback_sql, id).affected_rows());
    });
    if (!closed) {
        co_return lone_write_failed(closed.error(), [&](const std::string& error) {
            return c.refuse("Could not forget it: {error}", {{"error", error}});
        });
    }
    if (*closed != 1) co_return c.refuse("That call back was already done, or forgotten.");
    co_return c.done("Forgotten. Nobody will call them back.");
}

// Everybody may put a number that is new into the phone book; what an entry already says is shown
// on every phone when that number calls, so changing it is an administrator's. The entry's row is
// locked while it is judged, and a new one goes in only when no other press put it in first.
Task<ActionOutcome> add_contact(ActionContext& c) {
    // The normalized form is what gets stored and looked up below, so different spellings that
    // normalize alike share one entry. Input that normalizes to nothing is refused like a missing
    // number.
    const auto number = normalize_number(c.args.untrimmed("number"));
    const auto name = c.args.text("name");
    if (number.empty() || name.empty()) co_return c.refuse("A name and a number, or there is nothing to remember.");
    // The name is shown on every phone when the number calls.
    if (auto shown = check_shown_text(c.language(), "The name for the number", name); !shown) {
        co_return refused(shown.error());
    }
    const bool administrator = c.request.administrator;
    // Capturing by reference works because this coroutine is suspended until the transaction is
    // over, which keeps its locals alive.
    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            const auto done = [&] {
                return c.done("{number} is {name} from now on.", {{"number", number}, {"name", name}});
            };
            // An administrator's write replaces the name whatever was there, so it needs neither
            // the lock nor the comparison.
            if (administrator) {
                work.exec_params(remember_contact_sql, number, name);
                return done();
            }
            // One affected row means the number was new; zero means an entry exists and the
            // conflict left it alone.
            if (work.exec_params(add_new_contact_sql, number, name).affected_rows() == 1) return done();
            const pqxx::result known = work.exec_params(contact_name_sql, number);
            // Sending the name an entry already has changes nothing, so it counts as done: with
            // "Reception" stored, "Reception" succeeds and "Front desk" is refused.
            if (!known.empty() && known[0][0].as<std::string>() == name) return done();
            return c.refuse("{number} is in the phone book already; changing what it says is an administrator's to do.",
                            {{"number", number}});
        },
        [&](const std::string& error) {
            return c.refuse("Could not remember that number: {error}", {{"error", error}});
        });
}

Task<ActionOutcome> toggle_recording(ActionContext& c) {
    DbClient& db = *c.state.db;
    auto stored = co_await read_switch(db, record_calls_key);
    if (!stored) co_return c.refuse("Could not read the setting: {error}", {{"error", stored.error().text()}});
    // With no row stored the switch counts as off, so the first press stores "all" and the next
    // one "none".
    const auto wanted = is_on(*stored) ? switched_off : switched_on;

    if (auto written = co_await write_setting(db, record_calls_key, wanted); !written) {
        co_return c.refuse("Could not change recording: {error}", {{"error", written.error().text()}});
    }
    if (routing_left_to_caller(c)) {
        co_return c.done(wanted == switched_on
                             ? "Recording every call is stored; it reaches the phones when the routing is applied."
                             : "Recording no call is stored; it reaches the phones when the routing is applied.");
    }
    // A returned reason means the apply failed. The answer is still done, not refused, because the
    // new value has been written and stays.
    if (auto why = co_await apply_routing_now(c)) {
        co_return c.done(
            "The setting is stored but Asterisk did not take it: {error}. Nothing has changed for a caller yet.",
            {{"error", *why}});
    }
    co_return c.done(recording_now(wanted == switched_on));
}

Task<ActionOutcome> toggle_voicemail(ActionContext& c) {
    DbClient& db = *c.state.db;
    auto stored = co_await read_switch(db, voicemail_key);
    if (!stored) co_return c.refuse("Could not read the setting: {error}", {{"error", stored.error().text()}});
    // Reduced to one of the two constants, so a missing or unexpected stored value compares equal
    // to "none" below.
    const auto present = is_on(*stored) ? switched_on : switched_off;

    // No value flips the switch; a value sets it.
    const auto asked = c.args.text("voicemail");
    std::string_view wanted;
    if (asked.empty()) {
        wanted = present == switched_on ? switched_off : switched_on;
    } else if (asked == switched_on || asked == switched_off) {
        wanted = asked == switched_on ? switched_on : switched_off;
    } else {
        co_return c.refuse("Voicemail is switched for everybody: all or none.");
    }
    // Only an explicit value can get here, since a flip always differs from the present state.
    // Nothing is written and the routing is not applied: asking for "none" with no row stored
    // leaves the row missing.
    if (wanted == present) {
        if (wanted == switched_on) {
            co_return c.done("A caller who reaches nobody could already leave a message; nothing changed.");
        }
        co_return c.done("Nobody could leave a message before either; nothing changed.");
    }

    if (auto written = co_await write_setting(db, voicemail_key, wanted); !written) {
        co_return c.refuse("Could not change voicemail: {error}", {{"error", written.error().text()}});
    }
    if (routing_left_to_caller(c)) {
        co_return c.done(wanted == switched_on
                             ? "Voicemail for everybody is stored as on; it reaches the phones when the routing is "
                               "applied."
                             : "Voicemail for everybody is stored as off; it reaches the phones when the routing is "
                               "applied.");
    }
    if (auto why = co_await apply_routing_now(c)) {
        co_return c.done("Stored, but Asterisk did not take it: {error}", {{"error", *why}});
    }
    co_return c.done(voicemail_now(wanted == switched_on));
}

}  // namespace

bool is_on(const std::optional<std::string>& stored) { return stored && *stored == switched_on; }

// These sentences are literals, so the returned view stays valid for as long as the program runs.
std::string_view recording_now(bool on) {
    return on ? "Every call is recorded from now on, and the other side hears a tone before it starts."
              : "Nothing is recorded from now on. What was already recorded is still there until it expires.";
}

std::string_view voicemail_now(bool on) {
    return on ? "A caller who reaches nobody can leave a message now. Somebody has to empty it, or it becomes a place "
                "messages go to be ignored."
              : "Nobody can leave a message now; the phone rings out. What is already waiting stays until it is heard "
                "or expires.";
}

std::int64_t read_callback_id(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Checking the character after the sign rejects a lone sign and a doubled one: "+-5" leaves
    // "-5", which does not start with a digit. Without this, from_chars would accept that second
    // minus.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return 0;
    // Read with the sign in place, so that the most negative number is in range too.
    std::string signed_text = negative ? "-" + std::string(digits) : std::string(digits);
    std::int64_t id = 0;
    // from_chars stops at the first character it cannot use, so the end has to be compared too:
    // "12a" parses 12 but stops early and gives 0. A number too large for 64 bits sets the error
    // instead. "+7" arrives here as "7", because from_chars takes no plus sign.
    auto [end, error] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), id);
    if (error != std::errc() || end != signed_text.data() + signed_text.size()) return 0;
    return id;
}

// Each entry pairs a handler with the names of the arguments it reads, so a handler that starts
// reading another one needs its list extended here. The handlers are local to this source, which
// makes the table their only way in.
void add_message_actions(ActionTable& table) {
    table["message.drop"] = {drop_message, {"message"}};
    table["message.forward"] = {forward_message, {"message", "forward_to"}};
    table["callback.drop"] = {drop_callback, {"callback"}};
    table["contact.add"] = {add_contact, {"number", "name"}};
    table["recording.toggle"] = {toggle_recording, {}};
    table["voicemail.toggle"] = {toggle_voicemail, {"voicemail"}};
}

}  // namespace quolix
