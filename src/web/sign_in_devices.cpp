/*
 * Ties browsers to people through the table sign_in_devices and a cookie of tokens. On the way in,
 * device_tokens takes the tokens out of the cookie and find_devices looks up whose they are; on
 * the way out, note_device_used or keep_device writes the row and device_cookie builds the cookie.
 * Queries are given a token's fingerprint, not the token itself. Tokens stay in order, oldest
 * first, because both reading and writing the cookie drop the surplus from the front.
 */
#include "web/sign_in_devices.hpp"

#include <algorithm>

#include "core/text.hpp"
#include "credentials/tokens.hpp"

namespace quolix::web {
namespace {

constexpr const char* find_device_sql =
    "SELECT u.id, u.username FROM sign_in_devices d JOIN users u ON u.id = d.user_id\n"
    " WHERE d.fingerprint = $1 AND d.expires_at > now()";
// Only used_at moves: use saves a device from being forgotten as idle, but does not put off its
// expiry.
constexpr const char* note_used_sql = "UPDATE sign_in_devices SET used_at = now() WHERE fingerprint = $1";
// The person's row is locked first, so that two sign-ins of one person at once count the
// person's places one after the other.
constexpr const char* lock_device_owner_sql = "SELECT id FROM users WHERE id = $1 FOR UPDATE";
constexpr const char* forget_expired_sql = "DELETE FROM sign_in_devices WHERE user_id = $1 AND expires_at <= now()";
constexpr const char* count_devices_sql = "SELECT count(*) FROM sign_in_devices WHERE user_id = $1";
// The order by used_at picks those unused longest, and the fingerprint settles ties. $2 is joined
// to ' days' as text, so callers pass the number as a string.
constexpr const char* forget_idle_sql =
    "DELETE FROM sign_in_devices\n"
    " WHERE fingerprint IN (SELECT fingerprint FROM sign_in_devices\n"
    "                        WHERE user_id = $1 AND used_at < now() - ($2 || ' days')::interval\n"
    "                        ORDER BY used_at, fingerprint LIMIT $3)";
constexpr const char* keep_device_sql =
    "INSERT INTO sign_in_devices (fingerprint, user_id, expires_at)\n"
    "     VALUES ($1, $2, now() + ($3 || ' days')::interval)";

// The counting key of a device: apart from every network's (which are addresses), and from every
// other device's.
constexpr std::string_view device_key_prefix = "device ";
constexpr std::size_t device_key_characters = 16;
// Between the tokens of one cookie: a character a cookie's value may hold and a token does not.
constexpr char token_separator = '.';

// Exact length and lower-case hex only, so an accepted token can hold neither the separator nor a
// ';' and device_cookie can write it back unescaped.
bool is_token(std::string_view text) {
    return text.size() == token_length &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::vector<std::string> device_tokens(const Request& request) {
    std::vector<std::string> tokens;
    const std::optional<std::string> cookie = request.cookie(device_cookie_name);
    if (!cookie) return tokens;
    for (const std::string& part : split(*cookie, token_separator)) {
        if (is_token(part) && std::find(tokens.begin(), tokens.end(), part) == tokens.end()) tokens.push_back(part);
    }
    // The newest tokens stand last, so the front goes: of ten different tokens the first two are
    // dropped. The size test keeps the start of the range from falling before begin().
    if (tokens.size() > tokens_per_browser) tokens.erase(tokens.begin(), tokens.end() - tokens_per_browser);
    return tokens;
}

std::vector<SignInDevice> find_devices(pqxx::connection& connection, const std::vector<std::string>& tokens) {
    std::vector<SignInDevice> devices;
    pqxx::nontransaction work(connection);
    for (const std::string& token : tokens) {
        const std::string fingerprint = fingerprint_token(token);
        const pqxx::result rows = work.exec_params(find_device_sql, fingerprint);
        if (rows.empty()) continue;
        devices.push_back(
            SignInDevice{.token = token,
                         .counting_key = std::string(device_key_prefix) + fingerprint.substr(0, device_key_characters),
                         .user_id = rows[0]["id"].as<std::int64_t>(),
                         .username = rows[0]["username"].as<std::string>()});
    }
    return devices;
}

void note_device_used(pqxx::connection& connection, std::string_view token) {
    pqxx::nontransaction work(connection);
    work.exec_params(note_used_sql, fingerprint_token(token));
}

// All steps share one transaction. Expired devices go before the count so that they take up no
// place. Returning false skips the commit, which rolls back every deletion made here, the expired
// ones included.
bool keep_device(pqxx::connection& connection, std::int64_t user_id, std::string_view token) {
    pqxx::work work(connection);
    work.exec_params(lock_device_owner_sql, user_id);
    work.exec_params(forget_expired_sql, user_id);
    const auto kept = work.exec_params1(count_devices_sql, user_id)[0].as<std::int64_t>();
    if (kept >= devices_per_person) {
        // The one more is for the new device: with 20 kept, one must go; with 22, three. If fewer
        // are idle long enough, none is given up.
        const std::int64_t over = kept - devices_per_person + 1;
        const auto forgotten = work.exec_params(forget_idle_sql, user_id, std::to_string(device_idle_days), over)
                                   .affected_rows();
        if (static_cast<std::int64_t>(forgotten) < over) return false;
    }
    work.exec_params(keep_device_sql, fingerprint_token(token), user_id, std::to_string(device_days));
    work.commit();
    return true;
}

std::string device_cookie(const std::vector<std::string>& tokens, bool secure) {
    std::string cookie(device_cookie_name);
    cookie += '=';
    // With nine tokens this starts at index 1, leaving out the oldest; the separator is then
    // written only from the second token kept.
    const std::size_t first = tokens.size() > tokens_per_browser ? tokens.size() - tokens_per_browser : 0;
    for (std::size_t i = first; i < tokens.size(); ++i) {
        if (i > first) cookie += token_separator;
        cookie += tokens[i];
    }
    cookie += "; Path=/api/login; Max-Age=" + std::to_string(device_days * 24 * 60 * 60) + "; HttpOnly; SameSite=Strict";
    if (secure) cookie += "; Secure";
    return cookie;
}

}  // namespace quolix::web
