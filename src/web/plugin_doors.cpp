#include "web/plugin_doors.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "actions/checks_stored.hpp"
#include "actions/press.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "credentials/tokens.hpp"
#include "screens/build_screen.hpp"
#include "web/bodies.hpp"
#include "web/guards.hpp"
#include "web/screen_presses.hpp"

namespace quolix::web {
namespace {

using nlohmann::json;

struct Hook {
    std::string_view field;
    std::string_view scope;
    const char* update_sql;
};

// The hooks in the order they are treated; the column names are fixed, never taken from input.
constexpr std::array<Hook, 3> hooks = {{
    {"events_url", "listen", "UPDATE plugins SET events_url = $2 WHERE name = $1"},
    {"surface_url", "contribute", "UPDATE plugins SET surface_url = $2 WHERE name = $1"},
    {"lookup_url", "answer", "UPDATE plugins SET lookup_url = $2 WHERE name = $1"},
}};

constexpr const char* read_secret_sql = "SELECT hook_secret FROM plugins WHERE name = $1";
constexpr const char* write_secret_sql = "UPDATE plugins SET hook_secret = $2 WHERE name = $1";

bool has_scope(const Plugin& plugin, std::string_view scope) {
    return std::find(plugin.scopes.begin(), plugin.scopes.end(), scope) != plugin.scopes.end();
}

Response plain(unsigned status, std::string text) { return Response::text(status, std::move(text)); }

struct NotedHook {
    const Hook* hook;
    std::string value;
};

}  // namespace

Handler read_plugin_state(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        const Plugin* plugin = request.attached<Plugin>();
        if (plugin == nullptr || !has_scope(*plugin, "read")) co_return plain(403, "this plugin may not read");
        if (auto refused = refuse_unknown_query(request, {})) co_return std::move(*refused);
        print_out(fmt::format("plugin    {} read the installation", plugin->name));
        co_return Response::bytes(200, "application/json",
                                  co_await build_screen_reply(*state, Area::of(AreaKind::everything), {}, std::nullopt,
                                                              std::nullopt, Language::english));
    };
}

Handler press_plugin_action(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        // The body is judged first, as any body that cannot be taken is; then the right to act. A
        // query parameter is none this door takes.
        if (auto refused = refuse_unknown_query(request, {})) co_return std::move(*refused);
        auto body = json_body(request);
        if (!body) co_return body.rejection().response();
        const Plugin* plugin = request.attached<Plugin>();
        if (plugin == nullptr || !has_scope(*plugin, "act")) co_return plain(403, "this plugin may not act");
        const std::string action = action_name(*body);
        if (action.empty()) co_return plain(400, "which action?");
        if (auto complaint = request_complaint(*body)) co_return plain(400, std::move(*complaint));
        print_out(fmt::format("plugin    {} performed {}", plugin->name, action));
        ActionRequest pressed{.request = std::move(*body), .actor = "", .administrator = true, .language = Language::english};
        PressResult result = co_await press_action(*state, pressed);
        nlohmann::ordered_json answer;
        answer["applied"] = result.live;
        answer["refused"] = result.refused;
        answer["said"] = result.sentence;
        co_return Response::json(200, answer);
    };
}

Handler register_plugin_hooks(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        const Plugin* plugin = request.attached<Plugin>();
        if (plugin == nullptr) co_return plain(403, "no");
        if (auto refused = refuse_unknown_query(request, {})) co_return std::move(*refused);
        auto body = json_body(request);
        if (!body) co_return body.rejection().response();
        // A body that is no JSON object is refused, a member this door does not take is refused by
        // name, and so is a value of another JSON kind than the member takes (null stands for
        // leaving it out): a misspelt hook, a URL sent as a list or hooks sent as a list of pairs
        // would otherwise be answered as registered while nothing was.
        if (!body->is_object()) {
            co_return plain(400, "the hooks door takes a JSON object of events_url, surface_url, lookup_url and rotate");
        }
        for (const auto& item : body->items()) {
            const std::string& member = item.key();
            const bool hook =
                std::any_of(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.field == member; });
            if (!hook && member != "rotate") {
                co_return plain(400, fmt::format("the hooks door takes events_url, surface_url, lookup_url and "
                                                 "rotate, not {}",
                                                 shown_text(first_characters(member, 100))));
            }
            if (item.value().is_null()) continue;
            if (hook && !item.value().is_string()) {
                co_return plain(400, fmt::format("{} is a text: the URL, or empty to clear it", member));
            }
            if (!hook && !item.value().is_boolean()) co_return plain(400, "rotate is true or false");
        }

        std::vector<NotedHook> noted;
        for (const Hook& hook : hooks) {
            auto member = body->find(std::string(hook.field));
            if (member == body->end() || !member->is_string()) continue;
            std::string value(trim(member->get_ref<const std::string&>()));
            if (!value.empty()) {
                if (!has_scope(*plugin, hook.scope)) {
                    co_return plain(403, fmt::format("this plugin may not {}, so it cannot name a {}", hook.scope, hook.field));
                }
                if (!starts_with(value, "http://") && !starts_with(value, "https://")) {
                    co_return plain(400, fmt::format("{} is not an http or https URL", hook.field));
                }
                if (has_control_character(value)) {
                    co_return plain(400, fmt::format("{} has a control character in it, so it is not a URL", hook.field));
                }
            }
            noted.push_back({&hook, std::move(value)});
        }

        const std::string name = plugin->name;
        auto stored = co_await state->db->run([name](pqxx::connection& connection) -> std::string {
            pqxx::nontransaction work(connection);
            pqxx::result rows = work.exec_params(read_secret_sql, name);
            if (rows.empty() || rows[0][0].is_null()) return {};
            return rows[0][0].as<std::string>();
        });
        const std::string stored_secret = stored ? *stored : std::string();
        const bool rotate = body->contains("rotate") && (*body)["rotate"] == true;
        const std::string secret = (stored_secret.empty() || rotate) ? generate_token() : stored_secret;

        for (const NotedHook& hook : noted) {
            auto written = co_await state->db->run([name, sql = hook.hook->update_sql, value = hook.value](pqxx::connection& c) {
                pqxx::nontransaction work(c);
                work.exec_params(sql, name, value);
            });
            if (!written) co_return plain(500, written.error().text());
        }
        if (secret != stored_secret) {
            auto written = co_await state->db->run([name, secret](pqxx::connection& c) {
                pqxx::nontransaction work(c);
                work.exec_params(write_secret_sql, name, secret);
            });
            if (!written) co_return plain(500, written.error().text());
        }

        std::vector<std::string> listed;
        nlohmann::ordered_json registered = nlohmann::ordered_json::array();
        for (const NotedHook& hook : noted) {
            listed.push_back(fmt::format("{}={}", hook.hook->field, hook.value.empty() ? "(none)" : hook.value));
            registered.push_back(hook.hook->field);
        }
        print_out(fmt::format("plugin    {} registered {}", name, fmt::join(listed, " ")));
        nlohmann::ordered_json answer;
        answer["hook_secret"] = secret != stored_secret ? nlohmann::ordered_json(secret) : nlohmann::ordered_json(nullptr);
        answer["registered"] = registered;
        co_return Response::json(200, answer);
    };
}

}  // namespace quolix::web
