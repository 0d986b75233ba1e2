#include "web/screen_presses.hpp"

#include <gtest/gtest.h>

namespace quolix::web {
namespace {

using nlohmann::json;

PressResult refused() { return PressResult{.sentence = "No.", .refused = true}; }
PressResult done(json values = json::object()) { return PressResult{.sentence = "Done.", .values = std::move(values)}; }

TEST(FormValuesAfterAction, TypedValuesComeBackOnlyWhereTheFormStaysOpen) {
    const json typed = {{"extension", "12"}, {"name", "Anna"}, {"mobile", true}, {"ring", 20},
                        {"long", std::string(longest_form_value + 1, 'x')},
                        {"just", std::string(longest_form_value, 'y')}};
    const FormValues kept = {{"extension", "12"}, {"name", "Anna"}, {"just", std::string(longest_form_value, 'y')}};
    struct Case {
        const char* name;
        const char* action;
        PressResult outcome;
        json arguments;
        FormValues want;
    } cases[] = {
        {"refused", "endpoint.add", refused(), typed, kept},
        {"done", "endpoint.add", done(), typed, {}},
        {"a find, done", "calls.find", done(), typed, kept},
        {"\".find\" alone is a find", ".find", done(), typed, kept},
        {"a name that only ends in \"find\"", "calls_find", done(), typed, {}},
        {"a report sent", "report.send", done(), typed, kept},
        {"arguments that are no object", "endpoint.add", refused(), json::array({"12"}), {}},
        {"no arguments", "endpoint.add", refused(), nullptr, {}},
        {"the outcome's values lie over the typed ones", "phone.pair",
         done({{"paired_token", "t0k"}, {"paired_setup", "https://pbx/api/setup/1"}}),
         {{"key", "anna"}, {"paired_token", "typed"}}, {{"paired_token", "t0k"}, {"paired_setup", "https://pbx/api/setup/1"}}},
        {"over a refusal's arguments too", "endpoint.add", PressResult{.values = {{"name", "B"}}, .refused = true},
         {{"name", "A"}, {"extension", "12"}}, {{"name", "B"}, {"extension", "12"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(form_values_after_action(c.action, c.outcome, c.arguments), c.want) << c.name;
}

TEST(ScreenAfterPress, TheAreaTheArgumentsNameElseTheActions) {
    struct Case {
        const char* name;
        json request;
        Area area;
    } cases[] = {
        {"the arguments' area", {{"action", "endpoint.add"}, {"arguments", {{"area", "queues"}}}}, Area::of(AreaKind::queues)},
        {"an empty area is the Overview", {{"action", "endpoint.add"}, {"arguments", {{"area", ""}}}},
         Area::of(AreaKind::overview)},
        {"an area that is no text", {{"action", "endpoint.add"}, {"arguments", {{"area", 1}}}}, Area::of(AreaKind::extensions)},
        {"no arguments", {{"action", "endpoint.add"}}, Area::of(AreaKind::extensions)},
        {"no object at all", json::array(), area_of_action("")},
    };
    for (const auto& c : cases) EXPECT_EQ(screen_after_press(c.request, done()).area, c.area) << c.name;

    EXPECT_EQ(screen_after_press({{"action", "open"}}, done()).said, "Done.");
    EXPECT_EQ(screen_after_press({{"action", "open"}}, PressResult{}).said, std::nullopt) << "an empty sentence is none";
    const auto after = screen_after_press({{"action", "queue.add"}, {"arguments", {{"number", "7"}}}}, refused());
    EXPECT_EQ(after.action, "queue.add");
    EXPECT_EQ(after.form, (FormValues{{"number", "7"}}));
}

}  // namespace
}  // namespace quolix::web
