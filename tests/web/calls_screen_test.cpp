// The Calls area as the web interface's presses answer it: the filter that came back picks the
// calls, and the spreadsheet link carries it under the public address.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "admin_routes.hpp"
#include "screens/build_screen.hpp"
#include "support/widget_text_check.hpp"
#include "web/screen_presses.hpp"
#include "web/surface_routes.hpp"

namespace quolix::web {
namespace {

using nlohmann::json;
using testing::as_admin;
using testing::Client;
using testing::Reply;
using Texts = std::vector<std::string>;

// The text of `key` of every widget named `widget` whose `by` is `value`.
Texts texts_where(const quolix::testing::WidgetTextReading& reading, const char* widget, const char* by,
                  const char* value, const char* key) {
    Texts texts;
    for (const auto* found : quolix::testing::find_widgets(reading, widget)) {
        if (found->text_of(by) == value) texts.push_back(found->text_of(key));
    }
    return texts;
}

struct CallsScreen : testing::AdminRoutes {
    CallsScreen() {
        Router router;
        add_screen_action_route(router, t.state);
        served.emplace(std::move(router));
    }

    quolix::testing::WidgetTextReading press(const json& arguments) {
        Client client(served->port());
        const json body = {{"action", "calls.find"}, {"arguments", arguments}};
        const Reply reply = client.request("POST", "/api/surface/action",
                                           {as_admin, "content-type: application/json", "accept-language: en"},
                                           body.dump());
        EXPECT_EQ(reply.status, 200u) << reply.body;
        const json answer = json::parse(reply.body);
        quolix::testing::expect_surface_reply_ok(answer);
        auto reading = quolix::testing::read_widget_text(answer["widgets"].get<std::string>());
        EXPECT_TRUE(reading.ok()) << reading.describe();
        return reading;
    }
};

TEST_F(CallsScreen, AFindPicksTheCallsAndLinksThemEncoded) {
    t.state->public_url = "https://pbx.example.org//";
    t.database.execute(
        "INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, talk_ms, human_answered_at, started_at) VALUES"
        " ('old', 'pbx', '0301', '10', '12', 5000, now() - interval '20 days', now() - interval '20 days'),"
        " ('new', 'pbx', '0302', '10', NULL, NULL, NULL, now() - interval '1 hour'),"
        " ('a b&ü', 'pbx', 'a b&ü', '10', '12', 61000, now(), now())");

    const auto found = press({{"calls_since", "30"}, {"calls_only", "answered"}, {"calls_queue", ""}, {"calls_filter", "a b&ü"}});
    EXPECT_EQ(texts_where(found, "Line", "title", "Download as a spreadsheet", "url"),
              Texts{"https://pbx.example.org/api/calls.csv?since=30&only=answered&queue=&filter=a%20b%26%C3%BC"});
    EXPECT_EQ(texts_where(found, "Choice", "name", "calls_since", "value"), Texts{"30"});
    EXPECT_EQ(texts_where(found, "Field", "name", "calls_filter", "value"), Texts{"a b&ü"});
    EXPECT_EQ(texts_where(found, "Tile", "legend", "Calls", "value"), Texts{"1"}) << "the one answered call that matches";

    const auto month = press({{"calls_since", "30"}, {"calls_only", "answered"}});
    EXPECT_EQ(texts_where(month, "Tile", "legend", "Calls", "value"), Texts{"2"});
    const auto week = press(json::object());
    EXPECT_EQ(texts_where(week, "Tile", "legend", "Calls", "value"), Texts{"2"}) << "the last seven days, every kind";
    EXPECT_EQ(texts_where(week, "Choice", "name", "calls_since", "value"), Texts{"(absent)"});
}

TEST(CallsFilter, ComesBackAfterAFindAndASentReportOnly) {
    const json arguments = {{"calls_since", "today"}, {"calls_only", "missed"}, {"report_mail", "a@example.org"}};
    const PressResult done{.sentence = "Done."};
    const PressResult refused{.sentence = "No.", .refused = true};
    struct Case {
        const char* action;
        PressResult outcome;
        const char* since;  // the When choice's value
        bool sheet_open;
    } cases[] = {
        {"calls.find", done, "today", true},
        {"report.send", done, "today", true},
        {"report.set", done, "(absent)", false},
        {"report.set", refused, "today", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.outcome.refused ? ", refused" : ", done"));
        const FormValues form = form_values_after_action(c.action, c.outcome, arguments);
        const ScreenAnswer answer =
            render_admin_area(ScreenInput{}, Area::of(AreaKind::calls), c.outcome.sentence, form, Language::english);
        const auto reading = quolix::testing::read_widget_text(answer.widgets);
        ASSERT_TRUE(reading.ok()) << reading.describe();
        EXPECT_EQ(texts_where(reading, "Choice", "name", "calls_since", "value"), Texts{c.since});
        EXPECT_EQ(texts_where(reading, "Choice", "name", "calls_only", "value"), Texts{c.since == std::string("today") ? "missed" : "(absent)"});
        const auto sheets = quolix::testing::find_widgets(reading, "Sheet");
        ASSERT_EQ(sheets.size(), 1u);
        EXPECT_EQ(sheets[0]->member("open") != nullptr, c.sheet_open);
        // The sentence stands once: inside the open sheet, or after the head.
        EXPECT_EQ(texts_where(reading, "Note", "text", c.outcome.sentence.c_str(), "text").size(), 1u);
    }
}

}  // namespace
}  // namespace quolix::web
