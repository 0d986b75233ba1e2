#include "api/menu_keys.hpp"

#include <vector>

#include <fmt/format.h>

#include "api/api_builders.hpp"
#include "api/lookup.hpp"

namespace quolix::api {
namespace {

// The keys to send, in the order they are sent: (key, target) for each body key whose target
// differs from the menu's, then (key, "") for each menu key the body does not hold.
std::vector<std::pair<std::string, std::string>> keys_to_send(const MenuKeys& wanted, const MenuKeys& current) {
    std::vector<std::pair<std::string, std::string>> sends;
    for (const auto& [key, target] : wanted) {
        const auto now = current.find(key);
        if (now == current.end() || now->second != target) sends.emplace_back(key, target);
    }
    for (const auto& [key, target] : current) {
        if (!wanted.contains(key)) sends.emplace_back(key, std::string());
    }
    return sends;
}

}  // namespace

bool is_menu_key(std::string_view key) {
    return key.size() == 1 && ((key[0] >= '0' && key[0] <= '9') || key[0] == '*' || key[0] == '#');
}

std::string not_a_key_sentence(std::string_view key) {
    return fmt::format("{} is not a key: a menu key is one of 0 to 9, * or #.", key);
}

Task<OrHalt<std::string>> run_menu_choice(ApiBackend& backend, const web::Plugin& plugin, std::string_view menu,
                                          std::string_view key, std::string_view target, LiveFlag& live) {
    const ActionArguments arguments{
        {"choice_menu", std::string(menu)},
        {"choice_digit", std::string(key)},
        {"choice_target", std::string(target)},
    };
    co_return co_await run_api_action(backend, plugin, "menu.choice", arguments, live);
}

Task<OrHalt<std::pair<std::string, Menu>>> set_menu_keys(const std::optional<MenuKeys>& choices, const Menu& menu,
                                                         std::string said, ApiBackend& backend, const web::Plugin& plugin,
                                                         LiveFlag& live) {
    if (!choices) co_return std::pair{std::move(said), menu};
    for (const auto& [key, target] : *choices) {
        if (is_menu_key(key)) continue;
        co_return Halt{.status = 422, .sentence = join_sentences(said, not_a_key_sentence(key))};
    }

    for (const auto& [key, target] : keys_to_send(*choices, menu.choices)) {
        OrHalt<std::string> sent = co_await run_menu_choice(backend, plugin, menu.number, key, target, live);
        if (!sent) co_return joined_halt(said, sent.halt());
        said = join_sentences(said, sent.value());
    }

    const Snapshot snapshot = co_await backend.read_snapshot(reach_of<MenuRecord>());
    OrHalt<Menu> read = look_up_thing(snapshot, snapshot.menus, &MenuRecord::number, menu.number, menu_from_record,
                                      not_found(kind::menu, menu.number), said);
    if (!read) co_return read.halt();
    co_return std::pair{std::move(said), std::move(read).value()};
}

}  // namespace quolix::api
