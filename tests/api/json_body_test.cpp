#include "api/json_body.hpp"

#include <string>

#include <gtest/gtest.h>

#include "api/bodies.hpp"
#include "api/query_records.hpp"

namespace quolix::api {
namespace {

// What read_json_body says of a TrunkBody with this content type and body: "(read)" or the sentence.
std::string reading(std::optional<std::string> content_type, std::string body) {
    web::HeaderList headers;
    if (content_type) headers.add("content-type", *content_type);
    Result<web::Request> request = web::Request::make("POST", "/api/v1/trunks", headers);
    EXPECT_TRUE(request.ok());
    request->set_body(std::move(body));
    OrHalt<TrunkBody> read = read_json_body<TrunkBody>(*request);
    if (read) return "(read)";
    EXPECT_EQ(read.halt().status, 400u);
    return read.halt().sentence;
}

const std::string prefix = "That is not the JSON this takes: ";
const std::string not_marked = prefix + "Expected request with `Content-Type: application/json`";

// A well-formed body of exactly this many bytes.
std::string body_of_size(std::size_t size) {
    const std::string head = R"({"name":")";
    return head + std::string(size - head.size() - 2, 'x') + "\"}";
}

TEST(JsonBody, TheRequestMustSayItIsJson) {
    const struct {
        std::optional<std::string> content_type;
        std::string want;
    } table[] = {
        {std::nullopt, not_marked},
        {"text/plain", not_marked},
        {"text/json", not_marked},
        {"application/jsonx", not_marked},
        {"application/json\x01", not_marked},
        {"application/json", "(read)"},
        {"Application/JSON; charset=utf-8", "(read)"},
        {"application/merge-patch+json", "(read)"},
    };
    for (const auto& row : table) EXPECT_EQ(reading(row.content_type, "{}"), row.want) << row.content_type.value_or("(none)");
}

TEST(JsonBody, EachFailureSaysItsKind) {
    EXPECT_EQ(reading("application/json", body_of_size(json_body_limit)), "(read)");
    EXPECT_EQ(reading("application/json", body_of_size(json_body_limit + 1)),
              prefix + "Failed to buffer the request body: length limit exceeded");
    EXPECT_EQ(reading("application/json", ""),
              prefix + "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(reading("application/json", "{} x"),
              prefix + "Failed to parse the request body as JSON: trailing characters at line 1 column 4");
    EXPECT_EQ(reading("application/json", "{} \r\n\t"), "(read)");
    EXPECT_EQ(reading("application/json", R"({"host":5})"),
              prefix + "Failed to deserialize the JSON body into the target type: host: invalid type: integer `5`, "
                       "expected a string at line 1 column 9");
    EXPECT_EQ(reading("application/json", std::string(100, '[')),
              prefix + "Failed to parse the request body as JSON: arrays and objects nest deeper than 64 levels");
}

TEST(QueryRecords, AFieldTwiceIsRefusedAndOtherKeysAreSkipped) {
    using Confirm = std::variant<ConfirmQuery, std::string>;
    EXPECT_EQ(read_confirm_query(""), Confirm(ConfirmQuery{}));
    EXPECT_EQ(read_confirm_query("confirm=yes"), Confirm(ConfirmQuery{.confirm = "yes"}));
    EXPECT_EQ(read_confirm_query("confirm"), Confirm(ConfirmQuery{.confirm = ""}));
    EXPECT_EQ(read_confirm_query("other=1&confirm=a+b%21&&x"), Confirm(ConfirmQuery{.confirm = "a b!"}));
    EXPECT_EQ(read_confirm_query("confirm=&confirm=yes"), Confirm(std::string("duplicate field `confirm`")));
    EXPECT_EQ(read_confirm_query("%63onfirm=1&confirm=2"), Confirm(std::string("duplicate field `confirm`")))
        << "keys are decoded before they are compared";

    using Calls = std::variant<CallsQuery, std::string>;
    EXPECT_EQ(read_calls_query("since=today&only=missed"), Calls(CallsQuery{.since = "today", .only = "missed"}));
    EXPECT_EQ(read_calls_query("queue=700&queue=701"), Calls(std::string("duplicate field `queue`")));

    EXPECT_EQ(read_calls_query("since=ALL"),
              Calls(std::string("invalid value for `since`: \"ALL\", expected one of `today`, `7`, `30`, `all`")));
    EXPECT_EQ(read_calls_query("only=missed&only=MISSED"), Calls(std::string("duplicate field `only`")))
        << "a choice given twice is named before its word is judged";

    const web::Response refused = query_refusal("duplicate field `confirm`");
    EXPECT_EQ(refused.status, 400u);
    EXPECT_EQ(refused.body, R"({"error":"Failed to deserialize query string: duplicate field `confirm`","refused":true})")
        << "the Refusal every other refusal wears";
    EXPECT_EQ(refused.headers.get("content-type"), "application/json");
}

}  // namespace
}  // namespace quolix::api
