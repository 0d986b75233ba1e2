#pragma once
// One HTTP request as handlers and guards see it: the decoded path and query, the headers and
// cookies, the peer, the body once it has been read, the path parameters of the matched route,
// and whatever the guards attached.

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/language.hpp"
#include "core/result.hpp"
#include "web/headers.hpp"
#include "web/url_text.hpp"

namespace quolix::web {

class Request {
public:
    // Reads the request target: the path's segments are percent-decoded one by one (so an encoded
    // "/" stays inside its segment), the query is decoded into pairs. An absolute-form target
    // ("http://host/path") is taken by its path and query. Fails when the target is not a path or
    // a decoded segment is not UTF-8.
    static Result<Request> make(std::string method, std::string target, HeaderList headers = {});

    const std::string& method() const { return method_; }
    // The target as it came, not decoded.
    const std::string& target() const { return target_; }
    // The decoded path: "/" and the decoded segments joined by "/".
    const std::string& path() const { return path_; }
    // The decoded segments; "/" has none, "/a/" has "a" and "".
    const std::vector<std::string>& segments() const { return segments_; }

    // The value of the query parameter, its last value when it is given more than once.
    std::optional<std::string> query(std::string_view name) const;
    const NameValues& query_pairs() const { return query_; }

    // The first header line of that name, whatever its letter case.
    std::optional<std::string> header(std::string_view name) const { return headers_.get(name); }
    const HeaderList& headers() const { return headers_; }

    // The cookie of exactly that name from the Cookie headers (its first occurrence).
    std::optional<std::string> cookie(std::string_view name) const;
    const NameValues& cookies() const { return cookies_; }

    // The path parameter of the matched route's template ("{extension}"); empty when the
    // template has no such parameter.
    const std::string& param(std::string_view name) const;
    const NameValues& params() const { return params_; }
    void set_params(NameValues params) { params_ = std::move(params); }

    // The connection's peer.
    const std::string& peer_address() const { return peer_address_; }
    std::uint16_t peer_port() const { return peer_port_; }
    void set_peer(std::string address, std::uint16_t port);

    // True when the request arrived over TLS.
    bool over_tls() const { return over_tls_; }
    void set_over_tls(bool over_tls) { over_tls_ = over_tls; }

    // The body's bytes; empty until the server has read it (guards never see it).
    const std::string& body() const { return body_; }
    void set_body(std::string body) { body_ = std::move(body); }
    // Lets go of the body's memory. An empty text assigned to it would keep its buffer: a string
    // that takes a short one copies it into the room it has.
    void drop_body() { std::string().swap(body_); }
    // Hands the body's bytes over, leaving none behind.
    std::string take_body() { return std::exchange(body_, std::string()); }

    // What a guard found out, one value per type: a later attach of the same type replaces it.
    template <class T>
    void attach(T value) {
        attachments_[std::type_index(typeid(T))] = std::move(value);
    }
    // The value of this type that was attached, or null.
    template <class T>
    const T* attached() const {
        const auto found = attachments_.find(std::type_index(typeid(T)));
        return found == attachments_.end() ? nullptr : std::any_cast<T>(&found->second);
    }

private:
    Request() = default;

    std::string method_;
    std::string target_;
    std::string path_;
    std::vector<std::string> segments_;
    NameValues query_;
    HeaderList headers_;
    NameValues cookies_;
    NameValues params_;
    std::string peer_address_;
    std::uint16_t peer_port_ = 0;
    bool over_tls_ = false;
    std::string body_;
    std::unordered_map<std::type_index, std::any> attachments_;
};

// The language of the request's accept-language header, as read_accept_language reads it.
Language request_language(const Request& request);

// The name=value pairs of a Cookie header value ("a=1; b=2"), a quoted value without its quotes.
NameValues parse_cookie_header(std::string_view value);

}  // namespace quolix::web
