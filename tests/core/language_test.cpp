#include "core/language.hpp"

#include <map>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "core/catalogue_table.hpp"

namespace quolix {
namespace {

std::multiset<std::string> placeholders_of(std::string_view text) {
    static const std::regex placeholder(R"(\{[a-z_]+\})");
    std::multiset<std::string> found;
    std::string owned(text);
    for (auto it = std::sregex_iterator(owned.begin(), owned.end(), placeholder); it != std::sregex_iterator(); ++it) {
        found.insert(it->str());
    }
    return found;
}

TEST(Catalogue, EveryGermanTextKeepsExactlyThePlaceholdersOfItsKey) {
    for (const auto& row : catalogue_table()) {
        EXPECT_EQ(placeholders_of(row.german), placeholders_of(row.english)) << row.english;
    }
}

// The verbs' rows stand apart from the screens' and say the same of their placeholders; a key in
// both would leave one German text unused.
TEST(Catalogue, TheVerbsRowsKeepTheirPlaceholdersAndRepeatNoKey) {
    std::set<std::string_view> screens;
    for (const auto& row : catalogue_table()) screens.insert(row.english);
    for (const auto& row : verb_catalogue_table()) {
        EXPECT_EQ(placeholders_of(row.german), placeholders_of(row.english)) << row.english;
        EXPECT_FALSE(screens.contains(row.english)) << row.english;
        EXPECT_EQ(translate(Language::german, row.english), row.german) << row.english;
    }
}

TEST(Catalogue, RepeatedKeysCarryTheSameGermanText) {
    std::map<std::string_view, std::string_view> seen;
    for (const auto& row : catalogue_table()) {
        auto [it, fresh] = seen.emplace(row.english, row.german);
        if (!fresh) {
            EXPECT_EQ(it->second, row.german) << row.english;
        }
    }
}

TEST(Catalogue, GermanTextsUseTheEnDashNotTheEnglishLongDash) {
    for (const auto& row : catalogue_table()) {
        EXPECT_EQ(row.german.find("\u2014"), std::string_view::npos) << row.english;
    }
}

TEST(Translate, LooksUpExactBytesOnlyInGerman) {
    EXPECT_EQ(translate(Language::german, "‹ Administration"), "‹ Verwaltung");
    EXPECT_EQ(translate(Language::german, "done"), "erledigt");
    EXPECT_EQ(translate(Language::english, "done"), "done");
    for (const char* near_miss : {"DONE", "done.", "done ", "never in the catalogue"}) {
        EXPECT_EQ(translate(Language::german, near_miss), near_miss);
    }
}

TEST(Translate, FillsPlaceholdersAfterTranslating) {
    EXPECT_EQ(say(Language::german, "{days} days", {{"days", "3"}}), "3 Tage");
    EXPECT_EQ(say(Language::german, "Could not add {username}: {error}", {{"username", "anna"}, {"error", "kaputt"}}),
              "anna konnte nicht hinzugefügt werden: kaputt");
    EXPECT_EQ(fill("{a} and {a} but {b}", {{"a", "x"}}), "x and x but {b}") << "every occurrence; unknown stay";
}

TEST(Translate, FillingLooksAtTheTextAloneNeverAtTheValues) {
    struct Case {
        const char* name;
        std::string text;
        std::string filled;
    } cases[] = {
        {"a value that names a later placeholder stays as given", "{extension} is not in queue {queue}.",
         "{queue}{queue} is not in queue 7{extension}."},
        {"braces that name nothing stay", "{} and {Queue} and {{queue}} and {queue", "{} and {Queue} and {7{extension}} and {queue"},
        {"a brace at the very end", "{queue}{", "7{extension}{"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fill(c.text, {{"extension", "{queue}{queue}"}, {"queue", "7{extension}"}}), c.filled) << c.name;
    }

    // A value of a megabyte made of placeholders, quoted by a sentence: the sentence grows by the
    // value once, not by the value times its placeholders.
    std::string huge;
    while (huge.size() < (1 << 20)) huge += "{queue}";
    const std::string said = say(Language::german, "{extension} is not in queue {queue}.",
                                 {{"extension", huge}, {"queue", std::string(100'000, 'A')}});
    EXPECT_LT(said.size(), huge.size() + 100'000 + 100);
    EXPECT_TRUE(said.starts_with(huge));
}

TEST(Language, ParseLanguage) {
    for (const char* tag : {"de", "DE", "de-AT", "de_DE", "De-ch", "  de  "}) {
        EXPECT_EQ(parse_language(tag), Language::german) << tag;
    }
    for (const char* tag : {"deu", "deutsch", "en", "en-DE", "", "d e"}) {
        EXPECT_EQ(parse_language(tag), Language::english) << tag;
    }
}

TEST(Language, ReadAcceptLanguage) {
    EXPECT_EQ(read_accept_language("de-DE,de;q=0.9,en;q=0.8"), Language::german);
    EXPECT_EQ(read_accept_language("en-US,de;q=0.9"), Language::english);
    EXPECT_EQ(read_accept_language("de;q=0.9"), Language::english);
    EXPECT_EQ(read_accept_language(" de , en"), Language::german);
    EXPECT_EQ(read_accept_language(std::nullopt), Language::english);
    EXPECT_EQ(read_accept_language("de\x01"), Language::english);
}

}  // namespace
}  // namespace quolix

namespace quolix {
namespace {

TEST(Catalogue, HoldsEveryListedKeyOnce) {
    std::set<std::string_view> keys;
    for (const auto& row : catalogue_table()) {
        EXPECT_TRUE(keys.insert(row.english).second) << "listed twice: " << row.english;
    }
    // Every listed text, and twenty-five more: the sentence for a person created without the
    // extension they asked for, the word that joins numbers (" or "), the refusal of an action
    // this build does not carry yet, the note where a part of a screen is not built yet, the two
    // refusals of recordings given for a move under a name its plan does not ask for, the words
    // that stand for the environment file where no file is named, and the title, three states and
    // three sentences of the finding that Asterisk does not get into its database, the sentence and
    // state of Asterisk refusing the manager login, the seven reasons why certificate files make
    // no working HTTPS, the mail of a message whose recording is too large to be attached, and
    // the two removals of an extension whose mailbox a caller is still speaking into (with and
    // without a mail address), the two mails of a message kept for a removed extension, the
    // answers of a new route and of a route switched off when the press makes them live, the
    // refusals of an argument that is no text and of a word a switch or choice does not take, the
    // seven texts of What is kept on what is written by itself and how to have it written, the
    // refusal of a new trunk's secret that is only the asterisks a secret is shown as, the refusal
    // of a route whose removed digits can leave nothing to dial, and the report's word for a moved
    // step that would send calls to what a refused step would have made, the three refusals of the
    // keys a new menu is made with, the refusal of a dump too big with what makes a dump smaller,
    // what the last backup left out, the state of a call that went round in a circle, the two
    // answers of a change that finds everything as asked already, a day off made switched off, the
    // settings changed at once (a recording switch that is neither all nor none, and a store that
    // failed), a recording put over one of its name that nothing plays, the refusal of an argument
    // sent under both of its names saying different things, of a pause reason sent with taking
    // calls again, the name's sign-in refusal that points to a known browser or network, and the
    // answer to a sign-in whose person could not be looked up.
    EXPECT_EQ(catalogue_table().size(), 1351u);
    EXPECT_EQ(catalogue_table().front().english, "‹ Administration");
    EXPECT_EQ(catalogue_table().back().english,
              "The database was loaded from {archive}, but {directory} could not take the archive's files ({why}): "
              "the files it had are back in place, and the archive's files for it wait in {staging}.");
    for (std::string_view key : {
             std::string_view(" · in {queue}"),
             std::string_view(" · waited {wait} in {queue}"),
             std::string_view(" as {caller}"),
             std::string_view("{sentence}\n\nThis is the phone system at {installation} saying so itself. Everything it "
                              "watches is on the overview, under What needs attention."),
         }) {
        EXPECT_EQ(keys.count(key), 1u) << key;
    }
}

TEST(Catalogue, TellingGermanRows) {
    struct Case {
        const char* english;
        const char* german;
    } cases[] = {
        {"Queue {number}", "Warteschlange {number}"},
        {"The routing was not applied: {why}", "Die Verdrahtung wurde nicht übernommen: {why}"},
        {"{waiting} waiting", "{waiting} warten"},
        {"Version", "Version"},
        {" · in {queue}", " · in {queue}"},
        {"Which calls", "Welche Anrufe"},
        {"holiday", "freier Tag"},
        {"switched off — the phone rings out", "ausgeschaltet – das Telefon klingelt, bis der Anrufer auflegt"},
    };
    for (const auto& c : cases) EXPECT_EQ(translate(Language::german, c.english), c.german) << c.english;
    EXPECT_EQ(translate(Language::german, "A sentence nobody wrote"), "A sentence nobody wrote");
}

}  // namespace
}  // namespace quolix
