/*
 * Pins down how a request target becomes a decoded path, segments and query pairs, and how
 * headers, cookies and typed attachments are looked up. Most tests build the request directly
 * through Request::make, which returns a result that must be checked before it is used. The last
 * one sends the same kinds of input over a socket, whole and in pieces, and has a handler report
 * what it saw. Repeated names are settled differently by source: the last query value wins, but
 * the first header or cookie does.
 */
#include "web/request.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "served.hpp"

namespace quolix::web {
namespace {

using testing::Client;
using testing::Served;

// The path is split at its slashes before the escapes are decoded. So "/x/a%2Fb" has the two
// segments "x" and "a/b", although its decoded path reads "/x/a/b" and looks like three. Segments,
// not the path, are therefore what can be matched without ambiguity. A plus becomes a blank in the
// query only, and an absolute target loses its scheme and host.
TEST(Request, TargetIsDecodedSegmentBySegment) {
    struct Case {
        const char* name;
        std::string target;
        std::string path;
        std::vector<std::string> segments;
        // Cases that leave this out expect no pairs, as an omitted member is empty and is compared
        // all the same.
        NameValues query;
    };
    const Case cases[] = {
        {.name = "root", .target = "/", .path = "/", .segments = {}, .query = {}},
        {.name = "root with query", .target = "/?a=1", .path = "/", .segments = {}, .query = {{"a", "1"}}},
        {.name = "plain", .target = "/api/calls", .path = "/api/calls", .segments = {"api", "calls"}},
        {.name = "trailing slash gives an empty segment", .target = "/docs/", .path = "/docs/", .segments = {"docs", ""}},
        {.name = "escapes decoded", .target = "/a%20b/J%C3%BCrgen", .path = "/a b/J\xC3\xBCrgen",
         .segments = {"a b", "J\xC3\xBCrgen"}},
        {.name = "an encoded slash stays in its segment", .target = "/x/a%2Fb", .path = "/x/a/b", .segments = {"x", "a/b"}},
        {.name = "plus is not a blank in a path", .target = "/a+b?q=a+b", .path = "/a+b", .segments = {"a+b"},
         .query = {{"q", "a b"}}},
        {.name = "empty query", .target = "/p?", .path = "/p", .segments = {"p"}, .query = {}},
        {.name = "question mark inside the query", .target = "/p?u=a?b", .path = "/p", .segments = {"p"},
         .query = {{"u", "a?b"}}},
        {.name = "absolute form", .target = "http://example.com:8080/wake/201?secret=s", .path = "/wake/201",
         .segments = {"wake", "201"}, .query = {{"secret", "s"}}},
        {.name = "absolute form without path", .target = "http://example.com", .path = "/", .segments = {}},
    };
    for (const Case& c : cases) {
        Result<Request> request = Request::make("GET", c.target);
        // Ends the test on failure, because the lines below dereference the result.
        ASSERT_TRUE(request) << c.name;
        // The target is kept just as it came, with its escapes and query.
        EXPECT_EQ(request->target(), c.target) << c.name;
        EXPECT_EQ(request->path(), c.path) << c.name;
        EXPECT_EQ(request->segments(), c.segments) << c.name;
        EXPECT_EQ(request->query_pairs(), c.query) << c.name;
    }
}

// The first three have neither a leading slash nor an absolute form. The other two decode to bytes
// that are not UTF-8: FF never occurs in it, and C3 opens a two-byte character whose second byte
// is absent.
TEST(Request, TargetsThatAreNoPathAreRefused) {
    const char* targets[] = {"*", "?a=1", "", "/caf%FF", "/%C3"};
    for (const char* target : targets) EXPECT_FALSE(Request::make("GET", target)) << target;
}

// A name that is present without a value, as in "b=" or a bare "c", gives an empty string, while a
// name that is absent gives nullopt. Callers can tell the two apart.
TEST(Request, QueryGivesTheLastValueOfAName) {
    Result<Request> request = Request::make("GET", "/p?a=1&b=&a=2&c");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->query("a"), "2");
    EXPECT_EQ(request->query("b"), "");
    EXPECT_EQ(request->query("c"), "");
    EXPECT_EQ(request->query("A"), std::nullopt) << "names are compared exactly";
    EXPECT_EQ(request->query("d"), std::nullopt);
}

// Both spellings count as one name. The single lookup gives the line added first, and get_all
// gives the values in the order they were added.
TEST(Request, HeadersIgnoreLetterCase) {
    HeaderList headers;
    headers.add("X-Forwarded-For", "10.0.0.1");
    headers.add("x-forwarded-for", "10.0.0.2");
    headers.add("Authorization", "Bearer abc");
    Result<Request> request = Request::make("GET", "/", headers);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->header("x-FORWARDED-for"), "10.0.0.1") << "the first line of the name";
    EXPECT_EQ(request->headers().get_all("X-Forwarded-For"), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(request->header("authorization"), "Bearer abc");
    EXPECT_EQ(request->header("cookie"), std::nullopt);
}

// Cookies are searched through the header lines in order, and the first match wins. Each piece is
// split at its first equals sign, so "s=a=b==" has the value "a=b==". Names must match whole and
// in letter case, unlike header names, and quotes around a value are taken off.
TEST(Request, CookiesComeFromEveryCookieHeader) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* cookie;
        // nullopt means the cookie is absent, which differs from a cookie with an empty value.
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {.name = "one of several", .lines = {"a=1; quolix_session=abc; b=2"}, .cookie = "quolix_session", .want = "abc"},
        {.name = "no blank after the semicolon", .lines = {"a=1;quolix_session=abc"}, .cookie = "quolix_session",
         .want = "abc"},
        {.name = "the second header line", .lines = {"a=1", "quolix_session=xyz"}, .cookie = "quolix_session",
         .want = "xyz"},
        {.name = "the first occurrence wins", .lines = {"s=one; s=two"}, .cookie = "s", .want = "one"},
        {.name = "quoted value", .lines = {"s=\"v a\""}, .cookie = "s", .want = "v a"},
        {.name = "value with equals signs", .lines = {"s=a=b=="}, .cookie = "s", .want = "a=b=="},
        {.name = "empty value", .lines = {"s=; t=1"}, .cookie = "s", .want = ""},
        {.name = "a prefix is not the name", .lines = {"quolix_session_old=abc"}, .cookie = "quolix_session",
         .want = std::nullopt},
        {.name = "letter case matters", .lines = {"Quolix_Session=abc"}, .cookie = "quolix_session", .want = std::nullopt},
        {.name = "pieces without equals are skipped", .lines = {"junk; s=1"}, .cookie = "s", .want = "1"},
        {.name = "no cookie header", .lines = {}, .cookie = "s", .want = std::nullopt},
    };
    for (const Case& c : cases) {
        HeaderList headers;
        // One header per line, so that a cookie in a second Cookie header is covered.
        for (const std::string& line : c.lines) headers.add("Cookie", line);
        Result<Request> request = Request::make("GET", "/", headers);
        ASSERT_TRUE(request) << c.name;
        EXPECT_EQ(request->cookie(c.cookie), c.want) << c.name;
    }
}

// The type itself is the key, so there is one slot per type: attaching a Plugin leaves SignedIn in
// place, while a second SignedIn replaces the first. A lookup gives a null pointer when nothing of
// that type was attached, which a handler has to check before reading.
TEST(Request, AttachmentsAreKeptByType) {
    struct SignedIn {
        std::string user;
    };
    struct Plugin {
        std::string name;
    };
    Result<Request> request = Request::make("GET", "/");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->attached<SignedIn>(), nullptr);

    request->attach(SignedIn{.user = "ann"});
    request->attach(Plugin{.name = "crm"});
    ASSERT_NE(request->attached<SignedIn>(), nullptr);
    EXPECT_EQ(request->attached<SignedIn>()->user, "ann");
    EXPECT_EQ(request->attached<Plugin>()->name, "crm");

    request->attach(SignedIn{.user = "bob"});
    EXPECT_EQ(request->attached<SignedIn>()->user, "bob") << "a later attach replaces";
    EXPECT_EQ(request->attached<int>(), nullptr);
}

TEST(Request, ServerHandsQueryCookiesHeadersAndPeerToTheHandler) {
    Router router;
    router.group().get("/echo/{name}", [](Request& request) -> Task<Response> {
        // The optional lookups fall back to "-", so a missing value shows up in the reply. A path
        // parameter the route does not have comes back as an empty string instead.
        nlohmann::json seen = {
            {"name", request.param("name")},
            {"missing_param", request.param("other")},
            {"query", request.query("q").value_or("-")},
            {"cookie", request.cookie("quolix_session").value_or("-")},
            {"header", request.header("x-custom").value_or("-")},
            {"peer", request.peer_address()},
            {"port_known", request.peer_port() != 0},
            {"tls", request.over_tls()},
            {"method", request.method()},
        };
        co_return Response::json(200, seen);
    });
    Served served(std::move(router));

    // The name holds an encoded slash and still fills one {name}. In the query, %26 is data and
    // does not split the pair, so q is first "a&b c" and then "last", and the handler gets the
    // last. Cookies stand on two lines, and the X-CUSTOM value has a colon of its own.
    const std::string text = Client::request_text(
        "GET", "/echo/J%C3%BCrgen%2F1?q=a%26b+c&q=last",
        {"X-CUSTOM: value: with colon", "Cookie: other=1; quolix_session=s3cr3t", "Cookie: late=2"}, std::nullopt);
    // The same request whole, and in pieces that split the request line, names and escapes.
    const std::vector<std::vector<std::size_t>> ways = {{text.size()}, {1}, {2, 3, 5, 7}, {13}};
    for (const auto& pieces : ways) {
        // A new connection for each way of cutting, so that no way depends on what an earlier one
        // left behind.
        Client client(served.port());
        client.send_in_pieces(text, pieces);
        const testing::Reply reply = client.receive();
        // Stops here on a failure, as the body of another status need not be JSON and parsing it
        // would throw.
        ASSERT_EQ(reply.status, 200u);
        const nlohmann::json seen = nlohmann::json::parse(reply.body);
        EXPECT_EQ(seen["name"], "J\xC3\xBCrgen/1");
        EXPECT_EQ(seen["missing_param"], "");
        EXPECT_EQ(seen["query"], "last");
        EXPECT_EQ(seen["cookie"], "s3cr3t");
        // Only the first colon ends the header's name; the blank after it is dropped.
        EXPECT_EQ(seen["header"], "value: with colon");
        EXPECT_EQ(seen["peer"], "127.0.0.1");
        // The client's port differs from run to run, so only its being set is checked.
        EXPECT_EQ(seen["port_known"], true);
        EXPECT_EQ(seen["tls"], false);
        EXPECT_EQ(seen["method"], "GET");
    }
}

}  // namespace
}  // namespace quolix::web
