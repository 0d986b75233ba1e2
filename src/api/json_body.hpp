#pragma once
// Reading the JSON body of a write of the HTTP API into its body record. Every failure is a Halt,
// 400 "That is not the JSON this takes: {}" with what was wrong, or 422 for a field the body does
// not have; the handler answers it and runs nothing.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "api/answers.hpp"
#include "api/body_reader.hpp"
#include "web/request.hpp"
#include "web/router.hpp"

namespace quolix::api {

// The most a JSON body of the API may hold.
inline constexpr std::size_t json_body_limit = web::default_body_limit;

// The 400 of a body that cannot be taken, with what was wrong.
Halt body_not_taken(std::string_view why);
// The 400 of a body larger than it may be; also what the router answers for one under /api/v1.
Halt body_too_large_halt();

// The request's body as JSON: it must be marked so (application/json or a +json type, any
// letter case, any parameters), at most 2 MiB, and no more than the JSON body nesting and item
// limits. None when it may be read; else the Halt.
std::optional<Halt> check_json_body(const web::Request& request);

// The reader's complaint as the Halt: "Failed to parse the request body as JSON: ..." for text
// that is not JSON, "Failed to deserialize the JSON body into the target type: ..." for JSON of
// another shape (both 400), the 422 "This takes no such field: ..." for a field the body does not
// have, and the 422 of a text with a line break or another control character, naming its field.
Halt complaint_halt(const Complaint& complaint);
// The 400 of a body past the nesting or item limits, with the shape check's complaint.
Halt json_shape_halt(std::string_view complaint);

template <class Body>
OrHalt<Body> read_json_body(const web::Request& request) {
    if (std::optional<Halt> refused = check_json_body(request)) return std::move(*refused);
    std::variant<Body, Complaint> read = read_body<Body>(request.body());
    if (const Complaint* complaint = std::get_if<Complaint>(&read)) return complaint_halt(*complaint);
    return std::get<Body>(std::move(read));
}

// The body of an operation that takes none: nothing, or JSON that says nothing ({} or []).
struct NoBody {};

template <>
struct BodyShape<NoBody> {
    static constexpr std::string_view name = "NoBody";
    static constexpr bool last_may_be_missing = false;
    static constexpr std::array<Field<NoBody>, 0> fields = {};
};

// For an operation that takes no body: the refusal of a body that says something, as a body
// with a field it does not have is refused (a password sent to a reset would otherwise be
// answered "done" while a random one was set); none for an empty body or one that says nothing.
std::optional<Halt> refuse_unasked_body(const web::Request& request);

}  // namespace quolix::api
