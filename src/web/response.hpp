#pragma once
// One HTTP response as handlers make it: a status, header lines and a body, or a stream of
// server-sent events that the server writes as they come.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/runtime.hpp"
#include "web/headers.hpp"

namespace quolix::web {

// Where a streaming handler writes its server-sent events, one send at a time. The server owns
// it for the life of the stream.
//
// When the client goes away, a send gives false, and an operation the stream is waiting on (a
// timer, a channel, a Broadcast listener) is cancelled; an await after that throws, which the
// server takes as the stream's end. Either way the stream function is left and nothing leaks.
class EventSink {
public:
    virtual ~EventSink() = default;

    // Writes one event with only data; false once the client has gone away.
    Task<bool> send(std::string_view data);
    // Writes one event with a name ("event: ...") and data.
    Task<bool> send(std::string_view event, std::string_view data);
    // Writes a comment line holding only ":" and the blank line after it: no event for the
    // client, but traffic that keeps an idle connection from being dropped on the way.
    Task<bool> keep_alive();

protected:
    // Writes the framed text of one event.
    virtual Task<bool> write_event(std::string framed) = 0;
};

// The bytes of one server-sent event: the "event:" line when a name is given, one "data:" line per
// line of the data (lines end at CR LF, LF or CR), and the blank line that ends the event.
std::string event_text(std::string_view event, std::string_view data);

// What a streaming handler does with the sink; the stream ends when it returns.
using EventStream = std::function<Task<void>(EventSink&)>;

struct FileBody;

struct Response {
    unsigned status = 200;
    HeaderList headers;
    std::string body;
    // When set, the body is this stream of events, written with chunked transfer.
    EventStream stream;
    // When set, the body is this file, sent piece by piece from its descriptor with its length
    // said ahead; `body` is empty.
    std::shared_ptr<const FileBody> file;

    // Sets one header line, replacing lines of the same name; gives the response for chaining.
    Response& with_header(std::string name, std::string value) &;
    Response&& with_header(std::string name, std::string value) &&;

    bool is_stream() const { return static_cast<bool>(stream); }
    bool is_file() const { return static_cast<bool>(file); }

    // A response without a body.
    static Response empty(unsigned status);
    // Plain text, "text/plain; charset=utf-8".
    static Response text(unsigned status, std::string text);
    // The JSON text of the value, "application/json"; strings that are not UTF-8 are repaired.
    static Response json(unsigned status, const nlohmann::json& value);
    static Response json(unsigned status, const nlohmann::ordered_json& value);
    // Bytes of the given content type.
    static Response bytes(unsigned status, std::string content_type, std::string body);
    // The file's bytes, of the given content type, read as they are sent.
    static Response from_file(unsigned status, std::string content_type, FileBody file);
    // Status 200, "text/event-stream", "no-cache", the body written by `stream` as it runs.
    static Response events(EventStream stream);
};

}  // namespace quolix::web
