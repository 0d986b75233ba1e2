// How the sign-in places are shared out while somebody floods the sign-in: the administrator on
// their known browser, on a new laptop in the office they signed in from before and on one
// elsewhere, and a colleague at their own desk sign in again and again beside each flood, and the
// bench prints how many of their tries were turned away (503) and their median time, beside the
// same sign-ins with nobody else signing in (the floor). Then forty people of one office sign in
// at once from its one address, and it prints how many needed a second try (the floor: none).
// The sign-in is answered by its handler in this process with the service's real password checks
// and times; the clients' addresses are set on each request. Makes a database of its own in the
// cluster named by QUOLIX_TEST_DB (or the first argument) and drops it.
//
//   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" build/bench/sign_in_shares_bench

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "bench_database.hpp"
#include "bench_timing.hpp"
#include "core/app_state.hpp"
#include "credentials/passwords.hpp"
#include "credentials/sign_in_places.hpp"
#include "web/sign_in.hpp"

namespace {

using namespace quolix;
namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int server_threads = 4;
constexpr int tries = 24;
constexpr int one_persons_threads = 12;
constexpr int many_addresses = 150;
constexpr const char* password = "correct horse battery";

struct Attempt {
    std::string username;
    std::string password;
    std::string peer;
    std::string cookie;
    // A flood's attempt moves on to a new address after this many tries; 0: it keeps its own.
    int moves_after = 0;
};

// The address of a flood's attempt after `tries` tries: a new one every `moves_after`.
std::string moved_peer(const Attempt& attempt, int tries, int index) {
    if (attempt.moves_after == 0) return attempt.peer;
    const int k = tries / attempt.moves_after * many_addresses + index;
    return fmt::format("10.{}.{}.{}", k / 62'500 % 250, k / 250 % 250, k % 250 + 1);
}

web::Request login_request(const Attempt& attempt) {
    web::HeaderList headers;
    headers.add("content-type", "application/json");
    if (!attempt.cookie.empty()) headers.add("cookie", attempt.cookie);
    auto request = web::Request::make("POST", "/api/login", std::move(headers));
    if (!request) throw std::runtime_error("no request");
    request->set_peer(attempt.peer, 40000);
    request->set_body(nlohmann::json{{"username", attempt.username}, {"password", attempt.password}}.dump());
    return std::move(request).value();
}

// The device cookie an answer sets, as the browser sends it back.
std::string device_cookie_of(const web::Response& response) {
    for (const auto& [name, value] : response.headers) {
        if (value.starts_with("quolix_device=")) return value.substr(0, value.find(';'));
    }
    return "";
}

struct Tried {
    int turned_away = 0;
    int refused = 0;
    double median_ms = 0;
};

class Bench {
public:
    explicit Bench(const std::string& conninfo) : context_(server_threads) {
        auto db = DbClient::connect(conninfo);
        if (!db) throw std::runtime_error(db.error().text());
        state_ = std::make_shared<AppState>();
        state_->db = std::move(*db);
        handler_ = web::sign_in(state_, {}, {}, places_);
        for (int i = 0; i < server_threads; ++i) threads_.emplace_back([this] { context_.run(); });
    }
    ~Bench() {
        work_.reset();
        context_.stop();
        for (auto& thread : threads_) thread.join();
    }

    web::Response answer(const Attempt& attempt) {
        return asio::co_spawn(
                   context_,
                   [this, attempt]() -> Task<web::Response> {
                       web::Request request = login_request(attempt);
                       co_return co_await handler_(request);
                   },
                   asio::use_future)
            .get();
    }

    // `who` tried one after another, timed.
    Tried try_again_and_again(const Attempt& who) {
        Tried tried;
        std::vector<double> times;
        for (int i = 0; i < tries; ++i) {
            const auto start = Clock::now();
            const web::Response got = answer(who);
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            if (got.status == 503) ++tried.turned_away;
            if (got.status == 401) ++tried.refused;
        }
        tried.median_ms = bench::median_of(std::move(times));
        return tried;
    }

    // Runs the flood's attempts in loops, each as soon as the one before it is answered (a 503 after
    // a millisecond), while `beside` runs; gives the most places the flood held at once.
    std::size_t while_flooding(const std::vector<Attempt>& flood, const std::function<void()>& beside) {
        std::atomic<bool> stop{false};
        std::atomic<int> running{0};
        for (std::size_t index = 0; index < flood.size(); ++index) {
            ++running;
            asio::co_spawn(
                context_,
                [this, attempt = flood[index], index, &stop, &running]() -> Task<> {
                    asio::steady_timer pause(co_await asio::this_coro::executor);
                    for (int tries = 0; !stop; ++tries) {
                        Attempt moved = attempt;
                        moved.peer = moved_peer(attempt, tries, static_cast<int>(index));
                        web::Request request = login_request(moved);
                        const web::Response got = co_await handler_(request);
                        if (got.status == 503) {
                            pause.expires_after(1ms);
                            co_await pause.async_wait(asio::use_awaitable);
                        }
                    }
                    --running;
                },
                asio::detached);
        }
        std::atomic<bool> done{false};
        std::size_t most_held = 0;
        std::thread watching([&] {
            while (!done) {
                most_held = std::max(most_held, places_->checks.held() + places_->devices.taken() +
                                                    places_->networks.taken());
                std::this_thread::sleep_for(5ms);
            }
        });
        std::this_thread::sleep_for(2s);  // the flood takes what it can
        beside();
        done = true;
        watching.join();
        stop = true;
        while (running > 0) std::this_thread::sleep_for(10ms);
        return most_held;
    }

private:
    asio::io_context context_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_{asio::make_work_guard(context_)};
    std::vector<std::thread> threads_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<SignInPlaces> places_ = std::make_shared<SignInPlaces>();
    web::Handler handler_;
};

std::string row(const char* what, const Tried& tried, const Tried& floor) {
    return fmt::format("    {:46} {:2} of {} turned away, {:2} refused, median {:7.1f} ms (alone: {:.1f} ms)\n", what,
                       tried.turned_away, tries, tried.refused, tried.median_ms, floor.median_ms);
}

// Forty people of one office sign in at once from its one address, each trying again at once when
// told to come back: how many needed more than one try, and the median and longest time to be in.
std::string an_office_at_once(Bench& bench) {
    constexpr int people = 40;
    std::vector<std::thread> office;
    std::atomic<int> again{0};
    std::vector<double> took(people);
    for (int i = 0; i < people; ++i) {
        office.emplace_back([&, i] {
            const auto start = Clock::now();
            for (int tries = 0; tries < 100; ++tries) {
                const web::Response got = bench.answer({fmt::format("office{}", i), password, "192.0.2.50", ""});
                if (got.status != 503) break;
                if (tries == 0) ++again;
            }
            took[i] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        });
    }
    for (std::thread& person : office) person.join();
    const double longest = *std::max_element(took.begin(), took.end());
    return fmt::format("  {} people signing in at once from one address: {} needed another try (floor: none), median "
                       "{:.0f} ms, the last in {:.0f} ms\n",
                       people, again.load(), bench::median_of(took), longest);
}

// The floods, and the administrator's and the colleague's tries beside each: the lines to print.
std::string measure(Bench& bench, const std::string& conninfo) {
    const std::string admins_browser = device_cookie_of(bench.answer({"admin", password, "192.0.2.10", ""}));
    const std::string members_browser = device_cookie_of(bench.answer({"member", password, "192.0.2.20", ""}));
    if (admins_browser.empty() || members_browser.empty()) throw std::runtime_error("no device cookie");
    const Attempt admin{"admin", password, "192.0.2.10", admins_browser};
    // A laptop the administrator never signed in on, in the office they signed in from, and elsewhere.
    const Attempt admin_new_laptop{"admin", password, "192.0.2.10", ""};
    const Attempt admin_far_away{"admin", password, "203.0.113.77", ""};
    const Attempt colleague{"colleague", password, "192.0.2.30", ""};

    // A first sign-in of each warms what a later one finds made (the dummy hash, the connections).
    bench.answer(admin);
    bench.answer(colleague);
    const Tried admin_alone = bench.try_again_and_again(admin);
    const Tried new_laptop_alone = bench.try_again_and_again(admin_new_laptop);
    const Tried far_away_alone = bench.try_again_and_again(admin_far_away);
    const Tried colleague_alone = bench.try_again_and_again(colleague);

    std::string report = fmt::format(
        "sign-in shares: {} places for browsers unknown to the name and {} spare ones for one who comes while others "
        "hold them all, at most {} for one client or one name, a line of {}; {} for each person's known browsers and "
        "as many for the networks they signed in from; {} checks at a time, {} server threads\n",
        check_place_count, check_spare_places, check_places_most, check_line_places, device_places_per_person,
        hash_permit_count, server_threads);

    struct Flood {
        const char* name;
        std::vector<Attempt> attempts;
    };
    std::vector<Flood> floods;
    floods.push_back({"a member on their known browser, 12 at once", {}});
    for (int i = 0; i < one_persons_threads; ++i) {
        floods.back().attempts.push_back({"member", password, "192.0.2.20", members_browser});
    }
    floods.push_back({"a member's script from one address, 12 at once", {}});
    for (int i = 0; i < one_persons_threads; ++i) floods.back().attempts.push_back({"member", password, "192.0.2.20", ""});
    floods.push_back({"wrong passwords from 150 addresses", {}});
    for (int i = 0; i < many_addresses; ++i) {
        floods.back().attempts.push_back(
            {fmt::format("guess{}", i), "wrong", fmt::format("198.51.{}.{}", 100 + i / 200, i % 200 + 1), ""});
    }
    floods.push_back({"wrong passwords for the administrator's name from 150 addresses, each new every nine tries", {}});
    for (int i = 0; i < many_addresses; ++i) floods.back().attempts.push_back({"admin", "wrong", "", "", 9});
    for (const Flood& flood : floods) {
        Tried admin_beside;
        Tried new_laptop_beside;
        Tried far_away_beside;
        Tried colleague_beside;
        const std::size_t held = bench.while_flooding(flood.attempts, [&] {
            admin_beside = bench.try_again_and_again(admin);
            new_laptop_beside = bench.try_again_and_again(admin_new_laptop);
            far_away_beside = bench.try_again_and_again(admin_far_away);
            colleague_beside = bench.try_again_and_again(colleague);
        });
        report += fmt::format("  beside {} (places taken at most, the others' own among them: {}):\n", flood.name, held);
        report += row("the administrator on their known browser", admin_beside, admin_alone);
        report += row("the administrator, new laptop, in the office", new_laptop_beside, new_laptop_alone);
        report += row("the administrator, new laptop, elsewhere", far_away_beside, far_away_alone);
        report += row("a colleague at their desk, browser not known", colleague_beside, colleague_alone);
        // The flood's refusals would lock the next flood's addresses.
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec0("DELETE FROM sign_in_refusals");
    }
    return report;
}

void run(const std::string& conninfo, const std::string&) {
    {
        const std::string hash = hash_password(password).value();
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec_params("INSERT INTO users (username, password_hash, is_admin) VALUES ('admin', $1, true), "
                         "('member', $1, false), ('colleague', $1, false)",
                         hash);
        work.exec_params("INSERT INTO users (username, password_hash, is_admin) "
                         "SELECT 'office' || n, $1, false FROM generate_series(0, 39) AS n",
                         hash);
    }
    Bench bench(conninfo);
    std::string report;
    {
        // Every refusal is a line on standard error.
        bench::QuietStderr quiet;
        report = measure(bench, conninfo);
        // A door of its own, with no flood in its memory: an office's ordinary morning.
        Bench office(conninfo);
        report += an_office_at_once(office);
    }
    std::cout << report;
}

}  // namespace

int main(int argc, char** argv) { return quolix::bench::run_bench(argc, argv, "sign_in_shares_bench", run); }
