#include "web/response.hpp"

#include <nlohmann/json.hpp>

#include "core/json_text.hpp"
#include "web/file_body.hpp"

namespace quolix::web {

Task<bool> EventSink::send(std::string_view data) { return write_event(event_text({}, data)); }

Task<bool> EventSink::send(std::string_view event, std::string_view data) {
    return write_event(event_text(event, data));
}

Task<bool> EventSink::keep_alive() { return write_event(":\n\n"); }

std::string event_text(std::string_view event, std::string_view data) {
    std::string text;
    if (!event.empty()) {
        text += "event: ";
        text += event;
        text += '\n';
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = data.find_first_of("\r\n", start);
        text += "data: ";
        text += data.substr(start, end - start);
        text += '\n';
        if (end == std::string_view::npos) break;
        start = end + (data.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    text += '\n';
    return text;
}

Response& Response::with_header(std::string name, std::string value) & {
    headers.set(std::move(name), std::move(value));
    return *this;
}

Response&& Response::with_header(std::string name, std::string value) && {
    headers.set(std::move(name), std::move(value));
    return std::move(*this);
}

Response Response::empty(unsigned status) { return Response{.status = status}; }

Response Response::text(unsigned status, std::string text) {
    return bytes(status, "text/plain; charset=utf-8", std::move(text));
}

Response Response::json(unsigned status, const nlohmann::json& value) {
    return bytes(status, "application/json", json_text(value));
}

Response Response::json(unsigned status, const nlohmann::ordered_json& value) {
    return bytes(status, "application/json", json_text(value));
}

Response Response::bytes(unsigned status, std::string content_type, std::string body) {
    Response response{.status = status, .body = std::move(body)};
    response.headers.set("content-type", std::move(content_type));
    return response;
}

Response Response::from_file(unsigned status, std::string content_type, FileBody file) {
    Response response{.status = status, .file = std::make_shared<const FileBody>(std::move(file))};
    response.headers.set("content-type", std::move(content_type));
    return response;
}

Response Response::events(EventStream stream) {
    Response response{.status = 200, .stream = std::move(stream)};
    response.headers.set("content-type", "text/event-stream");
    response.headers.set("cache-control", "no-cache");
    return response;
}

}  // namespace quolix::web
