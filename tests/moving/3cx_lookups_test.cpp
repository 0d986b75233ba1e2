/*
 * Runs XML lookups and outbound-rule helpers on small documents, lists and steps written inside
 * the tests, and compares the results with exact expected values. Where XML is involved, a test
 * parses its text, passes the root or one of its children to a lookup, and reduces the elements
 * found to short texts, so a failure shows which element was picked. The inputs put near misses
 * beside real matches: another letter case, padding, deeper nesting, missing children. A
 * default-constructed XmlElement plays the absent parent, for which the lookups must come back
 * empty. The tests share no state and can run in any order.
 */
#include "moving/3cx_lookups.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "moving/3cx_outbound_rules.hpp"

namespace quolix::moving {
namespace {

using Texts = std::vector<std::string_view>;

// A text that does not parse throws, which ends the calling test with the parser's message before
// any lookup runs. Callers keep the returned document in a local variable for as long as they use
// its elements and texts.
XmlDocument parsed(std::string text) {
    auto document = parse_xml(std::move(text));
    if (!document) throw std::runtime_error(document.error().text());
    return std::move(document).value();
}

// The `Number` texts of a list of elements, to compare which ones a lookup found.
Texts numbers_of(const std::vector<XmlElement>& elements) {
    Texts numbers;
    for (XmlElement element : elements) numbers.push_back(child_text(element, "Number"));
    return numbers;
}

// The "(none)" marker keeps a lookup that found nothing apart from one that found an element,
// which a plain empty text could not do.
std::string_view number_of(XmlElement element) { return element ? child_text(element, "Number") : "(none)"; }

TEST(LookupsOfThe3cxReader, FindOnlyDirectChildrenByTheirExactNames) {
    const XmlDocument document = parsed(R"(<DN>
        <ParkExtension><Number>800</Number></ParkExtension>
        <ParkExtension><Name>no number</Name></ParkExtension>
        <parkExtension><Number>801</Number></parkExtension>
        <Nested><ParkExtension><Number>802</Number></ParkExtension></Nested>
        <ExternalLine><Number>1</Number><gateway>Main</gateway></ExternalLine>
        <ExternalLine><Number>2</Number><Gateway> Main </Gateway></ExternalLine>
        <ExternalLine><Number>3</Number><Gateway>Main</Gateway></ExternalLine>
        <ExternalLineRule><Number>r1</Number></ExternalLineRule>
        <!-- <ExternalLineRule/> -->
        <ExternalLineRule><Number>r2</Number></ExternalLineRule>
        <OutboundParam ParamName="fromuserpart"><Number>p1</Number></OutboundParam>
        <OutboundParam><Number>p2</Number></OutboundParam>
        <OutboundParam ParamName="FromUserPart"><Number>p3</Number></OutboundParam>
        <FwdProfile><Name>Away</Name><Number>f1</Number></FwdProfile>
        <FwdProfile><Name> Available </Name><Number>f2</Number></FwdProfile>
        <Group><Name>Sales</Name><Number>g1</Number></Group>
        <Group><Name> __DEFAULT__ </Name><Number>g2</Number></Group>
    </DN>)");
    const XmlElement dn = document.root();
    const XmlElement none;

    // The second ParkExtension has no Number yet still adds an empty text, so the result has one
    // entry per matching element. 801 is missing because its tag starts in lower case, 802 because
    // it sits one level deeper.
    EXPECT_EQ(special_numbers(dn, "ParkExtension"), (Texts{"800", ""}));
    EXPECT_EQ(special_numbers(dn, "FaxExtension"), Texts{});
    EXPECT_EQ(special_numbers(none, "ParkExtension"), Texts{});

    struct Found {
        const char* name;
        XmlElement got;
        std::string_view want;
    } found[] = {
        {"the line whose gateway is trimmed to the wanted text", line_of_provider(dn, "Main"), "2"},
        {"wanted texts are not trimmed", line_of_provider(dn, " Main "), "(none)"},
        {"no line of an absent parent", line_of_provider(none, "Main"), "(none)"},
        {"the FromUserPart parameter, exact case", from_user_param(dn), "p3"},
        {"no parameter of an absent parent", from_user_param(none), "(none)"},
        {"the profile by its trimmed name", profile_named(dn, "Available"), "f2"},
        {"no profile of another name", profile_named(dn, "available"), "(none)"},
        {"the default group, its name trimmed", default_group(dn), "g2"},
        {"no default group of an absent parent", default_group(none), "(none)"},
    };
    for (const auto& f : found) EXPECT_EQ(number_of(f.got), f.want) << f.name;

    // The ExternalLine elements, whose tag is only the start of the wanted one, and the rule
    // inside the XML comment must not show up here.
    EXPECT_EQ(numbers_of(line_rule_elements(dn)), (Texts{"r1", "r2"}));
    EXPECT_EQ(numbers_of(line_rule_elements(none)), Texts{});
}

TEST(LookupsOfThe3cxReader, TellInternalGatewaysFromDeviceGateways) {
    const XmlDocument document = parsed(R"(<Gateways>
        <Gateway><Name>Main</Name><Internal>False</Internal><Number>1</Number></Gateway>
        <Gateway><Name>Main</Name><Internal> True </Internal><Number>2</Number></Gateway>
        <Gateway><Name>Lower</Name><Internal>true</Internal><Number>3</Number></Gateway>
        <Gateway><Name>Bare</Name><Number>4</Number></Gateway>
        <Gateway><Name>Empty</Name><Internal/><Number>5</Number></Gateway>
        <Other><Gateway><Name>Deep</Name><Internal>True</Internal></Gateway></Other>
    </Gateways>)");
    const XmlElement gateways = document.root();
    struct Case {
        std::string_view wanted;
        bool want;
    } cases[] = {{"Main", true}, {"Lower", false}, {"Bare", false}, {"Deep", false}, {"Missing", false}};
    // "Main" is true although the first gateway of that name says False, so the search must go on
    // past it to the second, whose " True " counts after trimming. "Lower" stays false because the
    // value is compared with its case, and "Deep" because only direct children are looked at.
    for (const auto& c : cases) EXPECT_EQ(is_internal_gateway(gateways, c.wanted), c.want) << c.wanted;
    EXPECT_FALSE(is_internal_gateway(XmlElement(), "Main"));

    // The walk holds the position between calls, so each call continues after the gateway returned
    // before.
    ChildWalk walk(gateways);
    Texts devices;
    while (XmlElement gateway = next_device_gateway(walk)) devices.push_back(child_text(gateway, "Number"));
    // Only gateway 2 is left out. A lower-case true, an empty Internal and a missing Internal all
    // count as a device gateway.
    EXPECT_EQ(devices, (Texts{"1", "3", "4", "5"}));
    EXPECT_TRUE(next_device_gateway(walk).empty()) << "used up stays used up";
    ChildWalk over_nothing{XmlElement()};
    EXPECT_TRUE(next_device_gateway(over_nothing).empty());
}

TEST(LookupsOfThe3cxReader, WalkMembersAndReadPeriods) {
    const XmlDocument document = parsed(R"(<Root>
        <Members><Member DN=" 100 "/><Member/><member DN="x"/><Member DN="101"/></Members>
        <PeriodsOfDay DayOfWeek="Monday">
          <PeriodOfDay begin="08:00" end="12:00"/><PeriodOfDay begin="13:00"/>
          <PeriodOfDay begin="13:00" end="17:00"/>
        </PeriodsOfDay>
    </Root>)");
    ChildWalk walk(child_element(document.root(), "Members"));
    std::vector<std::optional<std::string_view>> dns;
    // Four calls for two usable members: the last two show that the end is reported again and
    // again. The Member without a DN is skipped instead of ending the walk early.
    for (int i = 0; i < 4; ++i) dns.push_back(next_member_dn(walk));
    // The padding in " 100 " is kept, so a caller that needs the bare number has to trim it.
    EXPECT_EQ(dns, (std::vector<std::optional<std::string_view>>{" 100 ", "101", std::nullopt, std::nullopt}));
    ChildWalk over_nothing{XmlElement()};
    EXPECT_EQ(next_member_dn(over_nothing), std::nullopt);

    const auto periods = day_periods(child_element(document.root(), "PeriodsOfDay"));
    // The period with a begin but no end is dropped whole, so both halves of a pair come from the
    // same element.
    EXPECT_EQ(periods, (std::vector<TextPair>{{"08:00", "12:00"}, {"13:00", "17:00"}}));
    EXPECT_EQ(period_texts(periods), (std::vector<std::string>{"08:00 to 12:00", "13:00 to 17:00"}));
    EXPECT_TRUE(day_periods(XmlElement()).empty());
}

TEST(LookupsOfThe3cxReader, SplitListsAndKeepNumbersOnce) {
    // In the first row the literal is split before 102 because a hex escape takes in all hex
    // digits that follow it. The escaped bytes are a no-break space and an em space in UTF-8, and
    // both must be trimmed like plain blanks.
    struct Case {
        std::string_view text;
        Texts want;
    } cases[] = {
        {" 100 , ,101,\xc2\xa0" "102\xe2\x80\x83,", {"100", "101", "102"}},
        {"", {}},
        {"a;b , a", {"a;b", "a"}},
        {",,,", {}},
    };
    // Entries that are empty after trimming vanish, so ",,," gives an empty list. A semicolon does
    // not separate, which keeps "a;b" in one piece.
    for (const auto& c : cases) EXPECT_EQ(split_list(c.text), c.want) << c.text;

    NumberSet seen{"300"};
    // 300 is already in the set and the second 100 was added by the first, so both are dropped;
    // the rest keep their input order.
    EXPECT_EQ(new_numbers({"100", "300", "100", "200"}, seen), (Texts{"100", "200"}));
    EXPECT_EQ(seen, (NumberSet{"100", "200", "300"}));
    // The set carries over from the call above, so 200 is now known and only 400 is new.
    EXPECT_EQ(new_numbers({"200", "400"}, seen), (Texts{"400"}));
}

TEST(LookupsOfThe3cxReader, FindRecordingsByTheirFileName) {
    const std::vector<std::string> names = {
        "Certificates/welcome.wav", "httpprompts/Welcome.WAV", "welcome.wav", "Recordings/welcome.wav/",
        "Recordings/welcome.wave", "Other/WELCOME.wav", "Recordings/w\xc3\xa9lcome.wav"};
    // The text after the last slash is compared, or the whole name if there is no slash. The
    // Certificates entry is left out although its file name matches.
    EXPECT_EQ(backup_members_named(names, "welcome.wav"),
              (Texts{"httpprompts/Welcome.WAV", "welcome.wav", "Other/WELCOME.wav"}));
    EXPECT_EQ(backup_members_named(names, "w\xc3\x89lcome.wav"), Texts{}) << "only ASCII letters ignore case";
    // A name ending in a slash has an empty last part, so it matches the empty file name and not
    // "welcome.wav".
    EXPECT_EQ(backup_members_named(names, ""), Texts{"Recordings/welcome.wav/"});
    EXPECT_EQ(backup_members_named({}, "welcome.wav"), Texts{});
}

TEST(OutboundRuleLists, OrderRulesByPriorityKeepingTheDocumentOrderOfEqualOnes) {
    const XmlDocument document = parsed(R"(<OutboundRules>
        <OutboundRule><Name>a</Name><Priority>10</Priority></OutboundRule>
        <OutboundRule><Name>b</Name></OutboundRule>
        <OutboundRule><Name>c</Name><Priority>5</Priority></OutboundRule>
        <OutboundRule><Name>d</Name><Priority> 10 </Priority></OutboundRule>
        <OutboundRule><Name>e</Name><Priority>-3</Priority></OutboundRule>
        <OutboundRule><Name>f</Name><Priority>2147483647</Priority></OutboundRule>
        <OutboundRule><Name>g</Name><Priority>1.5</Priority></OutboundRule>
        <OutboundRule><Name>h</Name><Priority>+0</Priority></OutboundRule>
        <Other><OutboundRule><Name>deep</Name></OutboundRule></Other>
    </OutboundRules>)");
    auto rules = outbound_rule_elements(document.root());
    order_by_priority(rules);
    Texts order;
    for (XmlElement rule : rules) order.push_back(child_text(rule, "Name"));
    // The sort has to be stable. The priorities are e -3, h 0, c 5, then a and d both 10; b has
    // none, g is not a whole number, and both tie with f at 2147483647, so these three stay in
    // document order.
    EXPECT_EQ(order, (Texts{"e", "h", "c", "a", "d", "b", "f", "g"}));
    EXPECT_TRUE(outbound_rule_elements(XmlElement()).empty());
}

TEST(OutboundRuleLists, ReadPrioritiesAsSigned32BitNumbers) {
    struct Case {
        std::string priority;
        std::int32_t want;
    } cases[] = {
        {"7", 7}, {" 7 ", 7}, {"+7", 7}, {"-7", -7}, {"-2147483648", -2147483648}, {"2147483647", 2147483647},
        {"2147483648", 2147483647}, {"-2147483649", 2147483647}, {"", 2147483647}, {"+", 2147483647},
        {"1.0", 2147483647}, {"1 000", 2147483647}, {"++1", 2147483647}, {"x", 2147483647},
    };
    // Texts out of range are not clamped to the nearer limit: -2147483649 gives the largest value,
    // just like unreadable text, so such a rule sorts last and not first. One leading plus is
    // accepted, two are not.
    for (const auto& c : cases) {
        const XmlDocument document = parsed("<OutboundRule><Priority>" + c.priority + "</Priority></OutboundRule>");
        EXPECT_EQ(rule_priority(document.root()), c.want) << c.priority;
    }
    const XmlDocument without = parsed("<OutboundRule><Priority><!-- none -->1</Priority></OutboundRule>");
    EXPECT_EQ(rule_priority(without.root()), 2147483647) << "a comment before the text gives no text";
}

TEST(OutboundRuleLists, DescribeTheScopeOfARule) {
    const XmlDocument document = parsed(R"(<OutboundRule>
        <DNRanges>
          <DNRange><From>100</From><To>199</To></DNRange>
          <DNRange><From>300</From></DNRange>
          <DNRange><From>400</From><To> </To></DNRange>
          <DNRange/>
        </DNRanges>
        <DNGroups>
          <Group>__DEFAULT__</Group><Group/><Group>Sales</Group><Group> __DEFAULT__ </Group>
          <Group><!-- c -->Hidden</Group><Group><Name>Nested</Name></Group>
        </DNGroups>
        <OutboundRoutes>
          <OutboundRoute><Gateway>Main</Gateway><Prepend>1</Prepend></OutboundRoute>
          <OutboundRoute><Gateway> </Gateway><Prepend>2</Prepend></OutboundRoute>
          <OutboundRoute><Prepend>3</Prepend></OutboundRoute>
          <OutboundRoute><Gateway>Backup</Gateway><Prepend>4</Prepend></OutboundRoute>
        </OutboundRoutes>
    </OutboundRule>)");
    const XmlElement rule = document.root();
    const auto ranges = dn_range_texts(child_element(rule, "DNRanges"));
    // A missing or blank To leaves the From text alone, and a range without either still gives an
    // empty text, so results line up with the DNRange elements.
    EXPECT_EQ(ranges, (std::vector<std::string>{"100 to 199", "300", "400", ""}));
    const auto names = department_names(child_element(rule, "DNGroups"));
    // The default name is compared untrimmed here, unlike in default_group, so the padded one
    // stays in the list with its blanks. Groups without a text of their own are dropped.
    EXPECT_EQ(names, (Texts{"Sales", " __DEFAULT__ "}));
    EXPECT_EQ(rule_scope_texts({"100 to 199"}, {"Sales"}),
              (std::vector<std::string>{"extension 100 to 199", "the department Sales"}));
    EXPECT_TRUE(rule_scope_texts({}, {}).empty());
    EXPECT_TRUE(dn_range_texts(XmlElement()).empty());
    EXPECT_TRUE(department_names(XmlElement()).empty());

    Texts prepends;
    for (XmlElement route : gateway_routes(child_element(rule, "OutboundRoutes"))) {
        prepends.push_back(child_text(route, "Prepend"));
    }
    // Routes 2 and 3 are skipped because a blank Gateway counts the same as a missing one.
    EXPECT_EQ(prepends, (Texts{"1", "4"}));
    EXPECT_TRUE(gateway_routes(XmlElement()).empty());
    // The entries are copied as texts and not read as numbers, so "0" and "00" stay different.
    EXPECT_EQ(owned_texts({"0", "00"}), (std::vector<std::string>{"0", "00"}));
}

TEST(OutboundRuleLists, ParseLengths) {
    struct Case {
        std::string_view text;
        std::vector<std::uint64_t> want;
    } cases[] = {
        {"10, +11,,1a,-12", {10, 11}},
        {"", {}},
        {" 7 ,7", {7, 7}},
        {"18446744073709551615,18446744073709551616", {18446744073709551615ull}},
        {"+,-,++1", {}},
    };
    // An entry that is not wholly a number is dropped, so "1a" does not become 1. The largest
    // 64-bit value is kept, one more is dropped and not wrapped or clamped, and repeated lengths
    // stay.
    for (const auto& c : cases) EXPECT_EQ(parse_lengths(c.text), c.want) << c.text;
}

TEST(OutboundRuleLists, NameThePlannedTrunksOnceInByteOrder) {
    using nlohmann::json;
    // A braced list of pairs that start with a text becomes a JSON object, while json::array
    // forces an array, the shape that has no trunk_name to look up.
    const std::vector<Step> steps = {
        {"trunk b", "trunk.add", {{"trunk_name", "b"}}},
        {"trunk B", "trunk.add", {{"trunk_name", "B"}}},
        {"trunk b again", "trunk.add", {{"trunk_name", "b"}}},
        {"not a text", "trunk.add", {{"trunk_name", 5}}},
        {"not an object", "trunk.add", json::array({"c"})},
        {"another action", "trunk.update", {{"trunk_name", "d"}}},
        {"no name", "trunk.add", json::object()},
    };
    // "B" comes first because its byte, 0x42, is lower than 0x62 for "b", and the two count as
    // different trunks. The comparator is part of the set's type, so the expected value has to
    // spell it out to be comparable.
    EXPECT_EQ(planned_trunk_names(steps), (std::set<std::string, std::less<>>{"B", "b"}));
    EXPECT_TRUE(planned_trunk_names({}).empty());
}

}  // namespace
}  // namespace quolix::moving
