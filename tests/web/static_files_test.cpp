/*
 * Checks how files are served over HTTP from a directory: which content type a name gets, and
 * which request targets reach a file at all. The type table is tested by calling the function
 * directly, the rest through a client against a running server. For that, a fixture builds a small
 * site with a file and links that lead out of it, then starts a router whose API route comes
 * before the file fallback and whose layer covers both. The tests read that tree, and the last one
 * deletes it while the server is running.
 */
#include "web/static_files.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "served.hpp"
#include "support/temp_dir.hpp"

namespace quolix::web {
namespace {

using quolix::testing::TempDir;
using testing::Client;
using testing::Reply;
using testing::Served;

TEST(StaticFiles, ContentTypesByExtension) {
    struct Case {
        const char* file;
        const char* type;
    };
    // Only the last extension counts and its case does not: app.js.map is JSON, and PHOTO.JPG is a
    // JPEG. A name without a dot, such as html, or with nothing but a leading one, such as
    // .hidden, gets the general binary type.
    const Case cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"app.js", "text/javascript; charset=utf-8"},
        {"module.mjs", "text/javascript; charset=utf-8"},
        {"style.css", "text/css; charset=utf-8"},
        {"data.json", "application/json"},
        {"app.js.map", "application/json"},
        {"logo.svg", "image/svg+xml"},
        {"logo.png", "image/png"},
        {"PHOTO.JPG", "image/jpeg"},
        {"favicon.ico", "image/x-icon"},
        {"font.woff2", "font/woff2"},
        {"engine.wasm", "application/wasm"},
        {"notes.txt", "text/plain; charset=utf-8"},
        {"archive.tar.gz", "application/octet-stream"},
        {"Makefile", "application/octet-stream"},
        {"html", "application/octet-stream"},
        {".hidden", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(content_type_for(c.file), c.type) << c.file;
}

class StaticFilesServed : public ::testing::Test {
protected:
    StaticFilesServed() {
        namespace fs = std::filesystem;
        temp_.write("site/index.html", "<h1>home</h1>");
        temp_.write("site/app.js", "console.log(1);");
        temp_.write("site/img/logo.svg", "<svg/>");
        temp_.write("site/docs/index.html", "docs home");
        temp_.write("site/docs/a b.txt", "with a blank");
        fs::create_directories(temp_.path() / "site/empty");
        temp_.write("secret.txt", "outside");
        // The secret lies beside site, one level above the served root, so this link and the
        // folder link below both resolve to places outside it.
        fs::create_symlink(temp_.path() / "secret.txt", temp_.path() / "site/escape.txt");
        fs::create_directory_symlink(temp_.path(), temp_.path() / "site/up");
        // A relative link target is resolved from the link's own folder, so this one means
        // site/app.js and stays inside.
        fs::create_symlink("app.js", temp_.path() / "site/inside-link.js");

        Router router;
        router.group().get("/api/calls", testing::answer_text("calls"));
        router.fallback(serve_directory(temp_.path() / "site"));
        router.layer([](Response& response) { response.headers.set("cache-control", "no-cache"); });
        served_.emplace(std::move(router));
    }

    // Members are destroyed in reverse order, so the server goes before the folder it reads from.
    // Keep this order.
    TempDir temp_;
    std::optional<Served> served_;
};

TEST_F(StaticFilesServed, AnswersFilesInsideTheDirectoryOnly) {
    struct Case {
        const char* name;
        std::string method;
        std::string target;
        unsigned status;
        std::string body;
        std::optional<std::string> type;
    };
    const Case cases[] = {
        {"root answers index.html", "GET", "/", 200, "<h1>home</h1>", "text/html; charset=utf-8"},
        {"index.html by name", "GET", "/index.html", 200, "<h1>home</h1>", "text/html; charset=utf-8"},
        {"a script", "GET", "/app.js?v=3", 200, "console.log(1);", "text/javascript; charset=utf-8"},
        {"in a folder", "GET", "/img/logo.svg", 200, "<svg/>", "image/svg+xml"},
        {"a folder with a slash", "GET", "/docs/", 200, "docs home", "text/html; charset=utf-8"},
        {"a folder without a slash", "GET", "/docs", 200, "docs home", "text/html; charset=utf-8"},
        {"an encoded name", "GET", "/docs/a%20b.txt", 200, "with a blank", "text/plain; charset=utf-8"},
        {"a link that stays inside", "GET", "/inside-link.js", 200, "console.log(1);", "text/javascript; charset=utf-8"},
        {"a route goes before the files", "GET", "/api/calls", 200, "calls", "text/plain; charset=utf-8"},
        {"a missing file", "GET", "/missing.js", 404, "", std::nullopt},
        {"a folder without index.html", "GET", "/empty/", 404, "", std::nullopt},
        {"a file taken as a folder", "GET", "/app.js/x", 404, "", std::nullopt},
        {"dot-dot", "GET", "/../secret.txt", 404, "", std::nullopt},
        {"encoded dot-dot", "GET", "/%2e%2e/secret.txt", 404, "", std::nullopt},
        {"dot-dot inside a folder", "GET", "/docs/../../secret.txt", 404, "", std::nullopt},
        {"encoded slashes", "GET", "/docs/..%2F..%2Fsecret.txt", 404, "", std::nullopt},
        {"a dot segment", "GET", "/./index.html", 404, "", std::nullopt},
        {"a link to a file outside", "GET", "/escape.txt", 404, "", std::nullopt},
        {"a link to a folder outside", "GET", "/up/secret.txt", 404, "", std::nullopt},
        {"an absolute path in a segment", "GET", "/%2Fetc%2Fpasswd", 404, "", std::nullopt},
        {"other methods", "POST", "/index.html", 405, "", std::nullopt},
    };
    Client client(served_->port());
    for (const Case& c : cases) {
        // A POST carries an empty body, while a GET is sent with none at all.
        const std::optional<std::string> body = c.method == "POST" ? std::optional<std::string>("") : std::nullopt;
        const Reply reply = client.request(c.method, c.target, {}, body);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(reply.body, c.body) << c.name;
        // A case without a type demands that the header is missing, not that it is empty.
        EXPECT_EQ(reply.headers.get("content-type"), c.type) << c.name;
        EXPECT_EQ(reply.headers.get("cache-control"), "no-cache") << c.name << ": the layer covers the files";
    }
    EXPECT_EQ(client.request("POST", "/", {}, std::string()).headers.get("allow"), "GET, HEAD");

    const Reply head = client.request("HEAD", "/app.js");
    EXPECT_EQ(head.status, 200u);
    // HEAD reports the length GET would send: console.log(1); is 15 bytes.
    EXPECT_EQ(head.headers.get("content-length"), "15");
    EXPECT_EQ(head.headers.get("content-type"), "text/javascript; charset=utf-8");
    EXPECT_EQ(head.body, "");
    // Asked through the same client, so stray bytes after the HEAD answer would be read as part of
    // this one on a kept connection.
    EXPECT_EQ(client.request("GET", "/app.js").body, "console.log(1);") << "nothing of the HEAD answer's body was sent";
}

TEST_F(StaticFilesServed, AFolderThatDisappearsAnswers404) {
    Client client(served_->port());
    EXPECT_EQ(client.request("GET", "/").status, 200u);
    // remove_all deletes links without following them, so the folder above, which site/up points
    // to, stays.
    std::filesystem::remove_all(temp_.path() / "site");
    EXPECT_EQ(client.request("GET", "/").status, 404u);
    EXPECT_EQ(client.request("GET", "/app.js").status, 404u);
}

}  // namespace
}  // namespace quolix::web
