#include "serving/start_https.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/app_state.hpp"
#include "core/https_settings.hpp"
#include "core/log.hpp"
#include "core/settings.hpp"
#include "snapshot/attention.hpp"
#include "tls/https_serving.hpp"
#include "web/client_address.hpp"

namespace quolix {

std::optional<std::string> first_report_address(const std::optional<std::string>& report_mail) {
    if (!report_mail) return std::nullopt;
    auto addresses = split_addresses(*report_mail);
    if (addresses.empty()) return std::nullopt;
    return std::move(addresses.front());
}

Task<Status> start_https(std::shared_ptr<AppState> state, std::string domain, Language language, tls::AcmeOptions acme,
                         std::string address) {
    const std::optional<std::string> contact = first_report_address(co_await read_setting(*state->db, "report_mail"));
    HttpsSettings settings = https_for_domain(domain, state->tls_cache, contact);
    settings.address = std::move(address);
    auto executor = co_await boost::asio::this_coro::executor;
    Result<web::HttpServer> listener = tls::bind_https(executor, settings, {}, web::service_seat_rules(state));
    if (!listener) {
        co_return Error::sentence(describe_port_failure(language, settings.address, listener.error().text()));
    }
    std::shared_ptr<const web::Router> router = state->router.get();
    state->https_status.set(domain);
    boost::asio::co_spawn(executor,
                          tls::https_task(std::move(settings), std::move(*listener), std::move(router), state,
                                          std::move(acme)),
                          boost::asio::detached);
    co_return Ok{};
}

Task<Status> ServingHttpsStarter::start_https(std::string domain, Language language) {
    std::shared_ptr<AppState> state = state_.lock();
    // The state outlives every request that could ask; without it there is nothing to serve.
    if (!state) co_return Error::sentence(describe_https_failure(language, "the service is stopping"));
    co_return co_await quolix::start_https(std::move(state), std::move(domain), language, acme_, address_);
}

}  // namespace quolix
