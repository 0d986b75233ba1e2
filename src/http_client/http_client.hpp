#pragma once
// The service's one outgoing HTTP client, on libcurl: one request at a time per call, run on the
// blocking pool so that no worker thread waits on a peer. A client keeps its finished connections
// for the next request to the same peer, so tasks that share a client share its connections.
//
// Redirects are never followed: a bearer token or hook secret must not be carried to another
// host. Only http and https addresses are fetched.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix::http {

// The most an answer's body may hold before the request is given up.
inline constexpr std::size_t default_answer_room = 1024 * 1024;

// What a body larger than the answer's room gives.
enum class OversizedAnswer {
    fail,            // the request fails
    keep_beginning,  // the answer, its body cut at the room and marked as cut
};

struct ClientSettings {
    // The total time of one request (connecting, sending, the whole answer); none: no limit.
    std::optional<std::chrono::milliseconds> total_limit;
    std::size_t answer_room = default_answer_room;
    OversizedAnswer oversized = OversizedAnswer::fail;
    // A PEM file of the certificate authorities that peers' certificates are checked against in
    // place of the system's; none: the system's.
    std::optional<std::string> ca_file;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // This request's own total limit; it replaces the client's.
    std::optional<std::chrono::milliseconds> total_limit;
};

struct HttpAnswer {
    int status = 0;
    std::string body;
    // The answer's header fields, names in lower case, in the order they came; they count
    // against the same room as the body.
    std::vector<std::pair<std::string, std::string>> headers;
    // The body was longer than the room and holds only its beginning (OversizedAnswer::keep_beginning).
    bool cut = false;

    // The first field of that name (given in lower case); none when absent.
    std::optional<std::string> header(std::string_view name) const;
};

// A request with a bearer token: the header "Authorization: Bearer {token}" (an empty token gives
// "Bearer " with nothing after it).
HttpRequest bearer_request(std::string method, std::string url, const std::string& token);

class HttpClient {
public:
    explicit HttpClient(ClientSettings settings = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request and reads the whole answer, blocking the calling thread. A request that
    // fails (no connection, time limit, broken or oversized answer) gives the library's error text.
    Result<HttpAnswer> send_now(const HttpRequest& request) const;

    // The same on the blocking pool, awaited.
    Task<Result<HttpAnswer>> send(HttpRequest request) const;

private:
    struct Pool;
    ClientSettings settings_;
    std::shared_ptr<Pool> pool_;
};

}  // namespace quolix::http
