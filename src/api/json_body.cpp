#include "api/json_body.hpp"

#include <fmt/format.h>

#include "web/bodies.hpp"

namespace quolix::api {
namespace {

constexpr std::string_view not_marked = "Expected request with `Content-Type: application/json`";

// Visible ASCII and tabs, as a header value must be to be read as a media type.
bool is_header_text(std::string_view value) {
    for (char c : value) {
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    }
    return true;
}

}  // namespace

Halt body_not_taken(std::string_view why) {
    return {.status = 400, .sentence = fmt::format("That is not the JSON this takes: {}", why)};
}

Halt body_too_large_halt() { return body_not_taken("Failed to buffer the request body: length limit exceeded"); }

std::optional<Halt> check_json_body(const web::Request& request) {
    const std::optional<std::string> content_type = request.header("content-type");
    if (!content_type || !is_header_text(*content_type) || !web::is_json_content_type(*content_type)) {
        return body_not_taken(not_marked);
    }
    if (request.body().size() > json_body_limit) return body_too_large_halt();
    if (std::optional<std::string> complaint = web::json_shape_complaint(request.body())) {
        return json_shape_halt(*complaint);
    }
    return std::nullopt;
}

std::optional<Halt> refuse_unasked_body(const web::Request& request) {
    if (request.body().empty()) return std::nullopt;
    OrHalt<NoBody> read = read_json_body<NoBody>(request);
    if (!read) return read.halt();
    return std::nullopt;
}

Halt json_shape_halt(std::string_view complaint) {
    return body_not_taken(fmt::format("Failed to parse the request body as JSON: {}", complaint));
}

Halt complaint_halt(const Complaint& complaint) {
    // A field the body does not have is JSON of the right shape that asks for what this does not
    // do: refused as a request, 422, naming the field.
    if (complaint.kind == ComplaintKind::unknown) {
        return {.status = 422, .sentence = fmt::format("This takes no such field: {}", complaint.text())};
    }
    // A text nothing here stores, refused as decide refuses it, naming the body's field.
    if (complaint.kind == ComplaintKind::unstorable) return {.status = 422, .sentence = complaint.message};
    const std::string_view leading = complaint.kind == ComplaintKind::syntax
                                         ? "Failed to parse the request body as JSON"
                                         : "Failed to deserialize the JSON body into the target type";
    return body_not_taken(fmt::format("{}: {}", leading, complaint.text()));
}

}  // namespace quolix::api
