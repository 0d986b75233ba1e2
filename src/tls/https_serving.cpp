/*
 * Binds the HTTPS listener and runs it over TLS, with the certificate coming either from an ACME
 * order or from a pair of files; the kind held in the settings' source picks the path. bind_https
 * comes first, and the listener it gives is moved into serve_https, directly or through one of the
 * two wrappers at the end, which differ in how they tell of a failure. On the files path a
 * detached follower shares the held certificate with the listener's handshakes and swaps in a
 * renewed one. On the order path the ACME client supplies the certificates and a detached task
 * follows its events.
 */
#include "tls/https_serving.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/app_state.hpp"
#include "core/certificate_end.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "tls/certificate_events.hpp"
#include "tls/tls_connections.hpp"
#include "tls/tls_context.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
namespace errc = boost::system::errc;

constexpr int https_backlog = 128;

// Makes the directory and every missing parent with mode 0700 (before the umask), then shuts an
// existing one to its owner. The error of the first step that failed, if any.
std::error_code shut_directory(const std::filesystem::path& directory) {
    std::filesystem::path built;
    for (const auto& part : directory) {
        built /= part;
        // For "/var/lib/x" the parts are "/", "var", "lib" and "x": the root is skipped and mkdir
        // runs on "/var", "/var/lib" and "/var/lib/x" in turn. EEXIST counts as success, so a
        // second start walks the same path without an error.
        if (built.empty() || part == built.root_path()) continue;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    }
    // mkdir leaves the mode of a directory that already exists alone, so the last one is set here
    // in any case. Parents that were there before keep their modes.
    if (::chmod(directory.c_str(), 0700) != 0) return {errno, std::generic_category()};
    return {};
}

}  // namespace

std::string port_failure_reason(const boost::system::error_code& error) {
    // The comparisons are with portable conditions, not raw system numbers, so EACCES and EPERM
    // both end up as the same words.
    if (error == errc::permission_denied || error == errc::operation_not_permitted) return "permission denied";
    if (error == errc::address_in_use) return "address in use";
    if (error == errc::address_not_available) return "address not available";
    if (error == errc::invalid_argument) return "invalid input parameter";
    return error.message();
}

Result<web::HttpServer> bind_https(const asio::any_io_executor& executor, const HttpsSettings& settings,
                                   web::ConnectionTimes times, web::SeatRules seats) {
    if (const auto* order = std::get_if<CertificateOrder>(&settings.source)) {
        if (const std::error_code shut = shut_directory(order->cache)) {
            print_err(fmt::format("https     could not shut {}: {}", order->cache, shut.message()));
        }
    }
    // Filled in by the bind below; the error given back is built from this code, not from the one
    // inside `server`.
    boost::system::error_code failure;
    Result<web::HttpServer> server = web::HttpServer::bind(executor, settings.address, https_backlog, failure, times, std::move(seats));
    if (!server) return Error::io(port_failure_reason(failure));
    return server;
}

namespace {

Task<Status> serve_ordered(const HttpsSettings& settings, const CertificateOrder& order, web::HttpServer listener,
                           std::shared_ptr<const web::Router> router, HttpsServices services) {
    // Checked before the client is started, so that no order begins without a place for its state.
    if (!services.db) co_return Error::sentence("ordering a certificate needs the database for its state");
    auto executor = co_await asio::this_coro::executor;
    // `order` points into the settings held by serve_https, which awaits this task in place and so
    // keeps them alive until it ends.
    Result<AcmeStart> started = start_acme(executor, order, std::move(services.acme));
    if (!started) co_return started.error();
    print_err(describe_https(settings));
    asio::co_spawn(executor,
                   follow_certificate_events(started->events, std::move(services.db), services.language, order.domain),
                   asio::detached);
    co_return co_await listener.serve(std::move(router), tls_connections(std::move(started->source)));
}

// What tells that certificate files were replaced: each file's modification time, size and inode.
struct FileStamp {
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    std::int64_t size = 0;
    // Tells apart a file renamed over the old one even when time and size happen to be equal.
    std::uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};
struct FilesStamp {
    FileStamp cert;
    FileStamp key;
    bool operator==(const FilesStamp&) const = default;
};

FileStamp stamp_file(const std::string& path) {
    struct stat info {};
    // A file that cannot be looked at gets the all-zero stamp, so its disappearance and its return
    // each count as a change. stat follows symbolic links, so a link pointed at another file shows
    // up too.
    if (::stat(path.c_str(), &info) != 0) return {};
    return {info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size, info.st_ino};
}

FilesStamp stamp_files(const CertificateFiles& files) { return {stamp_file(files.cert), stamp_file(files.key)}; }

// Looks at the certificate files every `every` while the certificate is served, and when either
// changed, reads both again: a working pair is handed to the handshakes from then on, a pair that
// makes no working configuration (a renewal half written, a key that does not match) is told once
// and the certificate served stays. Ends when nobody serves the certificate any more.
Task<void> follow_certificate_files(std::weak_ptr<HeldCertificate> held, CertificateFiles files, FilesStamp seen,
                                    std::chrono::milliseconds every) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        timer.expires_after(every);
        boost::system::error_code waited;
        co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, waited));
        // The follower holds only a weak reference while it waits, so it does not keep the
        // certificate alive; it notices the end at the next tick, up to `every` later.
        if (held.expired()) co_return;
        const FilesStamp now = co_await run_blocking([&files] { return stamp_files(files); });
        if (now == seen) continue;
        // Set before the pair is read, so a bad pair is not tried again until a stamp changes. If
        // the certificate is replaced before one tick and its key before the next, the first tick
        // may report a mismatch and the second, seeing the key's new stamp, reads both again.
        seen = now;
        auto context = co_await run_blocking([&files] { return context_from_files(files.cert, files.key); });
        std::shared_ptr<HeldCertificate> source = held.lock();
        if (!source) co_return;
        if (!context) {
            print_err(fmt::format("https     the certificate files changed, but {}: the certificate served so far "
                                  "stays",
                                  context.error().text()));
            continue;
        }
        source->hold(std::move(*context));
        // Done after the swap, so the recorded end belongs to a certificate already handed over.
        // If no end can be read, the one recorded earlier stays.
        if (auto text = co_await run_blocking([&files] { return read_whole_file(files.cert, 1 << 20); })) {
            if (auto not_after = certificate_not_after(*text)) record_served_certificate_end(*not_after);
        }
        print_err(fmt::format("https     serving the renewed certificate in {}", files.cert));
    }
}

}  // namespace

Task<Status> serve_https(HttpsSettings settings, web::HttpServer listener, std::shared_ptr<const web::Router> router,
                         HttpsServices services) {
    if (const auto* order = std::get_if<CertificateOrder>(&settings.source)) {
        co_return co_await serve_ordered(settings, *order, std::move(listener), std::move(router),
                                         std::move(services));
    }
    // Reached only when the source is not an order, and dereferenced without a check: a further
    // kind of source needs its own branch above.
    const auto* files = std::get_if<CertificateFiles>(&settings.source);
    // Taken before either file is read, so that a replacement during loading differs from this
    // stamp and is picked up at the follower's first look.
    const FilesStamp first_stamp = stamp_files(*files);

    // The end of validity is taken from the certificate file as it is now; a file that cannot be
    // read here fails the configuration below with its own reason.
    std::optional<std::int64_t> not_after;
    if (auto text = read_whole_file(files->cert, 1 << 20)) not_after = certificate_not_after(*text);

    auto context = co_await run_blocking(
        [files = *files, language = services.language] { return context_from_files(files.cert, files.key, language); });
    if (!context) co_return context.error();
    // Held back until the configuration has been made, so that files which fail leave no end
    // recorded.
    if (not_after) record_served_certificate_end(*not_after);
    print_err(describe_https(settings));

    auto source = std::make_shared<HeldCertificate>(std::move(*context));
    // The follower's parameter is a weak pointer, while the last line moves the shared one into
    // the connections: from then on this function owns no share of the certificate itself.
    asio::co_spawn(co_await asio::this_coro::executor,
                   follow_certificate_files(source, *files, first_stamp, services.files_check_every), asio::detached);
    co_return co_await listener.serve(std::move(router), tls_connections(std::move(source)));
}

Task<Status> serve_http_and_https(HttpsSettings settings, web::HttpServer listener,
                                  std::shared_ptr<const web::Router> router, std::shared_ptr<AppState> state,
                                  AcmeOptions acme) {
    // The database handle and language are copied out of `state`, which stays usable for the
    // reporting below.
    const Status ended = co_await serve_https(std::move(settings), std::move(listener), std::move(router),
                                              HttpsServices{state->db, state->language, std::move(acme)});
    if (!ended) {
        const std::string sentence = describe_https_stop(state->language, ended.error().text());
        print_err(fmt::format("https not serving any more: {}", sentence));
        // Passes said_already because the sentence was printed just above.
        co_await record_https_state(*state->db, sentence, StateLine::said_already);
    }
    state->https_status.set("");
    co_return Ok{};
}

Task<void> https_task(HttpsSettings settings, web::HttpServer listener, std::shared_ptr<const web::Router> router,
                      std::shared_ptr<AppState> state, AcmeOptions acme) {
    // `state` is held by value in this task, so the application state outlives the serving even
    // though nobody waits for it.
    const Status ended = co_await serve_https(std::move(settings), std::move(listener), std::move(router),
                                              HttpsServices{state->db, state->language, std::move(acme)});
    if (!ended) print_err(fmt::format("https stopped: {}", ended.error().text()));
    state->https_status.set("");
}

}  // namespace quolix::tls
