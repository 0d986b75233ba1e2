#include "web/sign_in.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/language.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "credentials/addresses.hpp"
#include "credentials/log_safe.hpp"
#include "credentials/passwords.hpp"
#include "credentials/sign_in_places.hpp"
#include "credentials/tokens.hpp"
#include "web/bodies.hpp"
#include "web/session_cookie.hpp"
#include "web/sign_in_devices.hpp"

namespace quolix::web {
namespace {

constexpr const char* count_sql =
    "SELECT (SELECT count(*) FROM sign_in_refusals\n"
    "                      WHERE username = $1\n"
    "                        AND refused_at > now() - ($3 || ' minutes')::interval) AS by_account,\n"
    "                    (SELECT count(*) FROM sign_in_refusals\n"
    "                      WHERE username = $1 AND address = $2\n"
    "                        AND refused_at > now() - ($3 || ' minutes')::interval) AS by_account_here,\n"
    "                    (SELECT count(*) FROM sign_in_refusals\n"
    "                      WHERE address = $2\n"
    "                        AND refused_at > now() - ($3 || ' minutes')::interval) AS by_address";
constexpr const char* record_sql = "INSERT INTO sign_in_refusals (username, address) VALUES ($1, $2)";
constexpr const char* prune_sql =
    "DELETE FROM sign_in_refusals\n"
    "                 WHERE refused_at < now() - ($1 || ' minutes')::interval";
constexpr const char* find_person_sql = "SELECT id, password_hash FROM users WHERE username = $1";
constexpr const char* clear_sql = "DELETE FROM sign_in_refusals WHERE username = $1";
constexpr const char* start_session_sql =
    "INSERT INTO sessions (fingerprint, user_id, expires_at)\n"
    "             VALUES ($1, $2, now() + ($3 || ' days')::interval)";
// The person's row is locked first, so that two sign-ins of one person at once trim the person's
// sessions one after the other, and so that the password checked is still the person's when the
// session starts: a new password given meanwhile ends every session, and this one must not be left.
constexpr const char* lock_person_sql = "SELECT password_hash FROM users WHERE id = $1 FOR UPDATE";
constexpr const char* trim_sessions_sql =
    "DELETE FROM sessions\n"
    " WHERE user_id = $1 AND fingerprint <> $2\n"
    "   AND fingerprint NOT IN (SELECT fingerprint FROM sessions\n"
    "                            WHERE user_id = $1 AND fingerprint <> $2\n"
    "                            ORDER BY created_at DESC, fingerprint LIMIT $3)";

// Counting the refusals and recording the attempt happen under one transaction-scoped advisory
// lock, so that attempts fired at once cannot all pass the count before any of them is recorded.
// The two-number key space of advisory locks is apart from the one-number space of migrations.
constexpr const char* lock_sql = "SELECT pg_advisory_xact_lock($1, $2)";
constexpr int lock_space = 0x71756F6C;  // "quol"
constexpr int sign_in_lock = 1;

constexpr std::string_view wrong_sentence = "That username and password did not work.";
constexpr std::string_view locked_sentence = "Too many refused sign ins. Locked for the next {minutes} minutes.";
constexpr std::string_view https_sentence =
    "Https is on here, so sign in over https. A session handed out over plain http is one the browser throws away, "
    "which looks like a password that stopped working.";
constexpr std::string_view no_session_sentence = "Could not start a session.";
constexpr std::string_view busy_sentence = "Too many sign ins at once. Try again in a moment.";
// The wait a sign-in turned away for a flood is asked to keep: enough for the checks ahead of
// it to end.
constexpr int busy_retry_seconds = 1;

// One attempt as counted before its password is looked at.
struct Counted {
    // The name's refusals from every network; they slow the name down and lock nothing.
    std::int64_t by_name = 0;
    // The name's refusals from this attempt's network.
    std::int64_t by_name_here = 0;
    std::int64_t by_address = 0;
    // True when the attempt is already recorded as a refusal; a right password clears it again.
    bool recorded = false;

    bool locked() const { return is_locked(by_name_here, by_address); }
    std::int64_t reached() const { return std::max({by_name, by_name_here, by_address}); }
};

struct Account {
    std::int64_t id = 0;
    std::string password_hash;
};

enum class Recording { none, done, to_do };

// Counts the refusals of the name and of the address's key; when the attempt is neither locked
// nor refused by the HTTPS rule, records it as a refusal in the same transaction. A database that
// does not answer counts nothing.
Task<Counted> count_attempt(AppState& state, std::string name, std::string key, bool https_refused) {
    auto counted = co_await state.db->run([&](pqxx::connection& connection) {
        pqxx::work work(connection);
        work.exec_params(lock_sql, lock_space, sign_in_lock);
        const pqxx::row row = work.exec_params1(count_sql, name, key, std::to_string(refusal_window_minutes));
        Counted found{.by_name = row["by_account"].as<std::int64_t>(),
                      .by_name_here = row["by_account_here"].as<std::int64_t>(),
                      .by_address = row["by_address"].as<std::int64_t>()};
        if (!found.locked() && !https_refused) {
            work.exec_params(record_sql, name, key);
            found.recorded = true;
        }
        work.commit();
        return found;
    });
    co_return counted ? *counted : Counted{};
}

Task<std::optional<Account>> find_person(AppState& state, std::string username) {
    auto found = co_await state.db->run([&](pqxx::connection& connection) -> std::optional<Account> {
        pqxx::nontransaction work(connection);
        const pqxx::result rows = work.exec_params(find_person_sql, username);
        if (rows.empty()) return std::nullopt;
        const pqxx::field hash = rows[0]["password_hash"];
        return Account{rows[0]["id"].as<std::int64_t>(), hash.is_null() ? std::string() : hash.as<std::string>()};
    });
    // A lookup that failed is an unknown name.
    if (!found) co_return std::nullopt;
    co_return *found;
}

// Starts a session of the person under the fingerprint, and forgets the person's oldest sessions
// beyond sessions_per_person; false, starting nothing, when the person is gone or their password
// is no longer the one checked. Blocking.
bool start_session(pqxx::connection& connection, const Account& person, const std::string& fingerprint) {
    pqxx::work work(connection);
    const pqxx::result rows = work.exec_params(lock_person_sql, person.id);
    if (rows.empty() || rows[0][0].is_null() || rows[0][0].as<std::string>() != person.password_hash) return false;
    work.exec_params(start_session_sql, fingerprint, person.id, std::to_string(session_days));
    work.exec_params(trim_sessions_sql, person.id, fingerprint, sessions_per_person - 1);
    work.commit();
    return true;
}

// Logs the refusal, records it when asked, waits the refusal delay and gives the 401.
Task<Response> refuse_sign_in(AppState& state, const SignInTimes& times, std::string sentence,
                              std::string refusal_name, std::string address, std::string key,
                              std::int64_t count_reached, Recording recording) {
    print_err(refusal_line(refusal_name, address));
    if (recording != Recording::none) {
        // Failures here change nothing of the answer.
        auto recorded = co_await state.db->run([&](pqxx::connection& connection) {
            pqxx::nontransaction work(connection);
            if (recording == Recording::to_do) work.exec_params(record_sql, refusal_name, key);
            work.exec_params(prune_sql, std::to_string(refusal_window_minutes));
        });
        (void)recorded;
    }
    boost::asio::steady_timer delay(co_await boost::asio::this_coro::executor,
                                    refusal_delay(count_reached + 1, times));
    co_await delay.async_wait(boost::asio::use_awaitable);
    co_return Response::text(401, std::move(sentence));
}

// A text field of the body; a missing one is the empty text.
std::string text_field(const nlohmann::json& body, const char* name) {
    const auto found = body.find(name);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Why the body is no sign-in, or none: a field beside the name and the password (a misspelt one
// would otherwise be passed over), or either of them given as something other than a JSON text.
std::optional<std::string> sign_in_complaint(const nlohmann::json& body) {
    constexpr std::size_t longest_field_quoted = 100;
    for (const auto& [field, value] : body.items()) {
        if (field != "username" && field != "password") {
            return fmt::format("a sign-in holds username and password, not {}",
                               first_characters(field, longest_field_quoted));
        }
        if (!value.is_string()) return fmt::format("{} is a text", field);
    }
    return std::nullopt;
}

// True when the connection comes from this machine itself. The Host header is the client's to
// write, so only the socket's own peer address tells.
bool from_this_machine(const std::string& peer_address) {
    boost::system::error_code error;
    boost::asio::ip::address peer = boost::asio::ip::make_address(peer_address, error);
    if (error) return false;
    if (peer.is_v6() && peer.to_v6().is_v4_mapped()) {
        peer = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, peer.to_v6());
    }
    return peer.is_loopback();
}

// True when plain HTTP may not sign in here: HTTPS is on, and the request neither came over it
// nor comes from this machine to a name of this machine (where a browser keeps a secure cookie
// that came over plain HTTP).
bool breaks_https_rule(const AppState& state, const Request& request) {
    if (request.over_tls() || state.cookie_secure == true || state.https_status.copy().empty()) return false;
    if (!from_this_machine(request.peer_address())) return true;
    std::string host = request.header("host").value_or("");
    if (!is_visible_ascii(host)) host.clear();
    const std::string name = host_name(host);
    return name != "localhost" && name != "127.0.0.1" && name != "[::1]";
}

// A name or password with a NUL in it would be cut there on its way to the database.
bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::string host_name(std::string_view host) {
    if (const std::size_t bracket = host.find(']'); bracket != std::string_view::npos) {
        return std::string(host.substr(0, bracket + 1));
    }
    return std::string(host.substr(0, host.find(':')));
}

bool is_locked(std::int64_t by_name_here, std::int64_t by_address) {
    return std::max(by_name_here, by_address) >= lock_threshold;
}

std::chrono::milliseconds refusal_delay(std::int64_t count, const SignInTimes& times) {
    // Bounded first, so that no count can overflow the multiplication.
    constexpr std::int64_t most_steps = 1'000'000;
    return std::min(times.refusal_most, times.refusal_step * std::clamp<std::int64_t>(count, 0, most_steps));
}

std::string refusal_line(std::string_view name, std::string_view address) {
    return fmt::format("refused   sign in for {} from {}", make_log_safe(name), address);
}

Handler sign_in(std::shared_ptr<AppState> state, SignInTimes times, PasswordCheck check) {
    if (!check) {
        check = [](std::string phc, std::string password) {
            return verify_password_limited(std::move(phc), std::move(password));
        };
    }
    return [state, times, check](Request& request) -> Task<Response> {
        auto body = json_body(request);
        if (!body) co_return body.rejection().response();
        if (!body->is_object()) co_return Response::text(400, "expected a JSON object with username and password");
        if (auto complaint = sign_in_complaint(*body)) co_return Response::text(400, std::move(*complaint));

        const Language language = request_language(request);
        std::string username = text_field(*body, "username");
        std::string password = text_field(*body, "password");
        if (holds_nul(username) || holds_nul(password)) {
            co_return Response::text(400, "a username or password holds no NUL character");
        }
        const std::string address =
            client_address(request.peer_address(), request.header("x-forwarded-for"),
                           state->believes_forwarded(request.peer_address()));
        const std::string refusal_name(first_characters(username, refusal_name_characters));
        const bool https_refused = breaks_https_rule(*state, request);

        // A known device of the person named is counted by itself, not by its network, and has
        // places of the person's own. A device of another person, or one that is not known, counts
        // as none; the browser's devices of other people stay known to it.
        std::vector<SignInDevice> browser_devices;
        if (std::vector<std::string> tokens = device_tokens(request); !tokens.empty()) {
            auto found = co_await state->db->run(
                [&](pqxx::connection& connection) { return find_devices(connection, tokens); });
            if (found) browser_devices = std::move(*found);
        }
        std::optional<SignInDevice> device;
        for (const SignInDevice& known : browser_devices) {
            if (known.username == username) device = known;
        }
        const std::string key = device ? device->counting_key : mask_address(address);

        // A place on the way to a password check, held until the check has ended; none left is
        // a flood, answered at once rather than lined up in front of everybody after it. Neither
        // one client nor one name holds all the places, and a known device waits only for its
        // own person's sign-ins.
        std::optional<SharedPlaces::Place> place =
            device ? device_check_places().try_take({person_holder(device->user_id)})
                   : check_places().try_take({client_holder(key), name_holder(refusal_name)});
        if (!place) {
            co_return Response::text(503, std::string(translate(language, busy_sentence)))
                .with_header("retry-after", std::to_string(busy_retry_seconds));
        }

        const Counted counted = co_await count_attempt(*state, refusal_name, key, https_refused);
        if (counted.locked()) {
            place.reset();
            const std::string_view where = device ? "device" : "network";
            print_err(fmt::format("{}: locked, {} for the name from this {} and {} for the {}",
                                  refusal_line(refusal_name, address), counted.by_name_here, where, counted.by_address,
                                  where));
            co_return co_await refuse_sign_in(*state, times, say(language, locked_sentence, {{"minutes", "15"}}),
                                              refusal_name, address, key, counted.reached(), Recording::none);
        }
        if (https_refused) co_return Response::text(403, std::string(translate(language, https_sentence)));

        const Recording recording = counted.recorded ? Recording::done : Recording::to_do;
        const std::optional<Account> account = co_await find_person(*state, username);
        // An unknown name costs the same Argon2 work as a known one, so that the time does not
        // tell names apart.
        std::string phc;
        if (account) {
            phc = account->password_hash;
        } else {
            phc = co_await run_blocking([] { return dummy_hash(); });
        }
        const bool matched = co_await check(std::move(phc), std::move(password));
        place.reset();
        if (!account || !matched) {
            co_return co_await refuse_sign_in(*state, times, std::string(translate(language, wrong_sentence)),
                                              refusal_name, address, key, counted.reached(), recording);
        }

        // The name's refusals go, this attempt's record among them; the network's others stay.
        auto cleared = co_await state->db->run([&](pqxx::connection& connection) {
            pqxx::nontransaction work(connection);
            work.exec_params(clear_sql, refusal_name);
        });
        (void)cleared;

        const std::string token = generate_token();
        auto started = co_await state->db->run([&, fingerprint = fingerprint_token(token)](pqxx::connection& connection) {
            return start_session(connection, *account, fingerprint);
        });
        if (!started) co_return Response::text(500, std::string(translate(language, no_session_sentence)));
        // The password was changed while it was checked: the one given no longer works.
        if (!*started) co_return Response::text(401, std::string(translate(language, wrong_sentence)));

        const bool secure = session_cookie_is_secure(*state, request);
        Response signed_in = Response::json(200, nlohmann::json{{"signed_in", true}})
                                 .with_header("set-cookie", session_cookie(token, secure));
        // A known device notes its use, which keeps its place; a browser that is no known device
        // of the person becomes one, beside the people it is known for already. When that cannot
        // be kept, the sign-in stands without it.
        if (device) {
            auto used = co_await state->db->run(
                [&](pqxx::connection& connection) { note_device_used(connection, device->token); });
            (void)used;
        } else {
            const std::string device_token = generate_token();
            auto kept = co_await state->db->run(
                [&](pqxx::connection& connection) { return keep_device(connection, account->id, device_token); });
            if (kept && *kept) {
                std::vector<std::string> tokens;
                for (const SignInDevice& known : browser_devices) tokens.push_back(known.token);
                tokens.push_back(device_token);
                signed_in.headers.add("set-cookie", device_cookie(tokens, secure));
            }
        }
        co_return signed_in;
    };
}

}  // namespace quolix::web
