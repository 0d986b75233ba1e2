#include "calls/call_event_deliveries.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "core/log.hpp"
#include "http_client/status_text.hpp"

namespace quolix::calls {
namespace {

Task<void> pause(std::chrono::milliseconds length) {
    if (length.count() <= 0) co_return;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, length);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace

std::shared_ptr<const http::HookTarget> make_integration_client(std::string url, std::string token,
                                                                std::chrono::milliseconds limit) {
    if (url.empty()) return nullptr;
    return std::make_shared<const http::HookTarget>(http::HookTarget{
        .url = std::move(url),
        .token = std::move(token),
        // Only the status counts, so a long answer is cut rather than taken for a failure.
        .client = std::make_shared<const http::HttpClient>(
            http::ClientSettings{.total_limit = limit, .oversized = http::OversizedAnswer::keep_beginning}),
    });
}

Task<DeliveryOutcome> post_call_event(const http::HookTarget& target, const CallProjection& projection,
                                      RetryPauses pauses) {
    http::HttpRequest request = http::bearer_request("POST", target.url, target.token);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = build_call_event_body(projection).dump();

    std::string error;
    for (int attempt = 1; attempt <= delivery_attempts; ++attempt) {
        if (attempt > 1) co_await pause(pauses[static_cast<std::size_t>(attempt - 2)]);
        auto answer = co_await target.client->send(request);
        if (!answer) {
            error = answer.error().text();
        } else if (answer->status >= 200 && answer->status <= 299) {
            co_return DeliveryOutcome{.delivered = true, .attempts = attempt};
        } else {
            error = "HTTP " + http::describe_status(answer->status);
        }
    }
    co_return DeliveryOutcome{.attempts = delivery_attempts, .error = std::move(error)};
}

Task<void> deliver_to_plugin(std::string name, std::shared_ptr<const http::HookTarget> target,
                             std::shared_ptr<PluginQueue> queue, RetryPauses pauses) {
    while (auto projection = co_await queue->take()) {
        const DeliveryOutcome outcome = co_await post_call_event(*target, *projection, pauses);
        if (outcome.delivered) {
            print_out(fmt::format("plugin    {} heard {}  {}", name, projection->event, projection->call_id));
        } else {
            print_err(fmt::format("LOST      {}  {}  for plugin {} after {} attempts: {}", projection->event,
                                  projection->call_id, name, outcome.attempts, outcome.error));
        }
    }
}

Task<void> deliver_to_integration(std::shared_ptr<const http::HookTarget> target,
                                  std::shared_ptr<IntegrationQueue> queue, RetryPauses pauses) {
    while (auto projection = co_await queue->take()) {
        const DeliveryOutcome outcome = co_await post_call_event(*target, *projection, pauses);
        if (!outcome.delivered) {
            print_err(fmt::format("LOST      {}  {}  after {} attempts: {}", projection->event, projection->call_id,
                                  outcome.attempts, outcome.error));
        } else if (outcome.attempts == 1) {
            print_out(fmt::format("projected {}  {}", projection->event, projection->call_id));
        } else {
            print_out(fmt::format("projected {}  {}  after {} attempts", projection->event, projection->call_id,
                                  outcome.attempts));
        }
    }
}

}  // namespace quolix::calls
