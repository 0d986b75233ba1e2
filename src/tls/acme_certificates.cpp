/*
 * Keeps one host name's certificate in use: it serves the cached one at start, orders another when
 * none is usable or renewal is due, and swaps the result into the held source that handshakes
 * read. start_acme makes the challenge board, the held context and the event queue, shares them
 * with a Client and spawns its run loop. Inside the loop a certificate is presented before it is
 * stored, so the cache matters only for the next start. A failed order becomes an event and a
 * longer wait, while the context already held stays.
 */
#include "tls/acme_certificates.hpp"

#include <atomic>
#include <ctime>
#include <filesystem>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>
#include <openssl/sha.h>

#include "core/env.hpp"
#include "core/files.hpp"
#include "core/new_file.hpp"
#include "tls/acme_handshake.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
using Kind = CertificateEvent::Kind;

constexpr std::size_t event_room = 16;
// Bounds cache files and the HTTP client's answers alike, at 262144 bytes, so a chain that could
// be downloaded can also be read back from the cache.
constexpr std::size_t pem_limit = 256 * 1024;

// The cache's folder for one directory: account keys of different authorities never mix.
std::filesystem::path cache_folder(const std::string& cache, const std::string& directory) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(directory.data()), directory.size(), digest);
    std::string hex;
    // Eight digest bytes give a 16-digit folder name; the width of two keeps leading zeros, so
    // byte 10 becomes 0a. Another spelling of the same directory, even one more slash, leads to
    // another folder and so to a new account key.
    for (int i = 0; i < 8; ++i) hex += fmt::format("{:02x}", digest[i]);
    return std::filesystem::path(cache) / hex;
}

// A file's content; none when it does not exist; an error when it exists but cannot be read.
Result<std::optional<std::string>> read_cached(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        // A false answer also comes when the path cannot be examined; only without an error does
        // it mean that the file is missing.
        if (error) return Error::io(error.message());
        return std::optional<std::string>();
    }
    // On failure file_size returns the largest possible number, so the size test is already true
    // and the message must be chosen by the error.
    if (std::filesystem::file_size(path, error) > pem_limit || error)
        return Error::io(error ? error.message() : fmt::format("{} is larger than {} bytes", path.string(), pem_limit));
    auto text = read_whole_file(path, pem_limit);
    if (!text) return Error::io(fmt::format("{} could not be read", path.string()));
    return std::optional<std::string>(std::move(*text));
}

// The long-running side of start_acme. One coroutine runs it, so the life and the failure count
// can be plain locals of run; the board, the held context and the events are shared with the
// outside.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(CertificateOrder order, AcmeOptions options, std::shared_ptr<ChallengeBoard> board,
           std::shared_ptr<HeldCertificate> held, std::shared_ptr<CertificateEvents> events)
        : order_(std::move(order)),
          options_(std::move(options)),
          folder_(cache_folder(order_.cache, options_.directory)),
          board_(std::move(board)),
          held_(std::move(held)),
          events_(std::move(events)),
          http_(http::ClientSettings{.total_limit = options_.times.order_limit,
                                     .answer_room = pem_limit,
                                     .ca_file = options_.ca_file}) {}

    Task<void> run() {
        // The name becomes a file name in the cache: nothing but a host name may get there.
        if (!is_host_name(order_.domain)) {
            co_await report(Kind::failure, fmt::format("order: \"{}\" is no host name", order_.domain));
            co_return;
        }
        // The cached certificate is presented before the account key is read, so handshakes can
        // have it early. Even an expired one is presented; the loop then finds it due and orders
        // at once.
        std::optional<CertificateLife> life = co_await load_certificate();
        AcmeAccount account{.directory = options_.directory, .key = co_await account_key(), .mail = order_.mail};
        std::size_t failures = 0;
        for (;;) {
            // Certificate dates are calendar times, so this takes the system clock, read anew on
            // each round.
            const auto now = static_cast<std::int64_t>(std::time(nullptr));
            if (life && !renewal_due(life->not_before, life->not_after, now, options_.longest_lead)) {
                co_await wait_for(options_.check_every);
                continue;
            }
            if (auto issued = co_await order_once(account)) {
                life = *issued;
                failures = 0;
            } else {
                // A failed renewal leaves life as it was, so the next round finds it due again and
                // retries. The count grows until an order succeeds and selects the delay.
                co_await wait_for(retry_delay(options_, ++failures));
            }
        }
    }

private:
    std::string cert_path() const { return (folder_ / (order_.domain + ".crt")).string(); }
    std::string key_path() const { return (folder_ / (order_.domain + ".key")).string(); }

    Task<void> report(Kind kind, std::string error = {}) {
        co_await events_->push(CertificateEvent{.kind = kind, .error = std::move(error)});
    }

    Task<void> wait_for(std::chrono::milliseconds time) {
        asio::steady_timer timer(co_await asio::this_coro::executor, time);
        co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    }

    // Presents the chain and key; gives the chain's life, or the words why it cannot serve.
    Result<CertificateLife> present(const std::string& chain, const std::string& key) {
        auto life = certificate_life(chain);
        if (!life) return life.error();
        auto context = acme_context(board_, std::make_pair(chain, key));
        if (!context) return context.error();
        // Reached only when the chain parsed and the context was built; a failure before this
        // leaves the earlier context in use.
        held_->hold(std::move(*context));
        return life;
    }

    Task<std::optional<CertificateLife>> load_certificate() {
        auto files = co_await run_blocking([cert = cert_path(), key = key_path()] {
            return std::make_pair(read_cached(cert), read_cached(key));
        });
        for (auto* file : {&files.first, &files.second}) {
            if (!*file) {
                co_await report(Kind::failure, "cert cache load: " + file->error().text());
                co_return std::nullopt;
            }
        }
        // One file without the other is as good as none. This is the ordinary first start, so
        // nothing is reported and run goes on to order.
        if (!*files.first || !*files.second) co_return std::nullopt;
        auto life = present(**files.first, **files.second);
        if (!life) {
            co_await report(Kind::failure, "cached cert parse: " + life.error().text());
            co_return std::nullopt;
        }
        co_await report(Kind::in_use_from_cache);
        co_return *life;
    }

    // Gives the stored account key, or a new one when the file is missing, unreadable or no valid
    // key. A new key is returned even if storing it fails: it then serves this process, and the
    // next start makes another.
    Task<PrivateKey> account_key() {
        const std::string path = (folder_ / "account.key").string();
        auto cached = co_await run_blocking([path] { return read_cached(path); });
        if (!cached) {
            co_await report(Kind::failure, "account cache load: " + cached.error().text());
        } else if (*cached) {
            auto key = key_from_pem(**cached);
            if (key) co_return std::move(*key);
            co_await report(Kind::failure, "account cache load: " + key.error().text());
        }
        PrivateKey key = new_p256_key();
        Status stored = co_await run_blocking([this, path, pem = key_to_pem(*key)] { return store(path, pem); });
        if (stored) {
            co_await report(Kind::account_stored);
        } else {
            co_await report(Kind::failure, "account cache store: " + stored.error().text());
        }
        co_return key;
    }

    // Blocking, so its callers go through run_blocking. The folder is made and narrowed to its
    // owner before the file is written; a folder that already exists is no error.
    Status store(const std::string& path, std::string_view content) const {
        std::error_code error;
        std::filesystem::create_directories(folder_, error);
        if (error) return Error::io(error.message());
        std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
        return write_private_file(path, content);
    }

    Task<std::optional<CertificateLife>> order_once(const AcmeAccount& account) {
        Result<IssuedCertificate> issued = Error::io("the order did not start");
        try {
            issued = co_await order_certificate(http_, account, order_.domain, *board_, options_.times);
        } catch (const std::exception& e) {
            // A coroutine may not co_await inside a catch handler, so the exception is turned into
            // a failed result here and reported below with the other failures.
            issued = Error::io(e.what());
        }
        if (!issued) {
            co_await report(Kind::failure, "order: " + issued.error().text());
            co_return std::nullopt;
        }
        // Must come before the lambda below moves the issued texts away. From here on new
        // handshakes can use the certificate, whatever happens to the cache.
        auto life = present(issued->chain_pem, issued->key_pem);
        if (!life) {
            co_await report(Kind::failure, "new cert parse: " + life.error().text());
            co_return std::nullopt;
        }
        co_await report(Kind::in_use_issued);
        Status stored = co_await run_blocking([this, issued = std::move(*issued)] {
            // The key goes first, and the chain is written only if that succeeded; the first
            // failure is what gets reported.
            Status key = store(key_path(), issued.key_pem);
            return key ? store(cert_path(), issued.chain_pem) : key;
        });
        if (stored) {
            co_await report(Kind::certificate_stored);
        } else {
            co_await report(Kind::failure, "cert cache store: " + stored.error().text());
        }
        // The life is returned even when storing failed, because the certificate is in use; no new
        // order is placed for a full disk.
        co_return *life;
    }

    // Members are initialised in this order: folder_ reads order_ and options_, and http_ reads
    // options_, so those two must stay in front.
    CertificateOrder order_;
    AcmeOptions options_;
    std::filesystem::path folder_;
    std::shared_ptr<ChallengeBoard> board_;
    std::shared_ptr<HeldCertificate> held_;
    std::shared_ptr<CertificateEvents> events_;
    http::HttpClient http_;
};

}  // namespace

AcmeOptions acme_options_from_env() {
    AcmeOptions options;
    // A variable that is set but empty counts as unset and keeps the default.
    if (auto directory = read_env("QUOLIX_ACME_DIRECTORY"); directory && !directory->empty()) options.directory = *directory;
    if (auto ca_file = read_env("QUOLIX_ACME_CA_FILE"); ca_file && !ca_file->empty()) options.ca_file = *ca_file;
    return options;
}

bool renewal_due(std::int64_t not_before, std::int64_t not_after, std::int64_t now, std::chrono::seconds longest_lead) {
    // With the default limit of 30 days, a 90-day certificate is due from day 60 and a 6-day one
    // from day 4; a 365-day one would have a lead of over 121 days and is cut to 30, so day 335.
    const std::int64_t lead = std::min<std::int64_t>((not_after - not_before) / 3, longest_lead.count());
    return now >= not_after - lead;
}

std::chrono::milliseconds retry_delay(const AcmeOptions& options, std::size_t failures) {
    // Zero is caught here because failures - 1 would wrap around. With the default list, 1 gives
    // one minute, 4 gives 60 minutes, and 5 or more give six hours.
    if (failures == 0 || failures > options.retry_delays.size()) return options.retry_after_those;
    return options.retry_delays[failures - 1];
}

Status write_private_file(const std::string& path, std::string_view content) {
    return write_new_file(path, content, 0600);
}

Result<AcmeStart> start_acme(const asio::any_io_executor& executor, const CertificateOrder& order, AcmeOptions options) {
    auto board = std::make_shared<ChallengeBoard>();
    // A context without a certificate, so that the held source has something to give before the
    // first order is done. Its failure is the only one returned to the caller; later ones arrive
    // as events.
    auto first = acme_context(board, std::nullopt);
    if (!first) return first.error();
    auto held = std::make_shared<HeldCertificate>(std::move(*first));
    auto events = std::make_shared<CertificateEvents>(executor, event_room);
    auto client = std::make_shared<Client>(order, std::move(options), board, held, events);
    // The lambda's copy of the pointer keeps the client alive as long as run goes on, since
    // nothing else holds it after this function returns.
    asio::co_spawn(executor, [client]() -> Task<void> { co_await client->run(); }, asio::detached);
    return AcmeStart{.events = std::move(events), .source = std::move(held)};
}

}  // namespace quolix::tls
