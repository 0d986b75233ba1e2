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

// The body as a JSON value: 415 when the content type is not JSON, 400 when the text does not parse.
BodyResult<nlohmann::json> json_body(const Request& request);

// The body as an application/x-www-form-urlencoded form: 415 when the content type is another.
BodyResult<NameValues> form_body(const Request& request);

// The body as a multipart/form-data form, its parts in their order: 400 when the content type is
// not multipart/form-data with a boundary, or the body is not a well-formed form.
BodyResult<std::vector<FormPart>> multipart_body(const Request& request);

// The parts of a multipart body with this boundary; an Error carries the complaint.
Result<std::vector<FormPart>> parse_multipart(std::string_view body, std::string_view boundary);

}  // namespace quolix::web
