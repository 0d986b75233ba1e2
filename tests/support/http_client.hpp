#pragma once
// A small blocking HTTP/1.1 client for tests that talk to a served instance on 127.0.0.1: one
// request per connection ("connection: close"), the whole answer read, with a time limit.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quolix::testing {

struct HttpReply {
    int status = 0;  // 0 when nothing came back
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::optional<std::string> header(const std::string& name) const;
};

HttpReply http_request(std::uint16_t port, const std::string& method, const std::string& target,
                       const std::map<std::string, std::string>& headers = {}, const std::string& body = "");

// A port on 127.0.0.1 that nothing listens on at the moment of asking.
std::uint16_t free_port();

}  // namespace quolix::testing
