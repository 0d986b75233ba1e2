#pragma once
// Readers of a request's body as JSON, as an urlencoded form and as a multipart form. Each gives
// the value or the rejection to answer with (status and plain text).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "web/request.hpp"
#include "web/response.hpp"
#include "web/url_text.hpp"

namespace quolix::web {

// Why a body cannot be taken: the status and the reader's complaint.
struct BodyRejection {
    unsigned status = 400;
    std::string text;

    // The plain-text answer to give.
    Response response() const { return Response::text(status, text); }
};

template <class T>
class [[nodiscard]] BodyResult {
public:
    BodyResult(T value) : state_(std::move(value)) {}
    BodyResult(BodyRejection rejection) : state_(std::move(rejection)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    T& operator*() & { return value(); }

    const BodyRejection& rejection() const { return std::get<1>(state_); }

private:
    std::variant<T, BodyRejection> state_;
};

// One part of a multipart/form-data body.
struct FormPart {
    std::string name;
    std::optional<std::string> filename;
    std::string content_type;  // empty when the part names none
    std::string bytes;
};

// True when the content type is "application/json" or "application/<anything>+json", in any
// letter case, with any parameters.
bool is_json_content_type(std::string_view content_type);

// The media type of a content type ("type/subtype"), lower case, without parameters.
std::string media_type(std::string_view content_type);
// The value of one parameter of a header value with parameters, such as the "boundary" of a
// content type or the "filename" of a content disposition; quoted values are unquoted. Parameter
// names are compared without regard to letter case.
std::optional<std::string> header_parameter(std::string_view header_value, std::string_view name);

// The shape a JSON body may have. Every body the system takes nests a handful of levels and holds a
// few hundred items at most; the limits keep a body of brackets or of a million empty objects from
// exhausting the stack of whatever reads or copies the value, or the memory its tree takes (each
// item costs many times the bytes it takes in the text, and the allocator keeps much of it).
struct JsonLimits {
    // Arrays and objects inside each other.
    std::size_t depth = 64;
    // Items of arrays and members of objects, counted over the whole text.
    std::size_t items = 100'000;
};

// Why the arrays and objects of the text exceed the limits, or none. Looks only at brackets,
// commas and quotes (brackets and commas inside strings do not count), so it answers for any
// text, JSON or not, without building anything, and stops where the first limit is passed.
std::optional<std::string> json_shape_complaint(std::string_view text, const JsonLimits& limits = {});

// Strings at least this long are taken out of a body before the parser sees it (see
// parse_json_keeping_long_strings).
inline constexpr std::size_t long_json_string = 65'536;

// The text as a JSON value, or none when it is not JSON or its shape exceeds the limits. The
// parser copies every string through a buffer that doubles as it grows and then into the value,
// so an upload of 280 MB in base64 would hold four times that at once: a value's long strings of
// plain ASCII without escapes (uploads) are taken out of the text first, the rest is parsed, and
// each long string is put back into its place in the value, the longest in the text's own
// buffer. So a body costs little more than itself.
std::optional<nlohmann::json> parse_json_keeping_long_strings(std::string text,
                                                              std::size_t long_string = long_json_string);

// The body as a JSON value: 415 when the content type is not JSON, 400 when its shape exceeds the
// limits or the text does not parse. The shape is judged before anything is parsed.
BodyResult<nlohmann::json> json_body(const Request& request);

// The body as an application/x-www-form-urlencoded form: 415 when the content type is another.
BodyResult<NameValues> form_body(const Request& request);

// The body as a multipart/form-data form, its parts in their order: 400 when the content type is
// not multipart/form-data with a boundary, or the body is not a well-formed form.
BodyResult<std::vector<FormPart>> multipart_body(const Request& request);

// The parts of a multipart body with this boundary; an Error carries the complaint.
Result<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary);

// The multipart reader's complaint, in its words, about a form it cannot take for this reason.
std::string multipart_complaint(std::string_view why);

// A part's bytes as UTF-8 text, read in the charset its own Content-Type declares, UTF-8 when it
// declares none or one this machine does not know; what does not read in that charset becomes
// U+FFFD.
std::string part_text(const FormPart& part);

}  // namespace quolix::web
