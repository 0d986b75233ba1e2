#include "screens/build_screen.hpp"

#include <gtest/gtest.h>

#include "screens_fixture.hpp"
#include "surface/reply_text.hpp"
#include "support/widget_outline.hpp"
#include "support/widget_text_check.hpp"

namespace quolix {
namespace {

using testing::find_widgets;
using testing::read_widget_text;
using testing::RfwValue;
using testing::WidgetTextReading;
using Texts = std::vector<std::string>;

const Texts everything_heads = {"Extensions", "Calls",   "Wallboard", "Schedules", "Coming in",    "Getting out", "Ring groups",
                                "Queues",     "Menus",   "People",    "Recording", "Messages",     "What is kept", "Moving over"};

WidgetTextReading read_answer(const ScreenAnswer& answer) {
    auto reading = read_widget_text(answer.widgets);
    EXPECT_TRUE(reading.ok()) << reading.describe() << "\n" << answer.widgets;
    return reading;
}

Texts top_level_titles(const WidgetTextReading& reading, std::string_view widget) {
    Texts titles;
    for (const auto& w : reading.widgets) {
        if (w.text == widget) titles.push_back(w.text_of("title"));
    }
    return titles;
}

// Where the sentence stands: the index among the root's children of the one not-soft note with
// it, or -1; and how many notes carry it anywhere.
std::pair<int, int> said_note(const WidgetTextReading& reading, std::string_view said) {
    int at = -1;
    for (std::size_t i = 0; i < reading.widgets.size(); ++i) {
        const auto& w = reading.widgets[i];
        if (w.text == "Note" && w.text_of("text") == said && !w.member("soft")->flag) at = static_cast<int>(i);
    }
    int count = 0;
    for (const auto* note : find_widgets(reading, "Note")) count += note->text_of("text") == said ? 1 : 0;
    return {at, count};
}

ScreenInput input_for(std::optional<std::string> person) {
    ScreenInput input;
    input.snapshot.queues = {{.number = "700", .label = "Support"}};
    if (person) input.snapshot.first_steps = FirstSteps{.username = *person};
    return input;
}

TEST(RenderAdminArea, RailWhoAndLiveFollowThePerson) {
    struct Case {
        Area area;
        bool live;
        const char* rail_area;
    } cases[] = {
        {Area::of(AreaKind::overview), true, ""},
        {Area::of(AreaKind::extensions), true, "extensions"},
        {Area::of(AreaKind::calls), true, "calls"},
        {Area::of(AreaKind::board), true, "board"},
        {Area::of(AreaKind::queues), true, "queues"},
        {Area::of(AreaKind::groups), false, "groups"},
        {Area::of(AreaKind::move), false, "move"},
        {Area::of(AreaKind::everything), false, "everything"},
        {Area::of_thing(ThingKind::queue, "700"), false, "queues"},
        {Area::of_thing(ThingKind::queue, "gone"), false, "queues"},
    };
    for (const auto& c : cases) {
        for (std::optional<std::string> said : {std::optional<std::string>(), std::optional<std::string>("Done.")}) {
            SCOPED_TRACE(area_key(c.area) + (said ? " with a sentence" : ""));
            auto with = render_admin_area(input_for("anna"), c.area, said, {}, Language::english);
            ASSERT_TRUE(with.rail);
            EXPECT_EQ((*with.rail)["area"], c.rail_area);
            EXPECT_EQ(with.who, "anna");
            EXPECT_EQ(with.live, c.live);
            EXPECT_EQ(with.said, said) << "the sentence is carried for every area";
            testing::expect_surface_reply_ok(make_surface_reply(with));

            auto without = render_admin_area(input_for(std::nullopt), c.area, said, {}, Language::english);
            EXPECT_FALSE(without.rail || without.who || without.live);
            EXPECT_EQ(without.said, said);
            // Only the Overview's text is the person's own (their first steps, or without a person what to
            // change) and the Wallboard's, also inside Everything (a board that refreshes itself, or a button).
            const bool own_text = c.area.kind == AreaKind::overview || c.area.kind == AreaKind::board ||
                                  c.area.kind == AreaKind::everything;
            if (!own_text) {
                EXPECT_EQ(without.widgets, with.widgets) << "the person changes only what is around the text";
            }
            read_answer(with);
        }
    }
}

TEST(RenderAdminArea, WhereTheSentenceStands) {
    struct Case {
        Area area;
        int at;  // among the root's children
    } cases[] = {
        {Area::of(AreaKind::overview), 0},
        {Area::of(AreaKind::everything), 1},
        {Area::of(AreaKind::queues), 1},
        {Area::of(AreaKind::keeping), 1},
        {Area::of_thing(ThingKind::user, "anna"), 1},
    };
    ScreenInput input = input_for("anna");
    input.snapshot.users = {{.username = "anna"}};
    for (const auto& c : cases) {
        auto reading = read_answer(render_admin_area(input, c.area, "Done \"now\".", {}, Language::english));
        EXPECT_EQ(said_note(reading, "Done \"now\"."), std::make_pair(c.at, 1)) << area_key(c.area);
    }
    auto gone = read_answer(render_admin_area(input, Area::of_thing(ThingKind::user, "ben"), "Done.", {}, Language::english));
    ASSERT_EQ(gone.widgets.size(), 1u) << "the gone note stands alone, without the sentence";
    EXPECT_EQ(gone.widgets[0].text_of("text"), "There is no user called ben any more.");

    auto empty = render_admin_area(input, Area::of(AreaKind::overview), "", {}, Language::english);
    EXPECT_FALSE(empty.said) << "an empty sentence is no sentence";
    EXPECT_EQ(said_note(read_answer(empty), ""), std::make_pair(-1, 0));
}

TEST(RenderAdminArea, SectionsInTheirOrder) {
    auto everything = read_answer(render_admin_area(input_for("anna"), Area::of(AreaKind::everything), "Done.", {},
                                                    Language::english));
    ASSERT_GE(everything.widgets.size(), 3u);
    const auto& back = everything.widgets[0];
    EXPECT_EQ(back.text, "Action");
    EXPECT_EQ(back.text_of("label"), "‹ Administration");
    EXPECT_EQ(back.text_of("tone"), "(absent)");
    EXPECT_EQ(back.member("onTap")->text, "open");
    EXPECT_EQ(back.member("onTap")->text_of("area"), "");
    EXPECT_EQ(everything.widgets[1].text, "Note");
    EXPECT_EQ(everything.widgets[2].text_of("title"), "Extensions");
    EXPECT_EQ(top_level_titles(everything, "Head"), everything_heads) << "no Overview, then the fourteen in order";

    struct Case {
        AreaKind area;
        const char* head;
    } cases[] = {
        {AreaKind::overview, "Overview"}, {AreaKind::extensions, "Extensions"}, {AreaKind::board, "Wallboard"},
        {AreaKind::coming_in, "Coming in"},     {AreaKind::move, "Moving over"},
    };
    for (const auto& c : cases) {
        auto reading = read_answer(render_admin_area(input_for(std::nullopt), Area::of(c.area), std::nullopt, {},
                                                     Language::english));
        EXPECT_EQ(top_level_titles(reading, "Head"), Texts{c.head}) << c.head;
        for (const auto* action : find_widgets(reading, "Action")) {
            EXPECT_NE(action->text_of("label"), "‹ Administration") << c.head << ": only Everything leads back";
        }
    }

    auto german = read_answer(render_admin_area(input_for(std::nullopt), Area::of(AreaKind::everything), std::nullopt,
                                                {}, Language::german));
    EXPECT_EQ(german.widgets[0].text_of("label"), "‹ Verwaltung");
    EXPECT_EQ(top_level_titles(german, "Head").front(), "Nebenstellen");
    EXPECT_EQ(german.widgets[1].member("crumb")->text_of("label"), "Verwaltung");
}

class BuildScreen : public testing::ScreensTest {};

// Every area and every thing, in both languages, with and without a person: every text reads
// as the format says, every reply as the reply says.
TEST_F(BuildScreen, EveryScreenOfEveryKindReads) {
    install_every_kind();
    std::vector<Area> areas;
    for (auto kind : unit_areas) areas.push_back(Area::of(kind));
    for (const auto& key : every_thing_key()) areas.push_back(parse_area(key));
    for (const auto* gone : {"extension:99", "trunk:", "message:21/msg9999", "user:nobody \"x\""}) {
        areas.push_back(parse_area(gone));
    }
    for (const auto& area : areas) {
        for (auto language : {Language::english, Language::german}) {
            for (std::optional<std::string> person : {std::optional<std::string>(), std::optional<std::string>("anna")}) {
                SCOPED_TRACE(area_key(area) + (language == Language::german ? " de" : " en") + (person ? " anna" : ""));
                auto answer = build(area, {}, "Done \"now\"\t\\.", person, language);
                testing::expect_widget_text_ok(answer.widgets);
                testing::expect_surface_reply_ok(make_surface_reply(answer));
                EXPECT_EQ(answer.rail.has_value(), person.has_value());
            }
        }
    }
}

TEST_F(BuildScreen, ThingsOfTheFixtureAreFoundAndGoneOnesSaySo) {
    install_every_kind();
    for (const auto& key : every_thing_key()) {
        auto reading = read_answer(build(parse_area(key)));
        ASSERT_FALSE(reading.widgets.empty()) << key;
        EXPECT_EQ(reading.widgets[0].text, "Head") << key << ": the thing is found";
    }
    auto gone = read_answer(build(parse_area("extension:99"), {}, "Done."));
    ASSERT_EQ(gone.widgets.size(), 1u);
    EXPECT_EQ(gone.widgets[0].text_of("text"), "There is no extension called 99 any more.");
    EXPECT_EQ(gone.widgets[0].member("soft")->flag, true);
}

// The spool's messages reach the Messages area and the message's own screen; the webhook is
// shown by its host alone, never its path or credentials.
TEST_F(BuildScreen, TheMessagesAreaReadsTheSpoolAndTheWebhooksHost) {
    install_every_kind();
    env_.set("QUOLIX_ALERT_URL", "https://user:s3cret@hooks.example.org:8443/services/T0/B0/x?token=t#f");
    const auto answer = build(Area::of(AreaKind::messages));
    EXPECT_EQ(answer.widgets.find("s3cret"), std::string::npos);
    EXPECT_EQ(answer.widgets.find("services"), std::string::npos);
    const auto reading = read_answer(answer);
    const auto outline = testing::outline_of(reading);
    EXPECT_EQ(testing::lines_with(outline, "By webhook to"), (Texts{"    Fact By webhook to=hooks.example.org:8443"}));
    EXPECT_EQ(testing::lines_with(outline, "Voicemail="), (Texts{"  Fact Voicemail=a caller who reaches nobody can leave one"}));
    const auto tables = testing::find_widgets(reading, "Table");
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(testing::table_rows(*tables[0]), (Texts{R"("Ö \"x\"" <0301> | 21 | Thu Sep 17 08:05:09 AM UTC 2026 | 42s | waiting ~ live)"}));

    const auto message = read_answer(build(parse_area("message:21/msg0000")));
    EXPECT_EQ(message.widgets.at(0).text_of("subtitle"), "left Thu Sep 17 08:05:09 AM UTC 2026 · 42s");
}

TEST_F(BuildScreen, ThePersonGetsRailWhoAndFigures) {
    install_every_kind();
    auto answer = build(Area::of(AreaKind::overview), {}, std::nullopt, "anna", Language::german);
    EXPECT_EQ(answer.who, "anna");
    EXPECT_TRUE(answer.live);
    ASSERT_TRUE(answer.rail);
    const auto& change = (*answer.rail)["groups"][1]["items"];
    EXPECT_EQ(change[0]["detail"], "2 in diesem System");
    EXPECT_EQ(change[1]["detail"], "1 letzte, und wer sie angenommen hat");
    EXPECT_EQ(change[6]["detail"], "1 · 1 Agenten nehmen Anrufe an") << "the paused agent is not counted";
    EXPECT_EQ(change[9]["detail"], "ein · 1 warten");
    EXPECT_EQ(change[11]["detail"], "2 · 1 verwalten");
    EXPECT_EQ((*answer.rail)["groups"][0]["items"][1]["detail"], "0 warten");

    auto reply = make_surface_reply(answer);
    Texts members;
    const auto written = nlohmann::ordered_json::parse(reply.dump());
    for (const auto& [name, value] : written.items()) members.push_back(name);
    EXPECT_EQ(members, (Texts{"data", "live", "rail", "who", "widgets"}));

    auto app = build(Area::of(AreaKind::overview), {}, "Done.", std::nullopt, Language::german);
    EXPECT_FALSE(app.rail || app.who || app.live) << "the phone app's screen is built without a person";
    auto app_reply = make_surface_reply(app);
    EXPECT_FALSE(app_reply.contains("said")) << "the sentence reaches it only inside the text";
    EXPECT_NE(app.widgets.find("Done."), std::string::npos);
}

}  // namespace
}  // namespace quolix

namespace quolix {
namespace {

// The reply written straight into its body, escaped as it is written, is the reply of the built
// answer byte for byte: for every area and thing, for a person and for the phone app, with texts
// in it that are not UTF-8 (a sentence, a form's value that came back, a sound's file name).
TEST_F(BuildScreen, TheReplyWrittenOnceIsTheAnswersReply) {
    install_every_kind();
    folder_.write("sounds/ans\xe4ge.wav", "RIFF");
    std::vector<Area> areas;
    for (auto kind : unit_areas) areas.push_back(Area::of(kind));
    for (const auto& key : every_thing_key()) areas.push_back(parse_area(key));
    for (std::optional<std::string> person : {std::optional<std::string>(), std::optional<std::string>("anna")}) {
        ScreenInput input;
        testing::run_task([&]() -> Task<> {
            input.snapshot = co_await load_snapshot(state(), SnapshotArea::everything, nlohmann::json::object(), person);
        });
        input.alert_host = "hooks.example.org";
        input.public_url = "https://pbx.example.org/";
        for (const auto& area : areas) {
            for (const std::optional<std::string>& said : {std::optional<std::string>(), std::optional<std::string>("Done \"\xfe\".")}) {
                SCOPED_TRACE(area_key(area) + (person ? " anna" : "") + (said ? " said" : ""));
                const FormValues form = {{"calls_filter", "\t\"x\" \xc3"}};
                EXPECT_EQ(render_admin_reply(input, area, said, form, Language::german),
                          surface_reply_text(render_admin_area(input, area, said, form, Language::german)));
            }
        }
        // A screen that carries a form's values back is not live, whatever its area.
        const std::string kept = render_admin_reply(input, Area::of(AreaKind::queues), std::nullopt, {}, Language::english,
                                                    Refetch::never);
        EXPECT_EQ(nlohmann::json::parse(kept).value("live", false), false);
    }
}

}  // namespace
}  // namespace quolix
