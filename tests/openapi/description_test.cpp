/*
 * Assembles the OpenAPI document from the builders of its head and its component schemas, and
 * compares parts of it with expected JSON. described_document gathers the components the builders
 * append, merges them by name and sets them into the head; several tests start from its result.
 * Where a comparison goes through dump(), the order of keys counts as well as their values. The
 * last two tests hand the document to a validator, once as built and then with one thing spoiled
 * at a time.
 */
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "openapi/answers.hpp"
#include "openapi/calls.hpp"
#include "openapi/head.hpp"
#include "openapi/installation.hpp"
#include "openapi/settings.hpp"
#include "support/openapi_lint.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace quolix::openapi {
namespace {

using testing::lint_openapi;

// What the list of calls registers: Calls, then the schemas nested in it.
Components calls_components() {
    Components components{{"Calls", describe_calls_answer()}};
    for (auto& pair : describe_calls()) components.push_back(std::move(pair));
    return components;
}

// The head with every component these builders give, keyed by name as the router keys them.
// A name registered twice must carry the same schema both times.
Json described_document() {
    // Keeps repeats for now, because the builders may append the same name again, as they do with
    // Refusal, Mail and Report.
    Components all;
    describe_installation(all);
    describe_settings_body(all);
    for (auto& pair : calls_components()) all.push_back(std::move(pair));
    all.emplace_back("Said", describe_said());

    // A sorted map, so the schemas end up in the order of their names, whichever builder ran
    // first.
    std::map<std::string, Json> by_name;
    for (const auto& [name, schema] : all) {
        // try_emplace leaves an entry that is already there untouched: for the second Refusal,
        // added is false and at points to the first, which the next line compares with the new
        // one. For a new name added is true and nothing is compared.
        auto [at, added] = by_name.try_emplace(name, schema);
        EXPECT_TRUE(added || at->second == schema) << name << " is registered with two schemas";
    }
    Json document = describe_api();
    Json schemas = Json::object();
    for (const auto& [name, schema] : by_name) schemas[name] = schema;
    // Sets the schemas alone, so the securitySchemes that the head brought under components stay
    // beside them.
    document["components"]["schemas"] = std::move(schemas);
    return document;
}

// Keeps order and repeats, both of which the test of the registration order relies on.
std::vector<std::string> names_of(const Components& components) {
    std::vector<std::string> names;
    for (const auto& [name, schema] : components) names.push_back(name);
    return names;
}

// The keys come as a JSON array rather than a vector, so that a fragment can compare them with
// JSON text. They keep the order of the object, which is how a test can see that openapi comes
// before info.
Json keys_of(const Json& object) {
    Json keys = Json::array();
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// Returns a reference into the document, which has to live as long as the result is used. A name
// that is not there throws instead of being added.
const Json& schema_of(const Json& document, const std::string& name) {
    return document.at("components").at("schemas").at(name);
}

// One part of the document and the text it should have. pick gets the document as const and
// returns a value of its own, so it can cut or replace parts of its copy without a trace in the
// fragments that follow.
struct Fragment {
    const char* name;
    std::function<Json(const Json&)> pick;
    const char* want;  // JSON text; compared with its keys in order
};

// Follows a JSON pointer, in which a number is an array place counted from 0: /tags/7 is the
// eighth tag, menus. Throws when the path leads nowhere; the result is a copy.
Json at(const Json& document, const char* pointer) { return document.at(Json::json_pointer(pointer)); }

// The fragments fix how each kind of field is written. A plain value that may be null lists null
// among its types, as MailBody.port does; a nested schema that may be null is a oneOf of null and
// a reference, as SettingsBody.mail; one that may not is a bare reference, as Settings.report. The
// Counts fields carry a minimum of 0, while a time such as Totals.average_wait has none.
TEST(ApiDescription, FragmentsAreWrittenAsDescribed) {
    const Json document = described_document();
    const std::vector<Fragment> fragments = {
        {"top-level keys", [](const Json& d) { return keys_of(d); },
         R"(["openapi","info","paths","components","security","tags"])"},
        {"version", [](const Json& d) { return d["openapi"]; }, R"("3.1.0")"},
        {"information without its text",
         [](const Json& d) {
             // The description is compared with its golden text in a test of its own, so a
             // placeholder takes its value here. Assigning to a key that exists keeps its place
             // between title and version.
             Json info = d["info"];
             info["description"] = "…";
             return info;
         },
         R"({"title":"quolix","description":"…","version":"1"})"},
        {"document-wide security", [](const Json& d) { return d["security"]; }, R"([{"bearer":["read"]}])"},
        {"bearer scheme", [](const Json& d) { return at(d, "/components/securitySchemes"); },
         R"({"bearer":{"type":"http","scheme":"bearer","bearerFormat":"plugin token","description":"A plugin token, from `quolix plugin <name> read act`, sent as `Authorization: Bearer <token>`."}})"},
        {"tag names",
         [](const Json& d) {
             Json names = Json::array();
             for (const Json& tag : d["tags"]) names.push_back(tag["name"]);
             return names;
         },
         R"(["installation","extensions","trunks","routes","numbers","groups","queues","menus","schedules","holidays","sounds","people","calls","messages","settings"])"},
        {"a tag", [](const Json& d) { return at(d, "/tags/7"); },
         R"({"name":"menus","description":"Press one for sales: what a caller can press, and where it goes."})"},
        {"Said", [](const Json& d) { return schema_of(d, "Said"); },
         R"({"type":"object","description":"A sentence and nothing else, for a write that leaves no resource behind.","required":["said"],"properties":{"said":{"type":"string"}},"example":{"said":"56 is removed."}})"},
        {"Refusal", [](const Json& d) { return schema_of(d, "Refusal"); },
         R"({"type":"object","description":"What the API says when it will not, and when it did but Asterisk has not\ntaken it up yet: the sentence, and whether it was a refusal. One shape for\nevery status, so a client reads one field.","required":["error","refused"],"properties":{"error":{"type":"string","description":"The sentence the screen would have shown."},"refused":{"type":"boolean","description":"True on every refusal, and false on the one answer that wears this\nshape and is not one: the 202, where the write happened and Asterisk\nhas not taken it."}},"example":{"error":"There is already an extension 56.","refused":true}})"},
        {"MailBody.port", [](const Json& d) { return at(d, "/components/schemas/MailBody/properties/port"); },
         R"({"type":["integer","null"],"format":"int32","minimum":1,"maximum":65535})"},
        {"ReportBody.hour", [](const Json& d) { return at(d, "/components/schemas/ReportBody/properties/hour"); },
         R"({"type":["integer","null"],"format":"int32","description":"0 to 23.","minimum":0,"maximum":23})"},
        {"MailBody has no required list", [](const Json& d) { return keys_of(schema_of(d, "MailBody")); },
         R"(["type","description","properties","example"])"},
        {"MailBody example", [](const Json& d) { return at(d, "/components/schemas/MailBody/example"); },
         R"({"from":"pbx@example.com","host":"mail.example.com","password":"******","port":587,"username":"pbx"})"},
        {"Counts.extensions", [](const Json& d) { return at(d, "/components/schemas/Counts/properties/extensions"); },
         R"({"type":"integer","minimum":0})"},
        {"Counts.messages", [](const Json& d) { return at(d, "/components/schemas/Counts/properties/messages"); },
         R"({"type":"integer","description":"Messages waiting in the mailboxes.","minimum":0})"},
        {"SettingsBody.mail", [](const Json& d) { return at(d, "/components/schemas/SettingsBody/properties/mail"); },
         R"({"oneOf":[{"type":"null"},{"$ref":"#/components/schemas/MailBody"}]})"},
        {"SettingsBody.recording",
         [](const Json& d) { return at(d, "/components/schemas/SettingsBody/properties/recording"); },
         R"({"type":["string","null"],"description":"`all` or `none`."})"},
        {"SettingsBody example", [](const Json& d) { return at(d, "/components/schemas/SettingsBody/example"); },
         R"({"hold_music":"default","recording":"all"})"},
        {"Mail has no password", [](const Json& d) { return keys_of(at(d, "/components/schemas/Mail/properties")); },
         R"(["host","port","username","from","tls","configured"])"},
        {"Mail.port is a text", [](const Json& d) { return at(d, "/components/schemas/Mail/properties/port"); },
         R"({"type":"string"})"},
        {"Settings example", [](const Json& d) { return at(d, "/components/schemas/Settings/example"); },
         R"({"closed_announcement":"quolix/closed","hold_music":"default","mail":{"configured":true,"from":"pbx@example.com","host":"mail.example.com","port":"587","tls":"","username":"pbx"},"recording":"none","report":{"attempted_on":"2026-09-08","hour":"7","mail":"office@example.com","sent_on":"2026-09-08","when":"daily"},"voicemail":"all"})"},
        {"Settings.report", [](const Json& d) { return at(d, "/components/schemas/Settings/properties/report"); },
         R"({"$ref":"#/components/schemas/Report"})"},
        {"Done_Settings without result",
         [](const Json& d) {
             // A copy, because schema_of gives a reference into the document. The result property
             // is taken out since DoneHoldsTheResourceWhole compares it with Settings; required
             // still names it.
             Json done = schema_of(d, "Done_Settings");
             done["properties"].erase("result");
             return done;
         },
         R"({"type":"object","description":"What a write answers: the sentence the screen would have shown, and the\nthing as it is now. The sentence matters: a new extension's password is\nin it, once, and nowhere else.","required":["said","result"],"properties":{"said":{"type":"string","description":"What happened, in words. A password or a token shown once is in here.","example":"Extension 56 exists and can register now."}}})"},
        {"Installation example", [](const Json& d) { return at(d, "/components/schemas/Installation/example"); },
         R"({"asterisk":true,"counts":{"extensions":12,"groups":1,"holidays":4,"menus":1,"messages":0,"numbers":2,"people":3,"queues":1,"routes":3,"schedules":1,"sounds":2,"trunks":1},"public_url":"https://pbx.example.com","sip_domain":"pbx.example.com","version":"2026.9.1"})"},
        {"Installation.counts", [](const Json& d) { return at(d, "/components/schemas/Installation/properties/counts"); },
         R"({"$ref":"#/components/schemas/Counts"})"},
        {"Call required", [](const Json& d) { return at(d, "/components/schemas/Call/required"); },
         R"(["answered","abandoned","queues"])"},
        {"Call.talk_ms", [](const Json& d) { return at(d, "/components/schemas/Call/properties/talk_ms"); },
         R"({"type":["integer","null"],"format":"int64"})"},
        {"Call example", [](const Json& d) { return at(d, "/components/schemas/Call/example"); },
         R"({"abandoned":false,"answered":true,"answered_by":"200","dialled":"0711123456","from":"0711998877","queue":"81","queues":["81"],"recording":"1757315520.12","started":"2025-09-08T07:12:00Z","talk_ms":84000,"waited_ms":12000})"},
        {"Totals.answered_by", [](const Json& d) { return at(d, "/components/schemas/Totals/properties/answered_by"); },
         R"({"type":"array","items":{"$ref":"#/components/schemas/AnsweredBy"}})"},
        {"Totals.average_wait", [](const Json& d) { return at(d, "/components/schemas/Totals/properties/average_wait"); },
         R"({"type":"integer","format":"int64","description":"Seconds."})"},
        {"QueueTotals has no missed",
         [](const Json& d) { return keys_of(at(d, "/components/schemas/QueueTotals/properties")); },
         R"(["number","label","calls","answered","abandoned","average_wait","longest_wait"])"},
        {"Calls example without its call",
         [](const Json& d) {
             // The call is left out because DoneHoldsTheResourceWhole checks that it is the
             // example of Call itself.
             Json example = at(d, "/components/schemas/Calls/example");
             example.erase("calls");
             return example;
         },
         R"({"listed":1,"matched":1,"queues":[{"abandoned":0,"answered":1,"average_wait":12,"calls":1,"label":"Support","longest_wait":12,"number":"81"}],"totals":{"abandoned":0,"answered":1,"answered_by":[{"calls":1,"extension":"200"}],"average_wait":12,"calls":1,"longest_wait":12,"missed":0}})"},
    };
    for (const Fragment& fragment : fragments) {
        // Parsing the expected text and dumping it again drops differences in spacing but keeps
        // the order of its keys, so both sides are written the same way.
        EXPECT_EQ(fragment.pick(document).dump(), Json::parse(fragment.want).dump()) << fragment.name;
    }
}

TEST(ApiDescription, DoneHoldsTheResourceWhole) {
    const Json document = described_document();
    // Done_Settings does not refer to Settings but holds its schema in full, so a change to
    // Settings has to show up in both places, down to the order of keys.
    EXPECT_EQ(at(document, "/components/schemas/Done_Settings/properties/result").dump(),
              schema_of(document, "Settings").dump());
    EXPECT_FALSE(schema_of(document, "Done_Settings").contains("example"));
    EXPECT_EQ(at(document, "/components/schemas/Calls/example/calls/0"), at(document, "/components/schemas/Call/example"));
}

TEST(ApiDescription, OperationsRegisterTheirComponentsInOrder) {
    Components installation;
    describe_installation(installation);
    // Refusal is there twice, and the installation operation answers with it under two codes, 401
    // and 403; described_document merges such repeats later.
    EXPECT_EQ(names_of(installation), (std::vector<std::string>{"Installation", "Counts", "Refusal", "Refusal"}));

    Components settings;
    describe_settings_body(settings);
    // Mail and Report appear after Settings and again after Done_Settings, which holds the same
    // schema whole and so refers to the same two.
    EXPECT_EQ(names_of(settings),
              (std::vector<std::string>{"SettingsBody", "MailBody", "ReportBody", "Settings", "Mail", "Report",
                                        "Done_Settings", "Mail", "Report", "Refusal"}));
    EXPECT_EQ(names_of(describe_calls()), (std::vector<std::string>{"Call", "Totals", "QueueTotals", "AnsweredBy"}));
    EXPECT_EQ(names_of(describe_settings_parts()), (std::vector<std::string>{"Mail", "Report"}));
}

TEST(ApiDescription, TheEntriesOfTheInstallationOperations) {
    const Entry installation = installation_entry();
    EXPECT_FALSE(installation.request_body);
    Json responses = Json::object();
    // JSON keys are texts, so the numeric status is converted; the codes have to come out in
    // ascending order to match the expected text.
    for (const auto& [status, response] : installation.responses) responses[std::to_string(status)] = response;
    EXPECT_EQ(responses.dump(),
              Json::parse(R"({"200":{"description":"The installation.","content":{"application/json":{"schema":{"$ref":"#/components/schemas/Installation"}}}},
                              "401":{"description":"No token, or an unknown one.","content":{"application/json":{"schema":{"$ref":"#/components/schemas/Refusal"}}}},
                              "403":{"description":"The token was not granted read.","content":{"application/json":{"schema":{"$ref":"#/components/schemas/Refusal"}}}}})")
                  .dump());

    const Entry settings = set_settings_entry();
    EXPECT_EQ(settings.summary,
              "Change settings. Each one in the body is checked as the screen checks it,\nthen all are stored "
              "together; what the body leaves out stays as it is.");
    // Stops here when there is no body, since the next check dereferences it.
    ASSERT_TRUE(settings.request_body);
    EXPECT_EQ(settings.request_body->dump(),
              R"({"content":{"application/json":{"schema":{"$ref":"#/components/schemas/SettingsBody"}}},"required":true})");
    // Two answers and no more; at(200) and at(422) below would not notice an extra one.
    ASSERT_EQ(settings.responses.size(), 2u);
    EXPECT_EQ(settings.responses.at(200)["content"]["application/json"]["schema"]["$ref"],
              "#/components/schemas/Done_Settings");
    EXPECT_EQ(settings.responses.at(422)["description"],
              "One of them was refused, with the sentence; none of them is stored.");
}

TEST(ApiDescription, TheIntroductionIsTheGoldenText) {
    // The golden text is read from the source tree and compared whole, so a change to the
    // introduction has to be made in both places, down to the last newline.
    const std::string golden =
        testing::read_file(std::filesystem::path(testing::quolix_source_dir()) / "tests" / "openapi" / "introduction.md");
    EXPECT_EQ(api_introduction(), golden);
    EXPECT_EQ(describe_api()["info"]["description"], golden);
}

TEST(ApiDescription, ThePluginTokenSchemeReplacesWhatWasThere) {
    Json document;
    // The license stands between title and version, so the check below also shows that removing it
    // leaves the order of the others alone.
    document["info"] = Json{{"title", "quolix"}, {"license", Json{{"name", "somebody's"}}}, {"version", "1"}};
    // A bearer scheme of another type, to be replaced, next to one that has to survive.
    document["components"]["securitySchemes"]["bearer"] = Json{{"type", "apiKey"}};
    document["components"]["securitySchemes"]["other"] = Json{{"type", "http"}};
    PluginTokenScheme{}.modify(document);
    EXPECT_EQ(document["info"].dump(), R"({"title":"quolix","version":"1"})");
    EXPECT_EQ(keys_of(document["components"]["securitySchemes"]).dump(), R"(["bearer","other"])");
    EXPECT_EQ(document["components"]["securitySchemes"]["bearer"], at(describe_api(), "/components/securitySchemes/bearer"));

    // With neither info nor components to begin with, modify has to create the path down to
    // securitySchemes itself.
    Json bare = Json::object();
    PluginTokenScheme{}.modify(bare);
    EXPECT_EQ(keys_of(bare["components"]["securitySchemes"]).dump(), R"(["bearer"])");
}

TEST(ApiDescription, TheValidatorPassesTheHeadAndItsComponents) {
    const testing::LintResult lint = lint_openapi(described_document());
    EXPECT_TRUE(lint.passed) << lint.output;
}

// Backs up the test above, which would pass for nothing if the validator overlooked examples or
// security. Each case breaks one place: a count of -1, for instance, falls below the minimum of 0
// that Counts sets, and the last one asks for a scheme called token where the head defines bearer.
TEST(ApiDescription, TheValidatorCatchesAWrongDocument) {
    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;
        const char* rule;  // named in what the validator says
    };
    const std::vector<Case> cases = {
        {"a Call example with a wrong type",
         [](Json& d) { d["components"]["schemas"]["Call"]["example"]["talk_ms"] = "84 seconds"; },
         "no-invalid-schema-examples"},
        {"a count below its minimum",
         [](Json& d) { d["components"]["schemas"]["Counts"]["example"]["messages"] = -1; },
         "no-invalid-schema-examples"},
        {"an example without a required property",
         [](Json& d) { d["components"]["schemas"]["Refusal"]["example"].erase("refused"); },
         "no-invalid-schema-examples"},
        {"a nested example of the wrong type",
         [](Json& d) { d["components"]["schemas"]["Calls"]["example"]["totals"]["calls"] = "one"; },
         "no-invalid-schema-examples"},
        {"a requirement of a scheme nobody defined",
         [](Json& d) { d["security"] = Json::array({Json{{"token", Json::array({"read"})}}}); }, "security-defined"},
    };
    for (const Case& c : cases) {
        // Built afresh for each case, so that one spoiled place does not carry over into the next.
        Json document = described_document();
        c.spoil(document);
        const testing::LintResult lint = lint_openapi(document);
        EXPECT_FALSE(lint.passed) << c.name;
        // A failure alone is not enough, as the document could be refused for some other reason;
        // the output has to name the rule.
        EXPECT_NE(lint.output.find(c.rule), std::string::npos) << c.name << "\n" << lint.output;
    }
}

}  // namespace
}  // namespace quolix::openapi
