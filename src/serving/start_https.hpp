#pragma once
// HTTPS for a host name while the service runs: port 443 of every interface, a certificate ordered
// for the name, served by a task of its own.

#include <memory>
#include <string>

#include "core/https_starter.hpp"
#include "core/language.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"
#include "tls/acme_certificates.hpp"

namespace quolix {

struct AppState;

// Binds "0.0.0.0:443" for `domain` (already a host name) with the cache directory of the state
// and the first address of "report_mail" as the contact, says so on standard error, sets
// `https_status` to the domain and starts the HTTPS task without waiting for it. A port that
// cannot be opened gives "Port 443 could not be opened: {reason}" in `language`, and nothing is
// changed or started. `address` replaces the port for tests.
Task<Status> start_https(std::shared_ptr<AppState> state, std::string domain, Language language,
                         tls::AcmeOptions acme = tls::acme_options_from_env(), std::string address = "0.0.0.0:443");

// The service's HTTPS starter: start_https above for the state it was made for. It holds the state
// weakly, since the state holds it.
class ServingHttpsStarter final : public HttpsStarter {
public:
    explicit ServingHttpsStarter(std::weak_ptr<AppState> state, tls::AcmeOptions acme = tls::acme_options_from_env(),
                                 std::string address = "0.0.0.0:443")
        : state_(std::move(state)), acme_(std::move(acme)), address_(std::move(address)) {}

    Task<Status> start_https(std::string domain, Language language) override;

private:
    std::weak_ptr<AppState> state_;
    tls::AcmeOptions acme_;
    std::string address_;
};

// The contact address for certificate orders: the first non-empty piece of the text split at ','
// and ';', trimmed; none when there is none.
std::optional<std::string> first_report_address(const std::optional<std::string>& report_mail);

}  // namespace quolix
