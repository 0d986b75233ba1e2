// The API description as it leaves the process: the common answers, the served document through
// the validator, the kept values and the page, the three routes and the verb.

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <latch>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "api/api_document.hpp"
#include "api/api_routes.hpp"
#include "api/common_responses.hpp"
#include "api/docs_renderer.hpp"
#include "api/open_routes.hpp"
#include "api/served_api.hpp"
#include "core/base64.hpp"
#include "openapi/head.hpp"
#include "openapi/yaml.hpp"
#include "support/openapi_lint.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace quolix::api {
namespace {

using testing::ServedApi;

std::vector<std::string> served_keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

using Keys = std::vector<std::string>;

Json operation_with(std::initializer_list<unsigned> statuses, bool with_body = false) {
    Json operation;
    operation["operationId"] = "x";
    if (with_body) operation["requestBody"] = Json{{"content", {{"application/json", Json::object()}}}};
    Json responses = Json::object();
    for (unsigned status : statuses) responses[std::to_string(status)] = Json{{"description", "its own"}};
    operation["responses"] = std::move(responses);
    return operation;
}

TEST(CommonResponses, AreAddedToGuardedOperationsAndLeaveTheRestAlone) {
    Json document;
    document["paths"]["/api/v1/own"]["get"] = operation_with({200, 401});
    document["paths"]["/api/v1/own"]["patch"] = operation_with({200}, true);
    document["paths"]["/api/v1/own"]["options"] = operation_with({200});
    document["paths"]["/api/v1/asks"]["get"] = operation_with({200}, true);
    document["paths"]["/api/v1/asks"]["delete"] = operation_with({200, 404});
    document["paths"]["/api/v1/asks"]["put"] = operation_with({200, 422}, true);
    document["paths"]["/api/v1/health"]["get"] = operation_with({200});
    document["paths"]["/api/v1/health"]["post"] = operation_with({200}, true);
    const Json untouched = document;

    add_common_responses(document);
    const Json& paths = document["paths"];
    EXPECT_EQ(served_keys_of(paths["/api/v1/own"]["get"]["responses"]), (Keys{"200", "401", "403", "503"}));
    EXPECT_EQ(paths["/api/v1/own"]["get"]["responses"]["401"]["description"], "its own");
    EXPECT_EQ(paths["/api/v1/own"]["patch"], untouched["paths"]["/api/v1/own"]["patch"]);
    EXPECT_EQ(paths["/api/v1/own"]["options"], untouched["paths"]["/api/v1/own"]["options"]);
    EXPECT_EQ(served_keys_of(paths["/api/v1/asks"]["get"]["responses"]), (Keys{"200", "400", "401", "403", "503"}))
        << "a GET with a body gets 400 and never 202";
    EXPECT_EQ(served_keys_of(paths["/api/v1/asks"]["delete"]["responses"]),
              (Keys{"200", "202", "400", "401", "403", "404", "422", "503"}))
        << "a write without a body refuses one that says something";
    EXPECT_EQ(paths["/api/v1/asks"]["delete"]["responses"]["422"],
              refusal_response("This takes no body: one that names a field is refused, naming it. Send nothing, or `{}`."));
    EXPECT_EQ(served_keys_of(paths["/api/v1/asks"]["put"]["responses"]), (Keys{"200", "202", "400", "401", "403", "422", "503"}));
    EXPECT_EQ(paths["/api/v1/health"], untouched["paths"]["/api/v1/health"]) << "an open path is left as it is";

    const Json& put = paths["/api/v1/asks"]["put"]["responses"];
    EXPECT_EQ(put["403"].dump(),
              R"({"description":"The token is known and has not been given the scope this needs.",)"
              R"("content":{"application/json":{"schema":{"$ref":"#/components/schemas/Refusal"}}}})");
    EXPECT_EQ(put["400"], refusal_response("The body is not the JSON this expects."));
    EXPECT_EQ(put["401"], refusal_response("No token, or one this system does not know."));
    EXPECT_TRUE(put["202"]["description"].get<std::string>().starts_with("Stored, and Asterisk has not taken it up yet: "));
    EXPECT_FALSE(document.contains("components")) << "no component is added";
}

TEST(ServedDocument, CarriesTheCommonAnswersOnlyWhereTheyBelong) {
    const Json document = served_document();
    EXPECT_EQ(served_keys_of(document), (Keys{"openapi", "info", "paths", "components", "security", "tags"}));
    EXPECT_EQ(served_keys_of(document["components"]), (Keys{"schemas", "securitySchemes"}));

    const Json& installation = document["paths"]["/api/v1"]["get"]["responses"];
    EXPECT_EQ(served_keys_of(installation), (Keys{"200", "401", "403", "503"}));
    EXPECT_EQ(installation["401"]["description"], "No token, or an unknown one.");
    EXPECT_EQ(installation["403"]["description"], "The token was not granted read.");
    EXPECT_EQ(served_keys_of(document["paths"]["/api/v1/settings"]["put"]["responses"]),
              (Keys{"200", "202", "400", "401", "403", "422", "503"}));

    for (const char* open : {"/api/v1/health", "/api/v1/openapi.json", "/api/v1/openapi.yaml", "/api/docs"}) {
        EXPECT_EQ(served_keys_of(document["paths"][open]["get"]["responses"]), (Keys{"200"})) << open;
    }
    for (const auto& [path, item] : document["paths"].items()) {
        for (const auto& [method, operation] : item.items()) {
            if (operation.contains("security") && operation["security"] == Json::array({Json::object()})) continue;
            EXPECT_TRUE(operation["responses"].contains("401")) << method << " " << path;
            EXPECT_TRUE(operation["responses"].contains("403")) << method << " " << path;
        }
    }
}

TEST(ServedDocument, TheRouterDocumentIsNotTheServedOne) {
    DocumentedRouter routed(openapi::describe_api());
    routed.merge(add_open_routes());
    routed.merge(add_api_routes());
    const Json document = routed.document();
    EXPECT_EQ(served_keys_of(document["paths"]["/api/v1/settings"]["put"]["responses"]), (Keys{"200", "422"}));
}

// A description built from the given document, counting its builds.
struct Counted {
    explicit Counted(Json document) : document(std::move(document)) {}
    Json document;
    std::atomic<int> builds{0};
    ApiDocument cells{[this] {
        ++builds;
        return document;
    }};
};

Json document_with_text(const std::string& text) {
    Json document;
    document["openapi"] = "3.1.0";
    document["info"] = Json{{"title", "t"}, {"description", text}, {"version", "1"}};
    return document;
}

TEST(ApiDocument, ThePageEscapesTheDocumentAndReplacesOnlyItsOwnMark) {
    Counted counted(document_with_text("a </b> ends nothing, and $spec stays"));
    ApiDocument& cells = counted.cells;
    const std::string& json = cells.json();
    EXPECT_EQ(json, R"({"openapi":"3.1.0","info":{"title":"t","description":"a </b> ends nothing, and $spec stays","version":"1"}})");
    const std::string& page = cells.page();
    EXPECT_NE(page.find(R"("description":"a <\/b> ends nothing, and $spec stays")"), std::string::npos) << page;
    EXPECT_EQ(page.find("</b>"), std::string::npos);
    EXPECT_EQ(page.find("Redoc.init($spec"), std::string::npos);
    EXPECT_NE(page.find("Redoc.init({\"openapi\":"), std::string::npos);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n"));
    EXPECT_EQ(&cells.json(), &json) << "the kept text itself, not a copy";
    EXPECT_EQ(counted.builds.load(), 1) << "the page and the JSON share one build";
    EXPECT_EQ(cells.yaml(), "openapi: \"3.1.0\"\ninfo:\n  title: t\n  description: a </b> ends nothing, and $spec stays\n"
                            "  version: \"1\"\n");
    EXPECT_EQ(counted.builds.load(), 1);
}

TEST(ApiDocument, TwoFirstCallersBuildOnce) {
    for (int round = 0; round < 20; ++round) {
        Counted counted(document_with_text("once"));
        constexpr int callers = 8;
        std::latch ready(callers);
        std::vector<const std::string*> seen(callers);
        std::vector<std::thread> threads;
        for (int i = 0; i < callers; ++i) {
            threads.emplace_back([&, i] {
                ready.arrive_and_wait();
                seen[i] = &counted.cells.yaml();
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(counted.builds.load(), 1);
        for (const std::string* text : seen) EXPECT_EQ(text, seen.front());
    }
}

TEST(ApiDocument, AFailedBuildLeavesTheValueEmptyForTheNextCaller) {
    int builds = 0;
    ApiDocument cells([&builds]() -> Json {
        if (++builds == 1) throw std::runtime_error("first build fails");
        return document_with_text("second");
    });
    EXPECT_THROW(cells.json(), std::runtime_error);
    EXPECT_FALSE(cells.has(ApiDocument::Form::json));
    EXPECT_NE(cells.json().find("second"), std::string::npos);
    EXPECT_EQ(builds, 2);

    // A text that is not UTF-8 cannot be written: the request ends, the next one tries again.
    ApiDocument broken([] { return document_with_text("\xff"); });
    try {
        broken.yaml();
        ADD_FAILURE() << "a text that is not UTF-8 was written";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "the description serialises; it is built from the code");
    }
    EXPECT_THROW(broken.json(), std::logic_error);
    EXPECT_FALSE(broken.has(ApiDocument::Form::yaml));
}

std::string sha384_base64(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha384(), nullptr), 1);
    return encode_base64(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// An office machine without a way out to the internet still draws the page: the renderer comes
// from the program itself, byte for byte the build the page holds the digest of.
TEST(ApiDocument, ThePageLoadsTheRendererTheProgramCarries) {
    const std::filesystem::path file =
        std::filesystem::path(quolix::testing::quolix_source_dir()) / "tools/openapi/redoc/package/bundles/redoc.standalone.js";
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file << " is missing: run scripts/setup";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(renderer_integrity(), "sha384-" + sha384_base64(bytes.str()));
    EXPECT_TRUE(docs_renderer() == bytes.str()) << "the program carries the file as it stands";
    const std::string page = describe_page("{}");
    EXPECT_NE(page.find("<script src=\"/api/docs/redoc.standalone.js\" integrity=\"" +
                        std::string(renderer_integrity()) + "\"></script>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("https://"), std::string::npos) << "nothing is fetched from elsewhere";
}

// The YAML text as a YAML reader of the integrators' tools reads it (js-yaml, which the pinned
// validator brings along), given back as JSON.
nlohmann::json read_yaml(const std::string& yaml) {
    quolix::testing::TempDir scratch;
    const std::filesystem::path file = scratch.write("openapi.yaml", yaml);
    const std::filesystem::path tools = std::filesystem::path(quolix::testing::quolix_source_dir()) / "tools" / "openapi";
    const quolix::testing::ProcessResult run = quolix::testing::run_process(
        {"/bin/sh", "-c",
         "cd \"$1\" && exec node -e \"process.stdout.write(JSON.stringify(require('js-yaml').load("
         "require('fs').readFileSync(process.argv[1], 'utf8'))))\" \"$2\"",
         "sh", tools.string(), file.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out);
}

TEST(ApiDocument, TheYamlReadsBackAsTheSameValues) {
    // Texts a YAML reader would take for something else unless quoted, and texts that need escapes.
    Json document = Json::object();
    const std::vector<std::string> texts = {"200", "1", "3.1.0", "-1", "+5", ".5", ".inf", "-.Inf", ".NaN", "0x1F",
                                            "1e3", "1_000", "12:30", "2026-12-14", "true", "False", "yes", "No",
                                            "on", "OFF", "y", "n", "~", "null", "NULL", "", " lead", "trail ",
                                            "a: b", "a #b", "#/components/schemas/X", "- item", "[x]", "{x}",
                                            "'q'", "\"q\"", "line\nbreak", "two\n\nbreaks\n", "tab\there",
                                            "back\\slash", "ümlaut ß €", "`code`", "@at", "%pct", "!bang",
                                            "&anchor", "*alias", "|pipe", ">fold", "? key"};
    Json list = Json::array();
    for (const std::string& text : texts) {
        list.push_back(text);
        document[text.empty() ? std::string("empty") : text] = text;
    }
    document["list"] = list;
    document["numbers"] = Json::array({0, -7, 1.5, true, false, nullptr});
    document["empty object"] = Json::object();
    document["empty list"] = Json::array();
    EXPECT_EQ(read_yaml(openapi::yaml_text(document)), nlohmann::json::parse(document.dump()));
}

TEST_F(ServedApi, TheDescriptionIsServedWithoutATokenInThreeForms) {
    struct Form {
        const char* path;
        const char* content_type;
    };
    std::string json;
    std::string yaml;
    for (const std::string plugin : {"", "unknown"}) {
        for (const Form form : {Form{"/api/v1/openapi.json", "application/json"},
                                Form{"/api/v1/openapi.yaml", "application/yaml"},
                                Form{"/api/docs", "text/html; charset=utf-8"},
                                Form{"/api/docs/redoc.standalone.js", "text/javascript; charset=utf-8"}}) {
            const web::testing::Reply reply = ask("GET", form.path, plugin);
            EXPECT_EQ(reply.status, 200u) << form.path;
            EXPECT_EQ(reply.headers.get("content-type"), form.content_type) << form.path;
        }
    }
    json = ask("GET", "/api/v1/openapi.json").body;
    yaml = ask("GET", "/api/v1/openapi.yaml").body;
    const std::string page = ask("GET", "/api/docs").body;
    EXPECT_EQ(json, served_document().dump());
    EXPECT_EQ(page, describe_page(json));
    EXPECT_EQ(read_yaml(yaml), nlohmann::json::parse(json)) << "the YAML is the same document";

    const quolix::testing::ProcessResult verb = quolix::testing::run_process(
        {quolix::testing::quolix_binary(), "openapi"},
        {{"QUOLIX_DB", "host=127.0.0.1 port=1 dbname=nowhere connect_timeout=1"}, {"QUOLIX_ENV_FILE", "/nonexistent"}});
    EXPECT_EQ(verb.status, 0) << verb.err;
    EXPECT_EQ(verb.err, "");
    EXPECT_TRUE(verb.out == yaml) << "the verb prints exactly what the YAML route answers";
}

// The object schemas a request body is made of, however deep, each with where it was found.
void collect_body_objects(const Json& document, const Json& schema, const std::string& at,
                          std::vector<std::pair<std::string, Json>>& found, std::set<std::string>& seen) {
    if (!schema.is_object()) return;
    if (schema.contains("$ref")) {
        const std::string name = schema["$ref"].get<std::string>().substr(std::string("#/components/schemas/").size());
        if (!seen.insert(name).second) return;
        collect_body_objects(document, document["components"]["schemas"][name], name, found, seen);
        return;
    }
    if (schema.contains("properties")) {
        found.emplace_back(at, schema);
        for (const auto& [name, property] : schema["properties"].items()) {
            collect_body_objects(document, property, at + "." + name, found, seen);
        }
    }
    if (schema.contains("items")) collect_body_objects(document, schema["items"], at + "[]", found, seen);
    if (schema.contains("oneOf")) {
        for (const Json& option : schema["oneOf"]) collect_body_objects(document, option, at, found, seen);
    }
}

TEST(ServedDocument, EveryRequestBodyIsClosed) {
    const Json document = served_document();
    std::vector<std::pair<std::string, Json>> objects;
    std::set<std::string> seen;
    for (const auto& [path, item] : document["paths"].items()) {
        for (const auto& [method, operation] : item.items()) {
            if (!operation.contains("requestBody")) continue;
            for (const auto& [media_type, described] : operation["requestBody"]["content"].items()) {
                collect_body_objects(document, described["schema"], method + " " + path, objects, seen);
            }
        }
    }
    EXPECT_GE(objects.size(), 15u) << "every body, with the mail and report settings inside the settings";
    for (const auto& [at, schema] : objects) {
        EXPECT_EQ(schema.value("additionalProperties", Json(nullptr)), Json(false)) << at;
        const Keys keys = served_keys_of(schema);
        const auto properties = std::find(keys.begin(), keys.end(), "properties");
        ASSERT_NE(properties + 1, keys.end()) << at;
        EXPECT_EQ(*(properties + 1), "additionalProperties") << at << ": said right after the properties";
    }
}

// What the description closes, the server refuses: every JSON body with a field it does not name
// is refused by that name, before anything is looked up or run.
TEST_F(ServedApi, EveryClosedBodyRefusesAFieldItDoesNotName) {
    const Json document = served_document();
    int asked = 0;
    for (const auto& [path, item] : document["paths"].items()) {
        for (const auto& [method, operation] : item.items()) {
            if (!operation.contains("requestBody") || !operation["requestBody"]["content"].contains("application/json")) {
                continue;
            }
            std::string upper = method;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            const web::testing::Reply reply = send_json(upper, testing::filled(path), "act", R"({"not_a_field":"x"})");
            EXPECT_EQ(reply.status, 422u) << upper << " " << path << ": " << reply.body;
            EXPECT_NE(reply.body.find("unknown field `not_a_field`"), std::string::npos) << upper << " " << path;
            ++asked;
        }
    }
    EXPECT_GE(asked, 20);
}

TEST_F(ServedApi, TheServedDescriptionPassesTheValidator) {
    const web::testing::Reply reply = ask("GET", "/api/v1/openapi.json");
    ASSERT_EQ(reply.status, 200u);
    const quolix::testing::LintResult lint = quolix::testing::lint_openapi(Json::parse(reply.body));
    EXPECT_TRUE(lint.passed) << lint.output;
}

}  // namespace
}  // namespace quolix::api
