// "user add": creates a user or resets one, with a password typed at the console.

#include <algorithm>

#include <fmt/format.h>

#include "core/language.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "credentials/passwords.hpp"
#include "credentials/sign_out.hpp"
#include "verbs/password_line.hpp"
#include "verbs/verb_database.hpp"
#include "verbs/verbs.hpp"

namespace quolix {
namespace {

// A user of that name keeps being an administrator when the command line does not say so.
constexpr const char* upsert_user_sql =
    "INSERT INTO users (username, password_hash, is_admin) VALUES ($1, $2, $3) "
    "ON CONFLICT (username) DO UPDATE SET password_hash = EXCLUDED.password_hash, "
    "is_admin = users.is_admin OR EXCLUDED.is_admin "
    "RETURNING id, is_admin";

struct StoredUser {
    std::int64_t id = 0;
    bool is_admin = false;
};

std::size_t count_chars(std::string_view text) {
    // Every byte that does not continue a sequence begins a character (the text is UTF-8).
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

Task<Status> run_user_add(const Command& command) {
    Result<std::string> password = co_await run_blocking(read_password_line);
    if (!password) co_return password.error();
    if (count_chars(*password) < shortest_password) {
        co_return Error::sentence(say(verb_language(), "a password under twelve characters is not worth storing"));
    }

    auto db = co_await open_verb_database();
    if (!db) co_return db.error();

    Result<std::string> hash = co_await run_blocking([&password] { return hash_password(*password); });
    if (!hash) co_return hash.error();

    // One statement at a time: a reset whose later deletions fail keeps its new password, and
    // the error says so.
    auto user = co_await (*db)->run([&](pqxx::connection& connection) {
        pqxx::work work(connection);
        const pqxx::row row = work.exec_params1(upsert_user_sql, command.target, *hash, command.admin);
        work.commit();
        return StoredUser{row["id"].as<std::int64_t>(), row["is_admin"].as<bool>()};
    });
    if (!user) co_return user.error();
    Status signed_out = co_await sign_out_everywhere(**db, user->id);
    if (!signed_out) co_return signed_out;

    print_err(say(verb_language(),
                  user->is_admin ? "user {name} can now sign in and administer, is signed out wherever they were, and "
                                   "has to pair their phones again"
                                 : "user {name} can now sign in, is signed out wherever they were, and has to pair "
                                   "their phones again",
                  {{"name", command.target}}));
    co_return Ok{};
}

}  // namespace quolix
