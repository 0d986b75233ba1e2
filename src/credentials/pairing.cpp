#include "credentials/pairing.hpp"

#include "credentials/tokens.hpp"

namespace quolix {
namespace {

constexpr const char* find_user_sql = "SELECT id FROM users WHERE username = $1";
constexpr const char* insert_token_sql = "INSERT INTO app_tokens (fingerprint, user_id, label) VALUES ($1, $2, $3)";

}  // namespace

Task<Result<std::optional<PairedPhone>>> pair_phone(DbClient& db, std::string username, std::string label) {
    co_return co_await db.run([username = std::move(username), label = std::move(label)](
                                  pqxx::connection& connection) -> std::optional<PairedPhone> {
        pqxx::work work(connection);
        pqxx::result user = work.exec_params(find_user_sql, username);
        if (user.empty()) return std::nullopt;
        PairedPhone phone;
        phone.token = generate_token();
        phone.fingerprint = fingerprint_token(phone.token);
        work.exec_params(insert_token_sql, phone.fingerprint, user[0]["id"].as<std::int64_t>(), label);
        work.commit();
        return phone;
    });
}

}  // namespace quolix
