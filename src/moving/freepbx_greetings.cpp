/*
 * Turns a sound and the target behind it into one menu, adding its steps to the plan. The pair is
 * the key in the context's shared state, so routes with the same greeting and target share a menu.
 */
#include "moving/freepbx_greetings.hpp"

#include <utility>

#include <fmt/format.h>

#include "moving/plan.hpp"

namespace quolix::moving {

std::string greeting_menu(const DumpContext& context, std::string_view sound, std::string_view target, Plan& plan) {
    GreetingMenus& menus = context.greeting_menus;
    // A new pair gets an empty entry here, filled once its number is found.
    auto [made, added] = menus.made.try_emplace({std::string(sound), std::string(target)});
    if (!added) return made->second;

    while (menus.numbers_in_use.contains(std::to_string(menus.next))) ++menus.next;
    std::string number = std::to_string(menus.next++);
    menus.numbers_in_use.insert(number);
    made->second = number;

    // Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole sound is the name.
    const std::string_view name = sound.substr(sound.rfind('/') + 1);
    const std::string label = fmt::format("{} before {}", name, target);
    add_step(plan, fmt::format("menu {} as {}: {}, then {} rings", label, number, sound, target), "menu.add",
             {{"menu_number", number},
              {"menu_label", label},
              {"menu_announcement", sound},
              {"menu_timeout", target},
              {"menu_invalid", target}});
    // A menu without a key is no menu to call; with one, every other key goes where no key does.
    add_step(plan, fmt::format("menu {}: 0 goes to {}", label, target), "menu.choice",
             {{"choice_menu", number}, {"choice_digit", "0"}, {"choice_target", target}});
    return number;
}

}  // namespace quolix::moving
