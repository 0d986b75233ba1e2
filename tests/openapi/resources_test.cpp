/*
 * Builds the OpenAPI component schemas from their describe functions and checks them both as one
 * document and piece by piece. Two tables, resources() and bodies(), pair component names with
 * builders. resources_document() turns them into a document for the validator, and other tests
 * loop over the same tables to hold each entry to shared rules about required fields, null and
 * Done components. The last tests pin exact JSON text and the order in which paired components are
 * appended.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "openapi/answers.hpp"
#include "openapi/call_flow.hpp"
#include "openapi/head.hpp"
#include "openapi/phones_and_lines.hpp"
#include "openapi/settings.hpp"
#include "support/openapi_lint.hpp"

namespace quolix::openapi {
namespace {

struct Builder {
    const char* name;
    // Called anew at each use, so a test that changes one result leaves the next untouched.
    std::function<Json()> build;
};

// describe_phone() appends to a list instead of returning a schema. The list starts empty here, so
// the phone is entry 0; at() throws if nothing was appended.
Json phone() {
    Components components;
    describe_phone(components);
    return components.at(0).second;
}

// Every resource that a write answers with, by its component name.
const std::vector<Builder>& resources() {
    // Built on the first call and kept, so the returned reference stays valid. An entry added here
    // is also linted, gets a Done component and must keep the required rule. Agent has to be
    // listed because Queue.agents refers to its component by name.
    static const std::vector<Builder> listed = {
        {"Extension", describe_extension}, {"Trunk", describe_trunk},       {"Route", describe_route},
        {"Number", describe_number},       {"Person", describe_person},     {"Group", describe_group},
        {"Queue", describe_queue},         {"Agent", describe_agent},       {"Menu", describe_menu},
        {"Schedule", describe_schedule},   {"Holiday", describe_holiday},   {"Sound", describe_sound},
        {"Settings", describe_settings},
    };
    return listed;
}

const std::vector<Builder>& bodies() {
    // Each entry must have properties that all take null and no required list, as
    // BodiesRequireNothingAndTakeNullEverywhere checks.
    static const std::vector<Builder> listed = {
        {"ExtensionBody", describe_extension_body}, {"PersonBody", describe_person_body},
        {"TrunkBody", describe_trunk_body},         {"RouteBody", describe_route_body},
        {"NumberBody", describe_number_body},       {"GroupBody", describe_group_body},
        {"QueueBody", describe_queue_body},         {"MenuBody", describe_menu_body},
        {"ScheduleBody", describe_schedule_body},   {"HolidayBody", describe_holiday_body},
    };
    return listed;
}

// The head with every resource, its Done component and every body.
Json resources_document() {
    Json document = describe_api();
    // Points into document, so what the loops add lands in the value returned at the end.
    Json& schemas = document["components"]["schemas"];
    for (const Builder& resource : resources()) {
        schemas[resource.name] = resource.build();
        schemas[done_name(resource.name)] = describe_done(resource.build());
    }
    for (const Builder& body : bodies()) schemas[body.name] = body.build();
    // Person.phones refers to #/components/schemas/Phone, which is not in resources(). Without
    // this line that reference would lead nowhere.
    schemas["Phone"] = phone();
    // Assigned by name: a part that shares its name with an entry above would replace it.
    for (auto& [name, schema] : describe_settings_parts()) schemas[name] = schema;
    return document;
}

Json resource_keys_of(const Json& object) {
    // Starts as an array so that an object without keys gives [] and not null. The keys come in
    // the order the object holds them, which lets the fragments below check property order.
    Json keys = Json::array();
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST(ResourceSchemas, TheValidatorPassesEveryComponent) {
    const testing::LintResult lint = testing::lint_openapi(resources_document());
    EXPECT_TRUE(lint.passed) << lint.output;
}

// Shows that a pass from the validator means something: each case breaks one example in a document
// that otherwise passes the test above.
TEST(ResourceSchemas, TheValidatorCatchesExamplesThatDoNotMatch) {
    struct Case {
        const char* name;
        // Gets the schemas object by reference and changes it in place.
        std::function<void(Json&)> spoil;
    };
    // Each value breaks a rule of its schema: choices maps to strings, so 81 without quotes fails;
    // day has a minimum of 0, so -1 fails. The flag sits in Queue's example while its schema is
    // behind the reference to Agent, so that case also needs the validator to follow references.
    const std::vector<Case> cases = {
        {"a choice that is a number", [](Json& s) { s["MenuBody"]["example"]["choices"]["1"] = 81; }},
        {"a day below 0", [](Json& s) { s["HolidayBody"]["example"]["day"] = -1; }},
        {"an agent's flag that is a text", [](Json& s) { s["Queue"]["example"]["agents"][0]["paused"] = "no"; }},
    };
    for (const Case& c : cases) {
        // A new document for each case, so one spoiled example cannot make the next case fail.
        Json document = resources_document();
        c.spoil(document["components"]["schemas"]);
        const testing::LintResult lint = testing::lint_openapi(document);
        EXPECT_FALSE(lint.passed) << c.name;
        // A failed lint alone could have another cause, so the output must also name the rule
        // about examples.
        EXPECT_NE(lint.output.find("no-invalid-schema-examples"), std::string::npos) << c.name << "\n" << lint.output;
    }
}

TEST(ResourceSchemas, EveryDoneHoldsItsResourceWhole) {
    for (const Builder& resource : resources()) {
        const Json done = describe_done(resource.build());
        // Compared as text, so the order of keys counts too.
        EXPECT_EQ(done["properties"]["result"].dump(), resource.build().dump()) << resource.name;
        // Looks for a reference to the resource itself; others may stay, such as Queue's to Agent.
        // The closing quote keeps Person from matching PersonBody, and the search relies on dump()
        // writing no space after the colon.
        EXPECT_EQ(done.dump().find("\"$ref\":\"#/components/schemas/" + std::string(resource.name) + "\""),
                  std::string::npos)
            << resource.name;
    }
}

TEST(ResourceSchemas, BodiesRequireNothingAndTakeNullEverywhere) {
    for (const Builder& body : bodies()) {
        const Json schema = body.build();
        EXPECT_FALSE(schema.contains("required")) << body.name;
        for (const auto& [name, property] : schema["properties"].items()) {
            // The type must be a pair such as ["integer","null"], with null last. A plain "string"
            // fails both checks, as back() of a single value is that value and its size is 1.
            EXPECT_EQ(property["type"].back(), "null") << body.name << "." << name;
            EXPECT_EQ(property["type"].size(), 2u) << body.name << "." << name;
        }
    }
}

TEST(ResourceSchemas, ResourcesRequireAllButWhatMayBeNull) {
    for (const Builder& resource : resources()) {
        const Json schema = resource.build();
        Json want = Json::array();
        for (const auto& [name, property] : schema["properties"].items()) {
            // A type written as a list marks a property that may be null. One without a type
            // counts as required. Names are collected in property order, and the required list
            // must follow that order.
            if (!property.contains("type") || !property["type"].is_array()) want.push_back(name);
        }
        EXPECT_EQ(schema["required"], want) << resource.name;
    }
    // The list above is derived from the schema itself, so a property that became nullable by
    // mistake would move both sides together. These fixed lists catch that: Person.extension is
    // ["string","null"] and so is missing here. Phone is not in resources() and is checked only
    // here.
    EXPECT_EQ(describe_person()["required"].dump(), R"(["username","administers","phones"])");
    EXPECT_EQ(phone()["required"].dump(), R"(["fingerprint","label"])");
}

struct ResourceFragment {
    const char* name;
    Json got;
    const char* want;  // JSON text; compared with its keys in order
};

TEST(ResourceSchemas, FragmentsAreWrittenAsDescribed) {
    // Several pairs pin where a resource and its body differ: Trunk shows registers while
    // TrunkBody takes secret, and Route has note where RouteBody has shape. Schema keys stand in
    // the order they are written, but the keys of the examples are alphabetical, so a new example
    // fragment must list them that way.
    const std::vector<ResourceFragment> fragments = {
        {"Menu.choices", describe_menu()["properties"]["choices"],
         R"({"type":"object","description":"Key to target: an extension, group, queue or menu.","additionalProperties":{"type":"string"},"propertyNames":{"type":"string"}})"},
        {"MenuBody.choices", describe_menu_body()["properties"]["choices"],
         R"({"type":["object","null"],"additionalProperties":{"type":"string"},"propertyNames":{"type":"string"}})"},
        {"Menu example", describe_menu()["example"],
         R"({"active":true,"announcement":"quolix/example-greeting","choices":{"1":"81","2":"600"},"invalid_target":"","label":"Welcome","number":"700","timeout_target":""})"},
        {"Person.phones", describe_person()["properties"]["phones"],
         R"({"type":"array","items":{"$ref":"#/components/schemas/Phone"}})"},
        {"Person.extension", describe_person()["properties"]["extension"],
         R"({"type":["string","null"],"description":"The extension that is theirs, if one is."})"},
        {"Phone example", phone()["example"],
         R"({"fingerprint":"9f2c5a7e1b3d4c6f8a0e2b4d6c8f1a3e5b7d9c0f2e4a6b8d1c3e5f7a9b0d2c4e","label":"paired from the screen","last_seen":"2026-09-08 09:12"})"},
        {"Queue.agents", describe_queue()["properties"]["agents"],
         R"({"type":"array","items":{"$ref":"#/components/schemas/Agent"}})"},
        {"QueueBody.agents", describe_queue_body()["properties"]["agents"],
         R"({"type":["array","null"],"items":{"type":"string"},"description":"The extensions in the queue."})"},
        {"Queue example's agent", describe_queue()["example"]["agents"],
         R"([{"extension":"200","paused":false,"reason":"","signed_in":true}])"},
        {"Holiday.day", describe_holiday()["properties"]["day"],
         R"({"type":"integer","format":"int32","description":"Day of the month, 1 to 31.","minimum":0})"},
        {"HolidayBody.day", describe_holiday_body()["properties"]["day"],
         R"({"type":["integer","null"],"format":"int32","minimum":0})"},
        {"Route.fallbacks", describe_route()["properties"]["fallbacks"],
         R"({"type":"array","items":{"type":"string"},"description":"Tried in this order when the trunk is down or refuses."})"},
        {"Route properties", resource_keys_of(describe_route()["properties"]),
         R"(["pattern","trunk","fallbacks","caller","position","strip","prepend","note","active"])"},
        {"RouteBody properties", resource_keys_of(describe_route_body()["properties"]),
         R"(["pattern","shape","trunk","fallbacks","caller","position","strip","prepend","active"])"},
        {"RouteBody example", describe_route_body()["example"], R"({"shape":"outside","trunk":"carrier"})"},
        {"Extension properties", resource_keys_of(describe_extension()["properties"]),
         R"(["extension","display_name","registered","woken","recording","mail","caller"])"},
        {"ExtensionBody properties", resource_keys_of(describe_extension_body()["properties"]),
         R"(["extension","display_name","recording","mail","caller","woken"])"},
        {"ExtensionBody example", describe_extension_body()["example"],
         R"({"display_name":"From the API","extension":"200"})"},
        {"Trunk properties", resource_keys_of(describe_trunk()["properties"]),
         R"(["name","host","username","from_user","caller","registers","active"])"},
        {"TrunkBody properties", resource_keys_of(describe_trunk_body()["properties"]),
         R"(["name","host","username","secret","from_user","caller","active"])"},
        {"Trunk example", describe_trunk()["example"],
         R"({"active":true,"caller":"0711123456","from_user":"","host":"sip.example.net","name":"carrier","registers":true,"username":"1234567e0"})"},
        {"Schedule properties", resource_keys_of(describe_schedule()["properties"]),
         R"(["name","hours","from","to","days","closed_announcement","closed_target"])"},
        {"ScheduleBody example", describe_schedule_body()["example"],
         R"({"closed_announcement":"vm-goodbye","days":"mon-sat","from":"09:00","name":"Shop","to":"18:00"})"},
        {"Number.priority", describe_number()["properties"]["priority"],
         R"({"type":"integer","format":"int32","description":"Served before lower numbers in the same queue, 0 to 10."})"},
        {"GroupBody.members", describe_group_body()["properties"]["members"],
         R"({"type":["array","null"],"items":{"type":"string"}})"},
        {"Sound", describe_sound(),
         R"({"type":"object","description":"One recording a caller can be played.","required":["name","reference"],"properties":{"name":{"type":"string","description":"What a person reads."},"reference":{"type":"string","description":"What a menu, a schedule or a number names it by."}},"example":{"name":"example-greeting","reference":"quolix/example-greeting"}})"},
    };
    for (const ResourceFragment& fragment : fragments) {
        // Parsing and dumping the wanted text evens out its spacing but not the order of its keys,
        // so a reordered schema fails even when it means the same.
        EXPECT_EQ(fragment.got.dump(), Json::parse(fragment.want).dump()) << fragment.name;
    }
}

// describe_phone() and refer_to_agent() must append to the end of a list that already has entries,
// so each lands right behind the resource that refers to it. Agent must also equal
// describe_agent(), the builder that resources() uses.
TEST(ResourceSchemas, PairsFollowTheirResource) {
    Components components;
    components.emplace_back("Person", describe_person());
    describe_phone(components);
    components.emplace_back("Queue", describe_queue());
    refer_to_agent(components);
    std::vector<std::string> names;
    for (const auto& [name, schema] : components) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Person", "Phone", "Queue", "Agent"}));
    EXPECT_EQ(components[3].second, describe_agent());
}

}  // namespace
}  // namespace quolix::openapi
