#include "surface/caller_card.hpp"

#include <gtest/gtest.h>

#include "support/languages.hpp"
#include "support/widget_text_check.hpp"

namespace quolix {
namespace {

using testing::in_root;

using quolix::testing::en;
using quolix::testing::de;

const std::string remember_form =
    "    Note(text: \"Not in the phonebook.\", soft: true),\n"
    "    Field(legend: \"Name\", name: \"name\", hint: \"Who is this?\"),\n"
    "    Action(label: \"Remember them\", onTap: event \"contact.add\" { \"number\": \"0301234\" }),\n";

TEST(CallerCard, TheCallingSectionByWhatThePhoneBookKnows) {
    const std::string number_fact = "    Fact(legend: \"Number\", value: \"0301234\", figures: true),\n";
    struct Case {
        const char* name;
        std::optional<std::string> contact;
        std::optional<std::string> company;
        std::string inside;
    } cases[] = {
        {"unknown: the form to remember them", std::nullopt, std::nullopt, number_fact + remember_form},
        {"a company without a name is still unknown", std::nullopt, "Acme", number_fact + remember_form},
        {"known with a company", "Dora Dach", "Acme",
         number_fact + "    Fact(legend: \"Name\", value: \"Dora Dach\", figures: false),\n"
                       "    Fact(legend: \"Company\", value: \"Acme\", figures: false),\n"},
        {"known with an empty company", "Dora Dach", "",
         number_fact + "    Fact(legend: \"Name\", value: \"Dora Dach\", figures: false),\n"},
        {"known without a company", "Dora Dach", std::nullopt,
         number_fact + "    Fact(legend: \"Name\", value: \"Dora Dach\", figures: false),\n"},
    };
    for (const auto& c : cases) {
        const ScreenAnswer card = render_caller_card("0301234", c.contact, c.company, {}, en);
        EXPECT_EQ(card.widgets, in_root("  Section(title: \"Calling\", children: [\n" + c.inside + "  ]),\n")) << c.name;
        EXPECT_FALSE(card.who || card.said || card.rail || card.live) << c.name;
        SCOPED_TRACE(c.name);
        testing::expect_widget_text_ok(card.widgets);
    }
}

TEST(CallerCard, EarlierCallsAsLines) {
    struct Case {
        const char* name;
        EarlierCall call;
        std::string line;
    } cases[] = {
        {"picked up by 12 after 95 seconds",
         {.started = "03.02. 09:15", .answered = true, .answered_by = "12", .talk_ms = 95'000},
         "Line(title: \"03.02. 09:15 · picked up by 12\", figure: \"1:35\", state: \"ready\", badge: \"answered\")"},
        {"answered by nobody known", {.started = "03.02. 09:15", .answered = true, .talk_ms = 59'999},
         "Line(title: \"03.02. 09:15 · answered\", figure: \"59s\", state: \"ready\", badge: \"answered\")"},
        {"nobody picked up, no talk time", {.started = "03.02. 09:15"},
         "Line(title: \"03.02. 09:15 · nobody picked up\", state: \"live\", badge: \"missed\")"},
        {"no start time", {.talk_ms = 60'000},
         "Line(title: \" · nobody picked up\", figure: \"1:00\", state: \"live\", badge: \"missed\")"},
        {"waited in a queue and gave up",
         {.started = "03.02. 09:15", .queue = "Sales", .waited_ms = 42'500, .abandoned = true},
         "Line(title: \"03.02. 09:15 · waited 42s in Sales · gave up waiting\", state: \"live\", badge: \"missed\")"},
        {"through a queue, wait unknown", {.started = "03.02. 09:15", .answered = true, .answered_by = "12", .queue = "Sales"},
         "Line(title: \"03.02. 09:15 · in Sales · picked up by 12\", state: \"ready\", badge: \"answered\")"},
    };
    for (const auto& c : cases) {
        const ScreenAnswer card = render_caller_card("0301234", "Dora", std::nullopt, {c.call}, en);
        const std::string before = "  Section(title: \"Before this\", children: [\n    " + c.line + ",\n  ]),\n";
        EXPECT_NE(card.widgets.find(before), std::string::npos) << c.name << "\n" << card.widgets;
        SCOPED_TRACE(c.name);
        testing::expect_widget_text_ok(card.widgets);
    }
}

TEST(CallerCard, KeepsTheOrderOfTheCallsAndSpeaksGerman) {
    const std::vector<EarlierCall> calls = {
        {.started = "04.02. 10:00", .answered = true, .answered_by = "12", .talk_ms = 61'000},
        {.started = "03.02. 09:15"},
    };
    const ScreenAnswer card = render_caller_card("0301234", std::nullopt, std::nullopt, calls, de);
    EXPECT_EQ(card.widgets,
              in_root("  Section(title: \"Es ruft an\", children: [\n"
                      "    Fact(legend: \"Nummer\", value: \"0301234\", figures: true),\n"
                      "    Note(text: \"Nicht im Telefonbuch.\", soft: true),\n"
                      "    Field(legend: \"Name\", name: \"name\", hint: \"Wer ist das?\"),\n"
                      "    Action(label: \"Merken\", onTap: event \"contact.add\" { \"number\": \"0301234\" }),\n"
                      "  ]),\n"
                      "  Section(title: \"Zuvor\", children: [\n"
                      "    Line(title: \"04.02. 10:00 · angenommen von 12\", figure: \"1:01\", state: \"ready\", badge: \"angenommen\"),\n"
                      "    Line(title: \"03.02. 09:15 · niemand ging ran\", state: \"live\", badge: \"verpasst\"),\n"
                      "  ]),\n"));
}

TEST(CallerCard, AnEmptyNumberStillGivesTheCard) {
    const ScreenAnswer card = render_caller_card("", std::nullopt, std::nullopt, {}, en);
    EXPECT_NE(card.widgets.find("Fact(legend: \"Number\", value: \"\", figures: true)"), std::string::npos);
    EXPECT_NE(card.widgets.find("event \"contact.add\" { \"number\": \"\" }"), std::string::npos);
    testing::expect_widget_text_ok(card.widgets);
}

}  // namespace
}  // namespace quolix
