#pragma once
// HTTPS beside plain HTTP: its listener bound, the router served over TLS on it, and what is said
// and recorded when it stops. HTTPS ending never ends the process: HTTP goes on alone.

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/system/error_code.hpp>

#include "core/db.hpp"
#include "core/https_settings.hpp"
#include "core/language.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"
#include "tls/acme_certificates.hpp"
#include "web/router.hpp"
#include "web/server.hpp"

namespace quolix {
struct AppState;
}

namespace quolix::tls {

// The platform's short words for why a port could not be opened: "permission denied", "address
// in use", "address not available", "invalid input parameter" (no or a bad port, or an address
// that resolves to nothing), or the system's message for anything else.
std::string port_failure_reason(const boost::system::error_code& error);

// Readies HTTPS: for a certificate order its cache directory is made (new folders 0700) and shut
// to its owner, a failure of that printed as "https     could not shut {}: {}" and passed over;
// then the listener is bound with address reuse and a backlog of 128, its places shared by
// `seats`. A failed bind gives the short words of port_failure_reason as the error's text.
Result<web::HttpServer> bind_https(const boost::asio::any_io_executor& executor, const HttpsSettings& settings,
                                   web::ConnectionTimes times = {}, web::SeatRules seats = {});

// What serving HTTPS needs beside the router: for an order, the database and the server's
// language for the certificate state, and how the certificate authority is reached.
struct HttpsServices {
    std::shared_ptr<DbClient> db;
    Language language = Language::english;
    AcmeOptions acme = acme_options_from_env();
    // How often certificate files are looked at for a renewed certificate.
    std::chrono::milliseconds files_check_every = std::chrono::minutes(1);
};

// Serves `router` over TLS on the bound listener until the server fails; gives that failure.
// Prints the describe_https line once the certificate is in hand, and not before. With certificate
// files, their end of validity is recorded for the watch and files that make no working
// configuration end serving at once with the reason; files that change later (a renewal by another
// program) are read again and served from the next handshake on, while changed files that make no
// working configuration leave the certificate served as it was. With an order, the ACME client is
// started with a follower of its own that records the certificate state; both live on after the
// listener, and each handshake gets the certificate the client holds at that moment.
Task<Status> serve_https(HttpsSettings settings, web::HttpServer listener, std::shared_ptr<const web::Router> router,
                         HttpsServices services = {});

// serve_https for the HTTPS that the environment configured: when it ends with a failure, prints
// "https not serving any more: {}" with "Https stopped: {reason}" in the server's language and
// records that sentence as the certificate state; in every case empties `https_status`. Always
// succeeds, so that start-up never ends because HTTPS did.
Task<Status> serve_http_and_https(HttpsSettings settings, web::HttpServer listener,
                                  std::shared_ptr<const web::Router> router, std::shared_ptr<AppState> state,
                                  AcmeOptions acme = acme_options_from_env());

// serve_https for HTTPS started while the service runs, as a task nobody waits for: a failure is
// printed as "https stopped: {}" with its bare text and recorded nowhere; in every case
// `https_status` is emptied at the end, so that HTTPS can be started again.
Task<void> https_task(HttpsSettings settings, web::HttpServer listener, std::shared_ptr<const web::Router> router,
                      std::shared_ptr<AppState> state, AcmeOptions acme = acme_options_from_env());

}  // namespace quolix::tls
