#include "api/bodies.hpp"

#include <string>
#include <variant>

#include <gtest/gtest.h>

namespace quolix::api {
namespace {

template <class Body>
std::string complaint_of(std::string_view text) {
    std::variant<Body, Complaint> read = read_body<Body>(text);
    if (std::holds_alternative<Body>(read)) return "(read)";
    const Complaint& complaint = std::get<Complaint>(read);
    const char* kind = complaint.kind == ComplaintKind::syntax  ? "syntax: "
                       : complaint.kind == ComplaintKind::shape ? "shape: "
                                                                : "unknown: ";
    return kind + complaint.text();
}

template <class Body>
Body read_or_fail(std::string_view text) {
    std::variant<Body, Complaint> read = read_body<Body>(text);
    if (const Complaint* complaint = std::get_if<Complaint>(&read)) {
        ADD_FAILURE() << text << ": " << complaint->text();
        return Body{};
    }
    return std::get<Body>(read);
}

struct Refused {
    const char* name;
    std::string complaint;
    std::string want;
};

TEST(BodyReader, WhatCannotBeTakenIsSaidWithItsPathAndPlace) {
    const Refused table[] = {
        {"an empty object lacks what must be given", complaint_of<AgentBody>("{}"),
         "shape: missing field `extension` at line 1 column 2"},
        {"null is no value for a field that must be given", complaint_of<AgentBody>(R"({"extension":null})"),
         "shape: extension: invalid type: null, expected a string at line 1 column 17"},
        {"a field twice, the first time null", complaint_of<NumberBody>(R"({"did":null,"did":"1"})"),
         "shape: duplicate field `did` at line 1 column 18"},
        {"an array one value short", complaint_of<ExtensionBody>(R"(["101","Anna",null,null,null])"),
         "shape: invalid length 5, expected struct ExtensionBody with 6 elements at line 1 column 29"},
        {"an array one value long", complaint_of<ExtensionBody>(R"(["101","Anna",null,null,null,true,1])"),
         "syntax: trailing characters at line 1 column 34"},
        {"an empty pause", complaint_of<PauseBody>("[]"),
         "shape: invalid length 0, expected struct PauseBody with 2 elements at line 1 column 2"},
        {"one element of one", complaint_of<AgentBody>("[]"),
         "shape: invalid length 0, expected struct AgentBody with 1 element at line 1 column 2"},
        {"a port above 16 bits", complaint_of<SettingsBody>(R"({"mail":{"port":70000}})"),
         "shape: mail.port: invalid value: integer `70000`, expected u16 at line 1 column 21"},
        {"a negative hour", complaint_of<SettingsBody>(R"({"report":{"hour":-1}})"),
         "shape: report.hour: invalid value: integer `-1`, expected u8 at line 1 column 20"},
        {"an hour above 8 bits", complaint_of<SettingsBody>(R"({"report":{"hour":256}})"),
         "shape: report.hour: invalid value: integer `256`, expected u8 at line 1 column 21"},
        {"a priority with a fraction", complaint_of<NumberBody>(R"({"priority":5.0})"),
         "shape: priority: invalid type: floating point `5.0`, expected i32 at line 1 column 15"},
        {"a priority with an exponent", complaint_of<NumberBody>(R"({"priority":1e2})"),
         "shape: priority: invalid type: floating point `100.0`, expected i32 at line 1 column 15"},
        {"a priority past 32 bits", complaint_of<NumberBody>(R"({"priority":2147483648})"),
         "shape: priority: invalid value: integer `2147483648`, expected i32 at line 1 column 22"},
        {"a day below zero", complaint_of<HolidayBody>(R"({"day":-3})"),
         "shape: day: invalid value: integer `-3`, expected u32 at line 1 column 9"},
        {"null among the members", complaint_of<GroupBody>(R"({"members":["a",null]})"),
         "shape: members[1]: invalid type: null, expected a string at line 1 column 20"},
        {"members that are no list", complaint_of<GroupBody>(R"({"members":"101"})"),
         "shape: members: invalid type: string \"101\", expected a sequence at line 1 column 16"},
        {"choices that are no map", complaint_of<MenuBody>(R"({"choices":[]})"),
         "shape: choices: invalid type: sequence, expected a map at line 1 column 11"},
        {"a choice that is no text", complaint_of<MenuBody>(R"({"choices":{"5":5}})"),
         "shape: choices.5: invalid type: integer `5`, expected a string at line 1 column 17"},
        {"a string as a body", complaint_of<AgentBody>(R"("x")"),
         "shape: invalid type: string \"x\", expected struct AgentBody at line 1 column 3"},
        {"null as a body", complaint_of<TrunkBody>("null"),
         "shape: invalid type: null, expected struct TrunkBody at line 1 column 4"},
        {"a mail that is a list too short", complaint_of<SettingsBody>(R"({"mail":[]})"),
         "shape: mail: invalid length 0, expected struct MailBody with 6 elements at line 1 column 10"},
        {"a text where a flag belongs", complaint_of<TrunkBody>(R"({"active":"yes"})"),
         "shape: active: invalid type: string \"yes\", expected a boolean at line 1 column 15"},
        {"a place on the second line", complaint_of<TrunkBody>("{\n  \"name\": 5\n}"),
         "shape: name: invalid type: integer `5`, expected a string at line 2 column 11"},
        {"something after the body", complaint_of<TrunkBody>("{} x"), "syntax: trailing characters at line 1 column 4"},
        {"a second body", complaint_of<TrunkBody>("{}{}"), "syntax: trailing characters at line 1 column 3"},
        {"an empty text", complaint_of<TrunkBody>(""), "syntax: EOF while parsing a value at line 1 column 0"},
        {"blanks only", complaint_of<TrunkBody>(" \n "), "syntax: EOF while parsing a value at line 2 column 1"},
        {"no colon", complaint_of<TrunkBody>(R"({"name" "x"})"), "syntax: expected `:` at line 1 column 9"},
        {"a trailing comma", complaint_of<TrunkBody>(R"({"name":"x",})"), "syntax: trailing comma at line 1 column 13"},
        {"a key without quotes", complaint_of<TrunkBody>("{name:1}"), "syntax: key must be a string at line 1 column 2"},
        {"cut short in a value", complaint_of<TrunkBody>(R"({"name":)"), "syntax: name: EOF while parsing a value at line 1 column 8"},
        {"cut short in an object", complaint_of<TrunkBody>(R"({"name":"x")"), "syntax: EOF while parsing an object at line 1 column 11"},
        {"cut short in a string", complaint_of<TrunkBody>(R"({"name":"x)"), "syntax: name: EOF while parsing a string at line 1 column 10"},
        {"a bad word", complaint_of<TrunkBody>(R"({"active":tru})"), "syntax: active: expected ident at line 1 column 14"},
        {"a bad escape", complaint_of<TrunkBody>(R"({"name":"\x"})"), "syntax: name: invalid escape at line 1 column 11"},
        {"a lone surrogate", complaint_of<TrunkBody>(R"({"name":"\ud800"})"),
         "syntax: name: lone leading surrogate in hex escape at line 1 column 15"},
        {"a raw line break in a string", complaint_of<TrunkBody>("{\"name\":\"a\nb\"}"),
         "syntax: name: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
        {"bytes that are not UTF-8", complaint_of<TrunkBody>("{\"name\":\"\xff\"}"),
         "syntax: name: invalid unicode code point at line 1 column 11"},
        {"a number with a leading zero", complaint_of<NumberBody>(R"({"priority":01})"),
         "syntax: priority: invalid number at line 1 column 14"},
        {"a key that is no field, whatever it holds", complaint_of<TrunkBody>(R"({"name":"main","other":x})"),
         "unknown: unknown field `other`, expected `name`, `host`, `username`, `secret`, `from_user`, `caller` or "
         "`active` at line 1 column 23"},
        {"a key that is no field of a body inside", complaint_of<SettingsBody>(R"({"mail":{"hots":"h"}})"),
         "unknown: mail: unknown field `hots`, expected `host`, `port`, `username`, `password`, `from` or `tls` at "
         "line 1 column 16"},
        {"a key in another letter case", complaint_of<TrunkBody>(R"({"Name":"main"})"),
         "unknown: unknown field `Name`, expected `name`, `host`, `username`, `secret`, `from_user`, `caller` or "
         "`active` at line 1 column 8"},
    };
    for (const Refused& row : table) EXPECT_EQ(row.complaint, row.want) << row.name;
}

TEST(BodyReader, NullIsNotGivenAndEmptyIsGiven) {
    EXPECT_EQ(read_or_fail<ExtensionBody>("{}"), ExtensionBody{});
    EXPECT_EQ(read_or_fail<ExtensionBody>(R"({"display_name":null,"mail":null})"), ExtensionBody{});
    EXPECT_EQ(read_or_fail<ExtensionBody>(R"({"display_name":"","mail":"a\u00e9\"b"})"),
              (ExtensionBody{.display_name = "", .mail = "a\xc3\xa9\"b"}));
    EXPECT_EQ(read_or_fail<GroupBody>(R"({"members":[]})").members, std::vector<std::string>{});
    EXPECT_EQ(read_or_fail<GroupBody>(R"({"members":null})").members, std::nullopt);
    EXPECT_EQ(read_or_fail<SettingsBody>(R"({"mail":{}})").mail, MailBody{});
    EXPECT_EQ(read_or_fail<SettingsBody>(R"({"mail":null})").mail, std::nullopt);
    EXPECT_EQ(read_or_fail<TrunkBody>(R"({"name":"\ud83d\ude00"})").name, "\xf0\x9f\x98\x80");
}

TEST(BodyReader, BlanksMayStandAnywhereBetweenTokens) {
    EXPECT_EQ(read_or_fail<TrunkBody>(" { \"host\" : \"h\" , \"name\" : \"main\" } \n\t "),
              (TrunkBody{.name = "main", .host = "h"}));
}

TEST(BodyReader, TheArrayFormGivesTheFieldsInOrder) {
    EXPECT_EQ(read_or_fail<ExtensionBody>(R"(["101","Anna",null,null,null,true])"),
              read_or_fail<ExtensionBody>(R"({"extension":"101","display_name":"Anna","woken":true})"));
    EXPECT_EQ(read_or_fail<PauseBody>("[true]"), (PauseBody{.paused = true}));
    EXPECT_EQ(read_or_fail<PauseBody>(R"([false,"lunch"])"), (PauseBody{.paused = false, .reason = "lunch"}));
    EXPECT_EQ(read_or_fail<SettingsBody>(R"([null,null,null,null,["h",25,null,null,"f",""],null])").mail,
              (MailBody{.host = "h", .port = 25, .from = "f", .tls = ""}));
}

TEST(BodyReader, ChoicesAreHeldInByteOrderAndTheLastOfAKeyWins) {
    const MenuBody menu = read_or_fail<MenuBody>(R"({"choices":{"2":"a","1":"b","2":"c","#":"d"}})");
    ASSERT_TRUE(menu.choices);
    EXPECT_EQ(*menu.choices, (std::map<std::string, std::string>{{"#", "d"}, {"1", "b"}, {"2", "c"}}));
}

TEST(BodyReader, IntegersTakeTheirWholeRange) {
    EXPECT_EQ(read_or_fail<NumberBody>(R"({"priority":-2147483648})").priority, -2147483648LL);
    EXPECT_EQ(read_or_fail<NumberBody>(R"({"priority":2147483647})").priority, 2147483647);
    EXPECT_EQ(read_or_fail<HolidayBody>(R"({"day":4294967295})").day, 4294967295u);
    EXPECT_EQ(read_or_fail<SettingsBody>(R"({"mail":{"port":65535},"report":{"hour":0}})").mail->port, 65535);
    EXPECT_EQ(read_or_fail<SettingsBody>(R"({"report":{"hour":-0}})").report->hour, 0);
}

TEST(BodyReader, ReadInPiecesEveryCutIsAComplaintNotACrash) {
    const std::string whole =
        R"({"recording":"all","mail":{"host":"h","port":587,"password":"p\u00e9"},"report":[" a ","daily",7]})";
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        EXPECT_NE(complaint_of<SettingsBody>(whole.substr(0, cut)), "(read)") << cut;
    }
    EXPECT_EQ(complaint_of<SettingsBody>(whole), "(read)");
}

}  // namespace
}  // namespace quolix::api
