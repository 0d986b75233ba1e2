/*
 * Answers three GET routes over the calls: a JSON list, a CSV and one recording's audio. The list
 * and the CSV both parse the query first, refuse a bad one before anything is loaded, and take
 * their filter keys from calls_arguments. Only the list applies `limit`. The audio is fetched by
 * the web layer and then goes through answer_audio, which rewrites failures into the API's own
 * form.
 */
#include "api/call_reads.hpp"

#include <cstdint>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "api/answers.hpp"
#include "api/api_builders.hpp"
#include "api/lookup.hpp"
#include "core/text.hpp"
#include "snapshot/calls_csv.hpp"
#include "snapshot/load_parts.hpp"
#include "web/audio_downloads.hpp"

namespace quolix::api {
namespace {

constexpr std::string_view csv_type = "text/csv; charset=utf-8";

// The four choices under their query names, then under the argument keys the filter reads.
ArgumentMap given_choices(const CallsQuery& query) {
    ArgumentMap given;
    const std::pair<const char*, const std::optional<std::string>*> choices[] = {
        {"since", &query.since}, {"only", &query.only}, {"filter", &query.filter}, {"queue", &query.queue}};
    for (const auto& [name, value] : choices) {
        // The test is on the optional, not on the pointer or the text: a choice holding an empty
        // text is still passed on, and only an absent one is skipped.
        if (*value) given.emplace(name, **value);
    }
    return given;
}

// The list's length from `limit`: a whole number from 1 to the list's cap, written as digits
// alone; the cap when none is given. Else the complaint.
std::variant<std::int64_t, std::string> read_list_limit(const std::optional<std::string>& limit) {
    if (!limit) return listed_calls_limit;
    unsigned long long value = 0;
    // A leading "+" is no digit: parse_unsigned takes one, this does not.
    if (!limit->starts_with('+') && parse_unsigned(*limit, listed_calls_limit, value) && value >= 1) {
        return static_cast<std::int64_t>(value);
    }
    // A parsed 0 lands here too, as does a text with a leading "+".
    return fmt::format("invalid value for `limit`: \"{}\", expected a whole number from 1 to {}", *limit,
                       listed_calls_limit);
}

}  // namespace

ArgumentMap calls_arguments(const CallsQuery& query) { return rename_calls_query(given_choices(query)); }

web::Response answer_audio(web::Response answer) {
    if (answer.status >= 200 && answer.status < 300) return answer;
    // The length is checked in bytes before any conversion: 4,096 bytes still become the sentence,
    // 4,097 give an empty one. Of the failed answer only the status, this text and Retry-After are
    // carried over; its other headers are dropped.
    std::string sentence = answer.body.size() > audio_failure_limit ? std::string() : to_text_lossy(answer.body);
    web::Response refused = answer_halt({.status = answer.status, .sentence = std::move(sentence)});
    if (std::optional<std::string> retry = answer.headers.get("retry-after")) refused.with_header("retry-after", *retry);
    return refused;
}

Task<web::Response> list_calls(std::shared_ptr<AppState> state, web::Request& request) {
    std::variant<CallsQuery, std::string> query = read_calls_query(raw_query(request));
    if (const std::string* complaint = std::get_if<std::string>(&query)) co_return query_refusal(*complaint);

    std::variant<std::int64_t, std::string> limit = read_list_limit(std::get<CallsQuery>(query).limit);
    if (const std::string* complaint = std::get_if<std::string>(&limit)) co_return query_refusal(*complaint);

    nlohmann::json arguments = nlohmann::json::object();
    // The loop keeps the returned map alive until it ends, so the values can be moved out of it.
    for (auto& [key, value] : calls_arguments(std::get<CallsQuery>(query))) arguments[key] = std::move(value);
    const Snapshot snapshot = co_await load_snapshot_parts(
        *state, {.parts = {SnapshotPart::calls}, .listed_calls = std::get<std::int64_t>(limit)}, std::move(arguments));
    // Checked before the snapshot is turned into JSON, so that an unread part ends in a halt and
    // is not presented as a list of calls.
    if (std::optional<Halt> unread = unread_halt(snapshot, SnapshotPart::calls)) co_return answer_halt(*unread);
    co_return answer_value(to_json(calls_from_snapshot(snapshot)));
}

Task<web::Response> calls_csv(std::shared_ptr<AppState> state, web::Request& request) {
    std::variant<CallsQuery, std::string> query = read_calls_query(raw_query(request));
    if (const std::string* complaint = std::get_if<std::string>(&query)) co_return query_refusal(*complaint);

    CallsFilter filter = read_calls_filter(calls_arguments(std::get<CallsQuery>(query)));
    std::optional<std::string> text = co_await read_calls_csv(*state->db, std::move(filter));
    // An absent text is answered as an unread part; a text without any calls is still a 200.
    if (!text) co_return answer_halt(unread_part_halt(SnapshotPart::calls));
    co_return web::Response::bytes(200, std::string(csv_type), std::move(*text));
}

Task<web::Response> recording(std::shared_ptr<AppState> state, web::Request& request) {
    co_return answer_audio(co_await web::read_recording(*state, request, request.param("call_id")));
}

}  // namespace quolix::api
