/*
 * Remembers which networks each person signed in from, in the table sign_in_networks and in a copy
 * in memory. keep_network writes the table; KnownNetworks::person_of answers from the copy,
 * rereading the table when the copy is too old, and note adds to the copy without waiting for a
 * reread. The copy, its age and the reading flag are shared between sign-ins and are touched only
 * under mutex_.
 */
#include "web/sign_in_networks.hpp"

#include <fmt/format.h>

#include "core/log.hpp"
#include "web/sign_in_devices.hpp"

namespace quolix::web {
namespace {

constexpr const char* use_network_sql = "UPDATE sign_in_networks SET used_at = now() WHERE user_id = $1 AND network = $2";
// Counts networks of whatever age, so one unused too long for known_networks_sql to read still
// takes a place until it is forgotten.
constexpr const char* count_networks_sql = "SELECT count(*) FROM sign_in_networks WHERE user_id = $1";
constexpr const char* forget_idle_network_sql =
    "DELETE FROM sign_in_networks\n"
    " WHERE (user_id, network) IN (SELECT user_id, network FROM sign_in_networks\n"
    "                               WHERE user_id = $1 AND used_at < now() - ($2 || ' days')::interval\n"
    "                               ORDER BY used_at, network LIMIT $3)";
constexpr const char* keep_network_sql = "INSERT INTO sign_in_networks (user_id, network) VALUES ($1, $2)";
constexpr const char* known_networks_sql =
    "SELECT u.username, u.id, n.network FROM sign_in_networks n JOIN users u ON u.id = n.user_id\n"
    " WHERE n.used_at > now() - ($1 || ' days')::interval";

}  // namespace

// A network already kept only has its used_at renewed and needs no room. The person's lock comes
// before that update, or two sign-ins at once could both find no row and both insert one. A false
// answer leaves without a commit, so nothing is changed.
bool keep_network(pqxx::connection& connection, std::int64_t user_id, std::string_view network_text) {
    const std::string network(network_text);
    pqxx::work work(connection);
    if (!lock_person_for_keeping(work, user_id)) return false;
    if (work.exec_params(use_network_sql, user_id, network).affected_rows() == 0) {
        const auto kept = work.exec_params1(count_networks_sql, user_id)[0].as<std::int64_t>();
        if (!room_for_one_more(work, user_id, kept, networks_per_person, forget_idle_network_sql, network_idle_days))
            return false;
        work.exec_params(keep_network_sql, user_id, network);
    }
    work.commit();
    return true;
}

// The mutex is released before the co_await, since the coroutine may resume on another thread and
// others must not be blocked by the query. Sign-ins that arrive during a reading do not wait for
// it: they are answered from the copy as it stands.
Task<std::optional<std::int64_t>> KnownNetworks::person_of(AppState& state, const std::string& username,
                                                           const std::string& network) {
    bool read_now = false;
    {
        const std::lock_guard lock(mutex_);
        // True for the first sign-in and once reread_ has passed, but for one caller at a time:
        // reading_ is set under the same lock.
        if (!reading_ && (!read_at_ || Clock::now() - *read_at_ >= reread_)) {
            reading_ = true;
            read_now = true;
        }
    }
    if (read_now) {
        auto read = co_await state.db->run([](pqxx::connection& connection) {
            std::map<std::string, Person> people;
            pqxx::nontransaction work(connection);
            for (const pqxx::row& row : work.exec_params(known_networks_sql, std::to_string(network_days))) {
                Person& person = people[row["username"].as<std::string>()];
                person.id = row["id"].as<std::int64_t>();
                person.networks.insert(row["network"].as<std::string>());
            }
            return people;
        });
        const std::lock_guard lock(mutex_);
        reading_ = false;
        // A reading that failed leaves what was remembered, and is tried again at the next sign-in.
        if (read) {
            people_ = std::move(*read);
            read_at_ = Clock::now();
            // The query may have run before these sign-ins reached the table, so replacing the
            // copy would lose them; they are added again under the same lock. After a failed
            // reading the list can simply be cleared, as note already put them in the old copy.
            for (const Noted& noted : noted_while_reading_) {
                Person& person = people_[noted.username];
                person.id = noted.id;
                person.networks.insert(noted.network);
            }
        } else {
            print_err(fmt::format("could not read the networks people signed in from: {}", read.error().text()));
        }
        noted_while_reading_.clear();
    }
    const std::lock_guard lock(mutex_);
    const auto found = people_.find(username);
    if (found == people_.end() || !found->second.networks.contains(network)) co_return std::nullopt;
    co_return found->second.id;
}

void KnownNetworks::note(const std::string& username, std::int64_t user_id, const std::string& network) {
    const std::lock_guard lock(mutex_);
    Person& person = people_[username];
    person.id = user_id;
    person.networks.insert(network);
    if (reading_) noted_while_reading_.push_back(Noted{.username = username, .id = user_id, .network = network});
}

}  // namespace quolix::web
