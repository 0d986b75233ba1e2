#include "web/plugin_lookups.hpp"

#include <nlohmann/json.hpp>

#include "core/phone_numbers.hpp"
#include "core/text.hpp"
#include "http_client/http_client.hpp"
#include "web/url_text.hpp"

namespace quolix::web {
namespace {

bool is_success(int status) { return status >= 200 && status <= 299; }

}  // namespace

std::shared_ptr<const http::HookTarget> make_lookup_client(std::string url, std::string token,
                                                           std::chrono::milliseconds limit) {
    return std::make_shared<const http::HookTarget>(http::HookTarget{
        .url = std::move(url),
        .token = std::move(token),
        .client = std::make_shared<const http::HttpClient>(http::ClientSettings{.total_limit = limit}),
    });
}

std::string lookup_address(const std::string& url, std::string_view number) {
    const char* separator = url.find('?') == std::string::npos ? "?" : "&";
    return url + separator + "number=" + std::string(number);
}

Task<LookupAnswer> lookup_at_plugin(PluginHook plugin, std::shared_ptr<const http::HttpClient> client,
                                    std::string number, std::chrono::milliseconds limit) {
    http::HttpRequest request = http::bearer_request("GET", lookup_address(plugin.url, percent_encode(number)),
                                                     plugin.hook_secret);
    request.total_limit = limit;
    auto answer = co_await client->send(std::move(request));
    if (!answer || !is_success(answer->status)) co_return std::nullopt;
    const nlohmann::json body = nlohmann::json::parse(answer->body, nullptr, false);
    if (!body.is_object()) co_return std::nullopt;
    const auto name = body.find("name");
    if (name == body.end() || !name->is_string()) co_return std::nullopt;
    std::string cleaned = clean_caller_name(name->get_ref<const std::string&>());
    if (cleaned.empty()) co_return std::nullopt;
    co_return PluginAnswer{std::move(plugin.name), std::move(cleaned)};
}

std::vector<TaskHandle<LookupAnswer>> spawn_lookups(boost::asio::any_io_executor executor,
                                                    const std::vector<PluginHook>& plugins, const AppState& state,
                                                    const std::string& number, std::chrono::milliseconds limit) {
    auto client = state.web_client ? state.web_client : std::make_shared<const http::HttpClient>();
    std::vector<TaskHandle<LookupAnswer>> handles;
    handles.reserve(plugins.size());
    for (const PluginHook& plugin : plugins) {
        handles.push_back(spawn_task(executor, lookup_at_plugin(plugin, client, number, limit)));
    }
    return handles;
}

Task<std::optional<std::string>> ask_integration(const http::HookTarget& target, std::string number) {
    if (target.url.empty()) co_return std::nullopt;
    // The number is a normalised one, digits alone, and goes into the address as it is.
    auto answer = co_await target.client->send(http::bearer_request("GET", lookup_address(target.url, number), target.token));
    if (!answer || !is_success(answer->status)) co_return std::nullopt;
    std::string cleaned = clean_caller_name(answer->body);
    if (cleaned.empty()) co_return std::nullopt;
    co_return cleaned;
}

}  // namespace quolix::web
