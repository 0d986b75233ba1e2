#include "web/sign_in.hpp"

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/language.hpp"
#include "core/log.hpp"
#include "core/result.hpp"
#include "core/text.hpp"
#include "credentials/addresses.hpp"
#include "credentials/log_safe.hpp"
#include "credentials/passwords.hpp"
#include "credentials/sign_in_places.hpp"
#include "credentials/tokens.hpp"
#include "web/bodies.hpp"
#include "web/session_cookie.hpp"
#include "web/sign_in_devices.hpp"
#include "web/sign_in_networks.hpp"

namespace quolix::web {
namespace {

// The refusals within the window, and the attempts under way (recorded, not settled) that are
// younger than under_way_minutes.
constexpr const char* count_sql =
    "SELECT count(*) FILTER (WHERE username = $1 AND settled) AS by_account,\n"
    "       count(*) FILTER (WHERE username = $1 AND address = $2 AND settled) AS by_account_here,\n"
    "       count(*) FILTER (WHERE address = $2 AND settled) AS by_address,\n"
    "       count(*) FILTER (WHERE username = $1 AND address = $2 AND NOT settled\n"
    "                          AND refused_at > now() - ($4 || ' minutes')::interval) AS under_way_here,\n"
    "       count(*) FILTER (WHERE address = $2 AND NOT settled\n"
    "                          AND refused_at > now() - ($4 || ' minutes')::interval) AS under_way_by_address\n"
    "  FROM sign_in_refusals\n"
    " WHERE (username = $1 OR address = $2) AND refused_at > now() - ($3 || ' minutes')::interval";
constexpr const char* record_sql = "INSERT INTO sign_in_refusals (username, address) VALUES ($1, $2)";
constexpr const char* record_attempt_sql =
    "INSERT INTO sign_in_refusals (username, address, settled) VALUES ($1, $2, false) RETURNING id";
// A wrong password settles its attempt as a refusal; when a right sign-in of the name cleared the
// attempt meanwhile, the refusal is recorded anew.
constexpr const char* settle_sql =
    "WITH settled AS (UPDATE sign_in_refusals SET settled = true WHERE id = $1 RETURNING id)\n"
    "INSERT INTO sign_in_refusals (username, address) SELECT $2, $3 WHERE NOT EXISTS (SELECT 1 FROM settled)";
constexpr const char* unrecord_sql = "DELETE FROM sign_in_refusals WHERE id = $1";
// An attempt under way for longer than this is one whose server ended during its check; it holds
// nothing back any more.
constexpr int under_way_minutes = 5;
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
constexpr std::string_view unchecked_sentence = "Could not check the sign in just now. Try again in a moment.";
constexpr std::string_view busy_sentence = "Too many sign ins at once. Try again in a moment.";
constexpr std::string_view name_busy_sentence =
    "Too many sign ins under this name at once, from elsewhere too. Sign in on a browser you signed in on before, or "
    "from a network you signed in from before (your office), or try again in a moment.";
// The wait a sign-in turned away for a flood is asked to keep: enough for the checks ahead of
// it to end.
constexpr int busy_retry_seconds = 1;

// An office's sign-ins at once in everybody's places are never held back by their own attempts
// under way.
static_assert(check_places_most < lock_threshold);

// One of everybody's places on the way to a check for an attempt of `holders`, if there is one
// now; else none, and `refused` says why.
std::optional<FairShares::Room> take_check_place(FairShares& places, const std::vector<ShareHolder>& holders,
                                                 std::optional<ShareRefusal>& refused) {
    auto taken = places.take(1, holders);
    if (auto* room = std::get_if<FairShares::Room>(&taken)) return std::move(*room);
    refused = std::get<ShareRefusal>(taken);
    return std::nullopt;
}

// One of everybody's places after waiting in line for one, looking again every place_look, for
// at most place_wait; none when the line has no room for the attempt, or the wait ends.
Task<std::optional<FairShares::Room>> wait_for_check_place(SignInPlaces& places, const std::vector<ShareHolder>& holders,
                                                           const SignInTimes& times,
                                                           std::optional<ShareRefusal>& refused) {
    auto in_line = places.line.take(1, holders);
    if (!std::holds_alternative<FairShares::Room>(in_line)) co_return std::nullopt;
    boost::asio::steady_timer look(co_await boost::asio::this_coro::executor);
    const auto until = std::chrono::steady_clock::now() + times.place_wait;
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        look.expires_after(std::min<std::chrono::steady_clock::duration>(times.place_look, until - now));
        co_await look.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
        if (std::optional<FairShares::Room> room = take_check_place(places.checks, holders, refused)) co_return room;
    }
    co_return std::nullopt;
}

// One attempt as counted before its password is looked at.
struct Counted {
    // The name's refusals from every network; they slow the name down and lock nothing.
    std::int64_t by_name = 0;
    // The name's refusals from this attempt's network.
    std::int64_t by_name_here = 0;
    std::int64_t by_address = 0;
    // The attempts under way (recorded, their checks not ended) of the name from this network, and
    // of the network. They lock nothing, but hold back an attempt that would make more checks under
    // way than refusals are left before the lock.
    std::int64_t under_way_here = 0;
    std::int64_t under_way_by_address = 0;
    // The record of the attempt as a refusal, when it is recorded already; a right password clears
    // it again, and a sign-in that could not be checked takes it back.
    std::optional<std::int64_t> record;

    bool locked() const { return is_locked(by_name_here, by_address); }
    bool held_back() const { return is_locked(by_name_here + under_way_here, by_address + under_way_by_address); }
    std::int64_t reached() const { return std::max({by_name, by_name_here, by_address}); }
};

struct Account {
    std::int64_t id = 0;
    std::string password_hash;
};

// What a refusal does to the records: nothing (a locked attempt), settles the attempt's record, or
// records the refusal (when the attempt could not be recorded before its check).
enum class Recording { none, settle, to_do };

// The place an attempt holds on the way to its password check: one of everybody's, or one of
// the person's own (their known device's, or their known network's).
struct CheckPlace {
    std::optional<FairShares::Room> shared;
    std::optional<SharedPlaces::Place> own;

    explicit operator bool() const { return shared || own; }
    void reset() {
        shared.reset();
        own.reset();
    }
};

// Counts the refusals and the attempts under way of the name and of the address's key; when the
// attempt is neither locked, nor refused by the HTTPS rule, nor held back, records it as under way
// in the same transaction. A held-back attempt looks again every settle_look until the checks
// under way leave room, for at most settle_wait; none when it is still held back then. A database
// that does not answer counts nothing.
Task<std::optional<Counted>> count_attempt(AppState& state, const SignInTimes& times, std::string name,
                                           std::string key, bool https_refused) {
    boost::asio::steady_timer look(co_await boost::asio::this_coro::executor);
    const auto until = std::chrono::steady_clock::now() + times.settle_wait;
    for (;;) {
        auto counted = co_await state.db->run([&](pqxx::connection& connection) {
            pqxx::work work(connection);
            work.exec_params(lock_sql, lock_space, sign_in_lock);
            const pqxx::row row = work.exec_params1(count_sql, name, key, std::to_string(refusal_window_minutes),
                                                    std::to_string(under_way_minutes));
            Counted found{.by_name = row["by_account"].as<std::int64_t>(),
                          .by_name_here = row["by_account_here"].as<std::int64_t>(),
                          .by_address = row["by_address"].as<std::int64_t>(),
                          .under_way_here = row["under_way_here"].as<std::int64_t>(),
                          .under_way_by_address = row["under_way_by_address"].as<std::int64_t>()};
            if (!found.locked() && !https_refused && !found.held_back()) {
                found.record = work.exec_params1(record_attempt_sql, name, key)[0].as<std::int64_t>();
            }
            work.commit();
            return found;
        });
        if (!counted) co_return Counted{};
        if (counted->locked() || https_refused || !counted->held_back()) co_return *counted;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) co_return std::nullopt;
        look.expires_after(std::min<std::chrono::steady_clock::duration>(times.settle_look, until - now));
        co_await look.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    }
}

// The person of the name, none for an unknown name, or the error of a lookup that failed.
Task<Result<std::optional<Account>>> find_person(AppState& state, std::string username) {
    co_return co_await state.db->run([&](pqxx::connection& connection) -> std::optional<Account> {
        pqxx::nontransaction work(connection);
        const pqxx::result rows = work.exec_params(find_person_sql, username);
        if (rows.empty()) return std::nullopt;
        const pqxx::field hash = rows[0]["password_hash"];
        return Account{rows[0]["id"].as<std::int64_t>(), hash.is_null() ? std::string() : hash.as<std::string>()};
    });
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
                              std::int64_t count_reached, Recording recording, std::int64_t record_id = 0) {
    print_err(refusal_line(refusal_name, address));
    if (recording != Recording::none) {
        // Failures here change nothing of the answer.
        auto recorded = co_await state.db->run([&](pqxx::connection& connection) {
            pqxx::nontransaction work(connection);
            if (recording == Recording::to_do) work.exec_params(record_sql, refusal_name, key);
            if (recording == Recording::settle) work.exec_params(settle_sql, record_id, refusal_name, key);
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

Handler sign_in(std::shared_ptr<AppState> state, SignInTimes times, PasswordCheck check,
                std::shared_ptr<SignInPlaces> places) {
    if (!check) {
        check = [](std::string phc, std::string password) {
            return verify_password_limited(std::move(phc), std::move(password));
        };
    }
    if (!places) places = std::make_shared<SignInPlaces>();
    auto networks = std::make_shared<KnownNetworks>();
    return [state, times, check, places, networks](Request& request) -> Task<Response> {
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
        const std::string address = client_of(*state, request);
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

        // A place on the way to a password check, held until the check has ended. A few clients
        // or names together never hold all the places, and a known device waits only for its own
        // person's sign-ins. A network the person signed in from has places of the person's own
        // when everybody's have none for it. Else the sign-in waits its turn in a line as fairly
        // shared; none left there is a flood, answered at once rather than lined up in front of
        // everybody after it.
        CheckPlace place;
        std::optional<ShareRefusal> refused;
        if (device) {
            place.own = places->devices.try_take({person_holder(device->user_id)});
        } else {
            const std::vector<ShareHolder> holders{client_holder(key), name_holder(refusal_name)};
            place.shared = take_check_place(places->checks, holders, refused);
            if (!place) {
                if (std::optional<std::int64_t> person = co_await networks->person_of(*state, username, key))
                    place.own = places->networks.try_take({person_holder(*person)});
            }
            if (!place) place.shared = co_await wait_for_check_place(*places, holders, times, refused);
        }
        if (!place) {
            const bool the_names = refused && refused->shortage == ShareShortage::share && refused->over.kind == check_name;
            co_return Response::text(503, std::string(translate(language, the_names ? name_busy_sentence : busy_sentence)))
                .with_header("retry-after", std::to_string(busy_retry_seconds));
        }

        const std::optional<Counted> counted_now = co_await count_attempt(*state, times, refusal_name, key, https_refused);
        if (!counted_now) {
            co_return Response::text(503, std::string(translate(language, busy_sentence)))
                .with_header("retry-after", std::to_string(busy_retry_seconds));
        }
        const Counted& counted = *counted_now;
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

        const Recording recording = counted.record ? Recording::settle : Recording::to_do;
        // A lookup that failed tells nothing of the password: the attempt is taken back rather than
        // counted as a refusal, and the person is asked to come back. Counted, a busy database
        // would lock an office signing in at once with its right passwords.
        Result<std::optional<Account>> looked_up = co_await find_person(*state, username);
        if (!looked_up) {
            print_err(fmt::format("could not look up the sign in for {} from {}: {}", make_log_safe(refusal_name),
                                  address, looked_up.error().text()));
            if (counted.record) {
                auto taken_back = co_await state->db->run([&, id = *counted.record](pqxx::connection& connection) {
                    pqxx::nontransaction work(connection);
                    work.exec_params(unrecord_sql, id);
                });
                (void)taken_back;
            }
            co_return Response::text(503, std::string(translate(language, unchecked_sentence)))
                .with_header("retry-after", std::to_string(busy_retry_seconds));
        }
        const std::optional<Account> account = std::move(*looked_up);
        // An unknown name costs the same Argon2 work as a known one, so that the time does not
        // tell names apart.
        std::string phc;
        if (account) {
            phc = account->password_hash;
        } else {
            phc = co_await run_blocking([] { return dummy_hash(); });
        }
        const bool matched = co_await check(std::move(phc), std::move(password));
        if (!account || !matched) {
            place.reset();
            co_return co_await refuse_sign_in(*state, times, std::string(translate(language, wrong_sentence)),
                                              refusal_name, address, key, counted.reached(), recording,
                                              counted.record.value_or(0));
        }

        // The name's refusals go, this attempt's record among them; the network's others stay. The
        // place is held until the record is gone, so that the attempts under way from one client
        // stay within the places it holds.
        auto cleared = co_await state->db->run([&](pqxx::connection& connection) {
            pqxx::nontransaction work(connection);
            work.exec_params(clear_sql, refusal_name);
        });
        (void)cleared;
        place.reset();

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
        // The network is the person's from now on, whichever browser they signed in on.
        const std::string network = mask_address(address);
        auto kept_network = co_await state->db->run(
            [&](pqxx::connection& connection) { return keep_network(connection, account->id, network); });
        if (kept_network && *kept_network) networks->note(username, account->id, network);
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
