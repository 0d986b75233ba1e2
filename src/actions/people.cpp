#include "actions/people.hpp"

#include <algorithm>
#include <optional>

#include "actions/checks.hpp"
#include "actions/named_over_stored.hpp"
#include "actions/removal.hpp"
#include "actions/transaction.hpp"
#include "actions/whole_change.hpp"
#include "core/text.hpp"
#include "credentials/pairing.hpp"
#include "credentials/passwords.hpp"
#include "credentials/tokens.hpp"

namespace quolix {
namespace {

// The user as its update's arguments, so that what a change leaves out stays as stored.
constexpr const char* stored_user_sql =
    "SELECT CASE WHEN is_admin THEN 'yes' ELSE 'no' END AS user_admin,\n"
    "COALESCE((SELECT min(extension) FROM endpoints WHERE user_id = users.id), '') AS user_extension\n"
    "FROM users WHERE username = $1";

constexpr const char* insert_user_sql =
    "INSERT INTO users (username, password_hash, is_admin) VALUES ($1, $2, $3)\n"
    "ON CONFLICT (username) DO NOTHING RETURNING id";

// An extension is given only while nobody holds it, so that two actions at the same moment
// cannot move it from one person to another unseen.
constexpr const char* link_extension_sql = "UPDATE endpoints SET user_id = $2 WHERE extension = $1 AND user_id IS NULL";
constexpr const char* unlink_extensions_sql = "UPDATE endpoints SET user_id = NULL WHERE user_id = $1";

constexpr const char* set_admin_sql = "UPDATE users SET is_admin = $2 WHERE username = $1 RETURNING id";
// What a change of a person sets, their right and the extensions that are theirs, to tell whether
// it changed anything.
constexpr const char* person_image_sql =
    "SELECT row(u.is_admin, (SELECT string_agg(e.extension, ',' ORDER BY e.extension) FROM endpoints e\n"
    "WHERE e.user_id = u.id))::text FROM users u WHERE u.username = $1";
constexpr const char* set_password_sql = "UPDATE users SET password_hash = $2 WHERE username = $1";
constexpr const char* end_pairings_sql =
    "DELETE FROM app_tokens WHERE user_id = (SELECT id FROM users WHERE username = $1)";
constexpr const char* end_sessions_sql =
    "DELETE FROM sessions WHERE user_id = (SELECT id FROM users WHERE username = $1)";
constexpr const char* note_own_password_sql =
    "INSERT INTO settings (key, value) VALUES ('first_steps_password_changed', 'yes') ON CONFLICT (key) DO NOTHING";

constexpr const char* open_savepoint_sql = "SAVEPOINT step";
constexpr const char* release_savepoint_sql = "RELEASE SAVEPOINT step";
constexpr const char* roll_back_savepoint_sql = "ROLLBACK TO SAVEPOINT step; RELEASE SAVEPOINT step";

constexpr const char* unpair_sql = "DELETE FROM app_tokens WHERE fingerprint = $1";

// The label of a phone paired through the screens.
constexpr const char* paired_label = "paired from the screen";

constexpr std::string_view setup_route = "/api/setup/";

constexpr const char* only_administrator =
    "{key} is the only administrator. Make somebody else one first, or nobody could change anything.";
constexpr const char* held_by_somebody =
    "{extension} is {holder}'s phone. One extension is one person, so take it off them first.";

// Runs `statement(work)` inside a savepoint of `work`: true when it ran and says it did what it
// should; otherwise its changes are rolled back and it is false. A statement error does not end
// the surrounding transaction; a lost connection does. (The savepoint is written out rather than
// taken from pqxx::subtransaction, which does not open its savepoint for exec_params.)
template <class Statement>
bool in_savepoint(pqxx::work& work, Statement statement) {
    work.exec(open_savepoint_sql);
    try {
        if (statement(work)) {
            work.exec(release_savepoint_sql);
            return true;
        }
    } catch (const pqxx::sql_error&) {
    }
    work.exec(roll_back_savepoint_sql);
    return false;
}

// A new password, and its hash; none when the hash could not be made.
struct NewPassword {
    std::string password;
    std::string hash;
};

Task<std::optional<NewPassword>> make_password() {
    NewPassword made{generate_token(), {}};
    auto hashed = co_await run_blocking([password = made.password] { return hash_password(password); });
    if (!hashed) co_return std::nullopt;
    made.hash = std::move(*hashed);
    co_return made;
}

// Refuses an extension that does not exist, or that somebody holds other than `may_hold` (the
// person being changed, who keeps the extension they have).
std::optional<ActionOutcome> refuse_extension(const ActionContext& c, Reader& reader, const std::string& extension,
                                              std::optional<std::string_view> may_hold) {
    if (auto exists = check_extension_exists(reader, c.language(), extension); !exists) return refused(exists.error());
    if (extension.empty()) return std::nullopt;
    // A failed lookup counts as nobody holding it.
    auto holder = extension_holder(reader, extension);
    if (holder && (!may_hold || *holder != *may_hold)) {
        return c.refuse(held_by_somebody, {{"extension", extension}, {"holder", *holder}});
    }
    return std::nullopt;
}

Task<ActionOutcome> add_user(ActionContext& c) {
    const auto username = c.args.text("username");
    const bool admin = c.args.yes("user_admin");
    const auto extension = c.args.text("user_extension");
    if (!is_username(username)) co_return c.refuse("A username is letters, digits, dots, dashes and underscores.");

    auto made = co_await make_password();
    if (!made) co_return c.refuse("Could not make a password.");

    // The person is stored even when the extension cannot be given to them; the answer says so.
    co_return co_await in_transaction(
        *c.state.db, {},
        [&](pqxx::work& work) {
            if (auto refusal = refuse_extension(c, work, extension, std::nullopt)) return std::move(*refusal);
            auto id = work.exec_params(insert_user_sql, username, made->hash, admin);
            if (id.empty()) {
                return c.refuse("There is already somebody called {username}.", {{"username", username}});
            }
            const auto user_id = id[0][0].as<std::int64_t>();
            bool linked = extension.empty() || in_savepoint(work, [&](pqxx::work& step) {
                              return step.exec_params(link_extension_sql, extension, user_id).affected_rows() == 1;
                          });
            if (!linked) {
                return c.done(
                    "{username} can sign in now, but {extension} could not be given to them: give it on their page. "
                    "Their password is {password} — this is the only time it is shown.",
                    {{"username", username}, {"extension", extension}, {"password", made->password}});
            }
            return c.done(
                "{username} can sign in now. Their password is {password} — this is the only time it is shown.",
                {{"username", username}, {"password", made->password}});
        },
        [&](const std::string& error) {
            return c.refuse("Could not add {username}: {error}", {{"username", username}, {"error", error}});
        });
}

Task<ActionOutcome> update_user(ActionContext& c) {
    const auto key = c.args.text("key");
    const bool admin = c.args.yes("user_admin");
    const auto extension = c.args.text("user_extension");

    // Under the administrators' guard: two people each taking the right from another cannot both
    // pass the count.
    co_return co_await in_transaction(
        *c.state.db, {Guard::administrators},
        [&](pqxx::work& work) {
            if (!admin) {
                auto only = is_only_administrator(work, key);
                if (!only) return refused(only.error());
                if (*only) return c.refuse(only_administrator, {{"key", key}});
            }
            if (auto refusal = refuse_extension(c, work, extension, key)) return std::move(*refusal);
            const std::string before = read_image(work, person_image_sql, key);

            // The flag is changed even when the extension cannot be set; taking the old
            // extensions and giving the new one happen together or not at all, so a person never
            // loses one unseen.
            auto id = work.exec_params(set_admin_sql, key, admin);
            if (id.empty()) return c.refuse("There is nobody called {key}.", {{"key", key}});
            const auto user_id = id[0][0].as<std::int64_t>();
            bool linked = in_savepoint(work, [&](pqxx::work& step) {
                step.exec_params(unlink_extensions_sql, user_id);
                return extension.empty() ||
                       step.exec_params(link_extension_sql, extension, user_id).affected_rows() == 1;
            });
            if (!linked) {
                return c.done("{key} is changed, but the extension could not be set: check which phone is theirs.",
                              {{"key", key}});
            }
            if (read_image(work, person_image_sql, key) == before) return c.nothing_changed(key);
            return c.done("{key} is changed.", {{"key", key}});
        },
        [&](const std::string& error) {
            return c.refuse("Could not change {key}: {error}", {{"key", key}, {"error", error}});
        });
}

// What giving a person a new password did.
struct NewPasswordStored {
    bool found = false;
    bool everything_ended = false;
};

Task<ActionOutcome> renew_password(ActionContext& c) {
    const auto key = c.args.text("key");
    auto made = co_await make_password();
    if (!made) co_return c.refuse("Could not make a password.");
    // Only a signed-in person giving themselves a new password counts for the first steps.
    const bool own = !c.request.actor.empty() && key == c.request.actor;

    auto stored = co_await c.state.db->run([key, hash = made->hash, own](pqxx::connection& connection) {
        pqxx::work work(connection);
        if (work.exec_params(set_password_sql, key, hash).affected_rows() != 1) return NewPasswordStored{};
        auto delete_all = [&key](const char* sql) {
            return [&key, sql](pqxx::work& step) {
                step.exec_params(sql, key);
                return true;
            };
        };
        bool pairings_ended = in_savepoint(work, delete_all(end_pairings_sql));
        bool sessions_ended = in_savepoint(work, delete_all(end_sessions_sql));
        if (own) {
            in_savepoint(work, [](pqxx::work& step) {
                step.exec(note_own_password_sql);
                return true;
            });
        }
        work.commit();
        return NewPasswordStored{.found = true, .everything_ended = pairings_ended && sessions_ended};
    });
    if (!stored)
        co_return c.refuse("Could not change {key}: {error}", {{"key", key}, {"error", stored.error().text()}});
    if (!stored->found) co_return c.refuse("There is nobody called {key}.", {{"key", key}});
    if (!stored->everything_ended) {
        co_return c.done(
            "{key} has a new password: {password} — this is the only time it is shown. Their old sessions and paired "
            "phones could not all be ended: a pairing that survived still works and has to be unpaired by hand.",
            {{"key", key}, {"password", made->password}});
    }
    co_return c.done(
        "{key} has a new password: {password} — this is the only time it is shown. Wherever they were signed in, they "
        "are signed out, and every phone paired with them has to be paired again.",
        {{"key", key}, {"password", made->password}});
}

Task<ActionOutcome> pair(ActionContext& c) {
    const auto key = c.args.text("key");
    auto paired = co_await pair_phone(*c.state.db, key, paired_label);
    if (!paired) co_return c.refuse("Could not pair a phone: {error}", {{"error", paired.error().text()}});
    if (!paired->has_value()) co_return c.refuse("There is nobody called {key}.", {{"key", key}});
    const auto& phone = **paired;

    auto document = phone_setup_document(key, c.state.public_url, phone.token);
    const auto setup_id = generate_token();
    c.state.setups.put(setup_id, std::move(document));
    co_return ActionOutcome::done(
        c.say("A phone can pair with {key} now. The setup is below, once.", {{"key", key}}),
        nlohmann::json{{"paired_token", phone.token}, {"paired_setup", setup_address(c.state.public_url, setup_id)}});
}

Task<ActionOutcome> unpair(ActionContext& c) {
    const auto phone = c.args.text("phone");
    if (!c.args.yes("confirm")) {
        co_return c.refuse(
            "Unpair this phone? It stops working at once, and pairing again is the only way back. Tap it once more to "
            "confirm.");
    }
    auto deleted = co_await run_lone_write(*c.state.db, [phone](pqxx::nontransaction& work) {
        return static_cast<long long>(work.exec_params(unpair_sql, phone).affected_rows());
    });
    if (!deleted) {
        co_return lone_write_failed(deleted.error(), [&](const std::string& error) {
            return c.refuse("Could not unpair that phone: {error}", {{"error", error}});
        });
    }
    if (*deleted != 1) co_return c.refuse("That phone was not paired any more.");
    co_return c.done("That phone is unpaired.");
}

}  // namespace

bool is_username(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

std::string setup_address(std::string_view public_url, std::string_view setup_id) {
    std::string address(trim_trailing(public_url, '/'));
    address += setup_route;
    address += setup_id;
    return address;
}

std::string phone_setup_document(std::string_view username, std::string_view public_url, std::string_view token) {
    // nlohmann::json keeps object keys in byte order, which is the order the phone app expects.
    nlohmann::json document{
        {"name", username},
        {"ruvato", 1},
        {"workspace", {{"accountId", ""}, {"baseUrl", public_url}, {"name", "quolix"}, {"token", token}}},
    };
    return document.dump();
}

void add_people_actions(ActionTable& table) {
    table["user.add"] = {add_user, {"username", "user_admin", "user_extension"}};
    table["user.update"] = {named_over_stored(stored_user_sql, "There is nobody called {key}.", update_user), {"key", "user_admin", "user_extension"}};
    table["user.password"] = {renew_password, {"key"}};
    table["phone.pair"] = {pair, {"key"}};
    table["phone.unpair"] = {unpair, {"phone", "confirm"}};
}

}  // namespace quolix
