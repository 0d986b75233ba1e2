#pragma once
// An HTTPS client for tests on libcurl: many requests at once to 127.0.0.1, over HTTP/2 on one
// connection when the server agrees, trusting only the given certificate. Every wait has a time
// limit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quolix::testing {

// The application protocols the client offers in its handshake.
enum class Offer { h2_and_http11, http11, nothing };

struct CurlRequest {
    std::string method = "GET";
    std::string target;
    std::vector<std::string> headers;  // "name: value"
    std::string body;
    // The body is sent without its length ahead: chunked over HTTP/1.1, no content-length over HTTP/2.
    bool length_unsaid = false;
};

struct CurlReply {
    bool finished = false;
    std::string error;    // empty when the transfer worked
    unsigned status = 0;
    std::string version;  // "1.1" or "2"
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    long new_connections = 0;  // connections this transfer opened (0: it reused one)

    // The value of the first header line of this name (given in lower case); empty when none.
    std::string header(const std::string& name) const;
};

class CurlClient {
public:
    CurlClient(std::uint16_t port, std::string trusted_cert_pem, Offer offer = Offer::h2_and_http11);
    ~CurlClient();
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    // Starts a transfer; gives its number.
    std::size_t start(const CurlRequest& request);
    // Drives the transfers until `done` holds; false when the limit passed first.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Drives the transfers until every one has finished.
    bool run_all(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Gives up a transfer that has not finished: over HTTP/2 its stream is reset, the connection
    // stays.
    void cancel(std::size_t transfer);
    const CurlReply& reply(std::size_t transfer) const;

    // Each request in turn, each waited for, on the client's connections.
    std::vector<CurlReply> one_by_one(const std::vector<CurlRequest>& requests);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quolix::testing
