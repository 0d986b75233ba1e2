/*
 * Pins how a dialled number is held against an Asterisk dial pattern, and what the routing code
 * builds on that. The first table calls the matcher directly with numbers that must and must not
 * fit. The next test puts patterns into routes and asks which numbers none of them carries, and
 * the last one turns a single route into its list of trunks and its dial expression. Rows share no
 * state, so they can be added or reordered freely, and each failure is labelled with its row's
 * name.
 */
#include "asterisk/dial_patterns.hpp"

#include <gtest/gtest.h>

namespace quolix::asterisk {
namespace {

// Either list may be empty, which claims nothing for that side. An empty string inside a list is a
// real entry: the empty number.
struct PatternCase {
    const char* name;
    std::string pattern;
    std::vector<std::string> matching;
    std::vector<std::string> not_matching;
};

// The pattern has to cover the whole number unless it reaches a dot or a bang. For "_0X." and
// "030", 0 takes the 0, X the 3 and the dot the last 0; "03" fails because the dot gets nothing.
TEST(MatchDialPattern, PatternsAgainstNumbers) {
    // Sets need the most care. In "_[0-24-5#]" the dashes form the ranges 0-2 and 4-5, so 3 and
    // "-" are not members; a dash at either edge of a set is a member. Characters are compared as
    // code points: ö lies between ä and ü and counts as one character, though UTF-8 stores it in
    // two bytes.
    const PatternCase cases[] = {
        {"dot needs one more character", "_0X.", {"030", "0301", "0301234567"}, {"03", "0", "130", ""}},
        {"international prefix", "_00X.", {"0049", "00441"}, {"004", "0149"}},
        {"set of two digits", "_11[02]", {"110", "112"}, {"111", "1100", "11"}},
        {"bang takes the rest, nothing included", "_X!", {"5", "5123"}, {"", "a5"}},
        {"bang alone matches the empty number", "_!", {"", "anything"}, {}},
        {"range in a set", "_[1-3]X", {"10", "25", "39"}, {"45", "05", "2"}},
        {"dash first in a set stands for itself", "_[-5]X", {"-1", "51"}, {"41", "01"}},
        {"dash last in a set stands for itself", "_[a-]X", {"a1", "-1"}, {"b1", "1"}},
        {"set and range mixed", "_[0-24-5#]", {"0", "2", "4", "5", "#"}, {"3", "6", "-"}},
        {"set without its closing bracket runs to the end", "_[12", {"1", "2"}, {"[", "12", ""}},
        {"empty set matches nothing", "_[]X", {}, {"1", "]1", ""}},
        {"dashes outside a set are ignored", "_0-30-X", {"0301", "0309"}, {"030", "03011", "0-301"}},
        {"runs of dashes too", "_1---2", {"12"}, {"1-2", "1---2"}},
        {"X is a digit, not a letter", "_X", {"0", "9"}, {"x", "A", "", "12"}},
        {"lower-case x is the same", "_x", {"7"}, {"x"}},
        {"Z is 1 to 9", "_Z", {"1", "9"}, {"0", "Z"}},
        {"N is 2 to 9, either case", "_nN", {"22", "99"}, {"12", "21", "n2"}},
        {"literal without underscore", "110", {"110"}, {"_110", "1100", "11"}},
        {"literal that looks like a pattern", "0X.", {"0X."}, {"030", "0301"}},
        {"underscore with plain digits", "_110", {"110"}, {"112", "1101"}},
        {"empty pattern is the empty literal", "", {""}, {"1"}},
        {"plus stands for itself", "_+X.", {"+49", "+4930"}, {"49", "+4"}},
        {"star and hash stand for themselves", "_*X#", {"*1#"}, {"*11", "11#"}},
        {"other letters stand for themselves", "_AbX", {"Ab5"}, {"ab5", "AB5"}},
        {"underscore alone matches only the empty number", "_", {""}, {"1"}},
        {"non-ASCII compared by code point", "_[ä-ü]X", {"ö1", "ä2"}, {"a1", "\xc3\x1"}},
        {"dot after the whole pattern part", "_12.", {"123", "12ab"}, {"12"}},
        {"what follows a dot does not count", "_1.5", {"12", "19"}, {"1"}},
        {"what follows a bang does not count", "_1!X", {"1", "1a"}, {"2"}},
    };
    for (const auto& c : cases) {
        for (const auto& number : c.matching) {
            EXPECT_TRUE(match_dial_pattern(c.pattern, number)) << c.name << ": " << c.pattern << " against " << number;
        }
        for (const auto& number : c.not_matching) {
            EXPECT_FALSE(match_dial_pattern(c.pattern, number)) << c.name << ": " << c.pattern << " against " << number;
        }
    }
}

// The trunk name is arbitrary, as these checks depend only on the pattern.
DialRoute route(std::string pattern) { return DialRoute{.pattern = std::move(pattern), .trunk_name = "sipgate"}; }

TEST(FindUncarriedNumbers, EmergencyNumbersForTheRoutesGiven) {
    struct Case {
        const char* name;
        std::vector<std::string> patterns;
        // In the order of emergency_numbers, so 110 stands before 112.
        std::vector<std::string> want;
    };
    // "_11XX" asks for four digits and so misses 110, while "_X." takes the 1 with X and the rest
    // with the dot. One fitting route is enough to carry a number.
    const Case cases[] = {
        {"no routes carry nothing", {}, {"110", "112"}},
        {"national and international routes miss both", {"_0X.", "_00X."}, {"110", "112"}},
        {"a route for both", {"_0X.", "_00X.", "_11[02]"}, {}},
        {"one of them as a literal", {"112"}, {"110"}},
        {"a catch-all carries everything", {"_X."}, {}},
        {"a pattern one digit too long carries neither", {"_11XX"}, {"110", "112"}},
        {"the order of routes does not matter", {"_110", "_0X.", "112"}, {}},
    };
    for (const auto& c : cases) {
        RoutingTables tables;
        for (const auto& pattern : c.patterns) tables.routes.push_back(route(pattern));
        EXPECT_EQ(find_uncarried_numbers(emergency_numbers, tables), c.want) << c.name;
    }

    RoutingTables tables;
    tables.routes.push_back(route("_11[02]"));
    // A list of its own, out of numeric order, shows that the result follows the input and is not
    // sorted.
    const std::string_view numbers[] = {"0301", "112", "999", "110"};
    EXPECT_EQ(find_uncarried_numbers(numbers, tables), (std::vector<std::string>{"0301", "999"}))
        << "input order kept, carried ones left out";
}

TEST(OutboundRouteData, TrunkChainAndDialExpression) {
    struct Case {
        const char* name;
        DialRoute route;
        std::vector<std::string> chain;
        // Text for Asterisk to evaluate. With strip 1 and prepend "+49", a dialled 0301234 goes
        // out as +49301234, because ${EXTEN:1} leaves out the first digit.
        std::string dialled;
    };
    // The row with strip -3 matters because Asterisk reads ${EXTEN:-3} as the last three digits; a
    // negative value must therefore never reach the expression.
    const Case cases[] = {
        {"one trunk, number unchanged", {.pattern = "_0X.", .trunk_name = "a"}, {"a"}, "${EXTEN}"},
        {"fallbacks in order, repeats kept",
         {.pattern = "_0X.", .trunk_name = "a", .fallback_trunks = {"b", "a", "c"}},
         {"a", "b", "a", "c"},
         "${EXTEN}"},
        {"strip and prepend",
         {.pattern = "_0X.", .trunk_name = "a", .strip = 1, .prepend = "+49"},
         {"a"},
         "+49${EXTEN:1}"},
        {"negative strip counts as none",
         {.pattern = "_0X.", .trunk_name = "a", .strip = -3, .prepend = "0"},
         {"a"},
         "0${EXTEN}"},
        {"strip without prepend", {.pattern = "_0X.", .trunk_name = "a", .strip = 2}, {"a"}, "${EXTEN:2}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trunk_chain(c.route), c.chain) << c.name;
        EXPECT_EQ(dial_expression(c.route), c.dialled) << c.name;
    }
}

}  // namespace
}  // namespace quolix::asterisk
