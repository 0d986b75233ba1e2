#include "web/sign_in_devices.hpp"

#include <algorithm>

#include "credentials/tokens.hpp"

namespace quolix::web {
namespace {

constexpr const char* find_device_sql =
    "SELECT u.username FROM sign_in_devices d JOIN users u ON u.id = d.user_id\n"
    " WHERE d.fingerprint = $1 AND d.expires_at > now()";
constexpr const char* keep_device_sql =
    "INSERT INTO sign_in_devices (fingerprint, user_id, expires_at)\n"
    "     VALUES ($1, $2, now() + ($3 || ' days')::interval)";
constexpr const char* forget_devices_sql =
    "DELETE FROM sign_in_devices\n"
    " WHERE user_id = $1\n"
    "   AND (expires_at <= now()\n"
    "        OR fingerprint NOT IN (SELECT fingerprint FROM sign_in_devices\n"
    "                                WHERE user_id = $1 AND expires_at > now()\n"
    "                                ORDER BY created_at DESC, fingerprint LIMIT $2))";

// The counting key of a device: apart from every network's (which are addresses), and from every
// other device's.
constexpr std::string_view device_key_prefix = "device ";
constexpr std::size_t device_key_characters = 16;

bool is_token(std::string_view text) {
    return text.size() == token_length &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::optional<std::string> device_token(const Request& request) {
    std::optional<std::string> token = request.cookie(device_cookie_name);
    if (!token || !is_token(*token)) return std::nullopt;
    return token;
}

std::optional<SignInDevice> find_device(pqxx::connection& connection, std::string_view token) {
    const std::string fingerprint = fingerprint_token(token);
    pqxx::nontransaction work(connection);
    const pqxx::result rows = work.exec_params(find_device_sql, fingerprint);
    if (rows.empty()) return std::nullopt;
    return SignInDevice{.counting_key = std::string(device_key_prefix) + fingerprint.substr(0, device_key_characters),
                        .username = rows[0]["username"].as<std::string>()};
}

void keep_device(pqxx::connection& connection, std::int64_t user_id, std::string_view token) {
    pqxx::work work(connection);
    work.exec_params(keep_device_sql, fingerprint_token(token), user_id, std::to_string(device_days));
    work.exec_params(forget_devices_sql, user_id, devices_per_person);
    work.commit();
}

std::string device_cookie(std::string_view token, bool secure) {
    std::string cookie(device_cookie_name);
    cookie += '=';
    cookie += token;
    cookie += "; Path=/api/login; Max-Age=" + std::to_string(device_days * 24 * 60 * 60) + "; HttpOnly; SameSite=Strict";
    if (secure) cookie += "; Secure";
    return cookie;
}

}  // namespace quolix::web
