/*
 * Checks the small functions that turn texts, maps, pairs, JSON objects and query rows into lists
 * or find a name in one. Nearly all cases work on literals in memory. The last test needs a
 * database, because it gives collect_names and find_schedule_clash real rows and so holds the row
 * form of the clash search to the same matching as the form that takes texts.
 */
#include "snapshot/list_helpers.hpp"

#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include "support/test_database.hpp"

namespace quolix {
namespace {

using Texts = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ListHelpers, SplitNonempty) {
    struct Case {
        const char* name;
        std::string text;
        std::string separator;
        Texts want;
    };
    // The separator counts as a whole: "x,,y,,,,z" split at ",," has an empty piece between y and
    // z, which is dropped.
    const Case cases[] = {
        {"empty pieces at both ends and between", ",a,,b,", ",", {"a", "b"}},
        {"a two-character separator", "x,,y,,,,z", ",,", {"x", "y", "z"}},
        {"a single comma inside a two-character split stays", "a,b,,c", ",,", {"a,b", "c"}},
        {"nothing but separators", ",,,", ",", {}},
        {"the empty text", "", ",", {}},
        {"no separator in the text", "solo", ",", {"solo"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_nonempty(c.text, c.separator), c.want) << c.name;
}

TEST(ListHelpers, ValuesOfKeysTrimsAndSkipsBlanks) {
    // The value of "channel" is blank once trimmed, so it adds nothing, just like a key that is
    // not in the map.
    const std::map<std::string, std::string> parameters = {{"channel", " "}, {"peer", " SIP/12-0001 "}, {"other", "x"}};
    EXPECT_EQ(values_of_keys(parameters, {"channel", "peer"}), Texts{"SIP/12-0001"});
    EXPECT_EQ(values_of_keys(parameters, {"peer", "missing", "other"}), (Texts{"SIP/12-0001", "x"}))
        << "the keys' order, not the map's";
}

TEST(ListHelpers, MissingFromKeepsOrderAndDuplicates) {
    // Each entry is looked up by itself, so both b@x stay and keep their places.
    EXPECT_EQ(missing_from({"b@x", "a@x", "b@x", "c@x"}, {"a@x"}), (Texts{"b@x", "b@x", "c@x"}));
    EXPECT_EQ(missing_from({"a"}, {"A"}), Texts{"a"}) << "texts compare exactly";
    EXPECT_EQ(missing_from({}, {"a"}), Texts{});
}

TEST(ListHelpers, PairsWrittenAsLines) {
    EXPECT_EQ(list_new_passwords(Pairs{{"11", "abc"}, {"12", "d e"}}), (Texts{"11 abc", "12 d e"}));
    // An empty value is written as (none), and a value may hold an equals sign of its own.
    EXPECT_EQ(key_value_lines(Pairs{{"events_url", ""}, {"lookup_url", "https://p/l?a=b"}}),
              (Texts{"events_url=(none)", "lookup_url=https://p/l?a=b"}));
}

TEST(ListHelpers, TextEntriesKeepOnlyShortStrings) {
    // The limit is inclusive, and a text one character over it is dropped whole, not shortened.
    // Numbers, flags and null are not turned into text.
    const std::string longest(longest_text_entry, 'a');
    const std::string too_long(longest_text_entry + 1, 'b');
    nlohmann::json object = {{"kept", longest},     {"long", too_long}, {"number", 7},        {"flag", true},
                             {"none", nullptr},     {"list", {"x"}},    {"inner", {{"a", "b"}}}, {"empty", ""}};
    const std::map<std::string, std::string> want = {{"empty", ""}, {"kept", longest}};
    EXPECT_EQ(text_entries(object), want);
    EXPECT_TRUE(text_entries(nlohmann::json::array({"a"})).empty()) << "not an object";
    EXPECT_TRUE(text_entries(nlohmann::json()).empty());
}

// A missing address and an empty one both mean no contact.
TEST(ListHelpers, AcmeContacts) {
    EXPECT_EQ(acme_contacts(std::nullopt), Texts{});
    EXPECT_EQ(acme_contacts(std::string()), Texts{});
    EXPECT_EQ(acme_contacts(std::string("ops@example.org")), Texts{"mailto:ops@example.org"});
}

TEST(ListHelpers, ScheduleClashComparesSoundNameForms) {
    const Texts names = {"Standard", "Late Shift", "Frühdienst"};
    struct Case {
        const char* wanted;
        std::optional<std::string> want;
    };
    // Case, hyphens, runs of blanks and spelled-out umlauts do not tell names apart. What comes
    // back is the stored spelling, not the wanted one.
    const Case cases[] = {
        {"late shift", "Late Shift"},
        {"Late-Shift", "Late Shift"},
        {"  LATE   shift ", "Late Shift"},
        {"Fruehdienst", "Frühdienst"},
        {"Late Shifts", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(find_schedule_clash(names, c.wanted), c.want) << c.wanted;
    EXPECT_EQ(find_schedule_clash(Texts{}, "Standard"), std::nullopt) << "no schedules, no clash";
}

TEST(ListHelpers, NamesAndClashesFromRows) {
    testing::TestDatabase database(testing::Schema::migrated);
    // Standard is not inserted here, yet it is expected below: the migrated schema brings it
    // along.
    database.execute("INSERT INTO schedules (name, hours) VALUES ('Late Shift', 'x'), ('late-shift', 'y')");
    pqxx::connection connection(database.conninfo());
    pqxx::nontransaction work(connection);
    pqxx::result rows = work.exec("SELECT name FROM schedules ORDER BY name");
    EXPECT_EQ(collect_names(rows), (Texts{"Late Shift", "Standard", "late-shift"}));
    // Both inserted names match, so the order of the query decides which is reported.
    EXPECT_EQ(find_schedule_clash(rows, "LATE shift"), "Late Shift") << "the first match only";
}

}  // namespace
}  // namespace quolix
