// The description's page in a real headless Chromium: it draws the document with what this machine
// serves, and asks no other host for anything. Skipped where no Chromium is installed.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/served_api.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace quolix::api {
namespace {

// The browser's program, from the PATH; empty when there is none.
std::string find_chromium() {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::filesystem::path program = std::filesystem::path(folder) / name;
            if (::access(program.c_str(), X_OK) == 0) return program.string();
        }
    }
    return {};
}

// Every address the page made the browser ask for, from its network log: the requests made for
// a page of 127.0.0.1, which leaves out the browser's own traffic.
std::vector<std::string> page_requests(const std::filesystem::path& net_log) {
    std::ifstream in(net_log);
    std::vector<std::string> urls;
    const std::string for_this_page = R"("network_isolation_key":"http://127.0.0.1 )";
    const std::string key = R"("url":")";
    for (std::string line; std::getline(in, line);) {
        if (line.find(for_this_page) == std::string::npos) continue;
        const std::size_t at = line.find(key);
        if (at == std::string::npos) continue;
        const std::size_t start = at + key.size();
        urls.push_back(line.substr(start, line.find('"', start) - start));
    }
    return urls;
}

using DocsPage = testing::ServedApi;

TEST_F(DocsPage, TheDocsPageDrawsTheDescriptionFromThisMachineAlone) {
    const std::string chromium = find_chromium();
    if (chromium.empty()) GTEST_SKIP() << "no Chromium on this machine";

    const web::testing::Reply page = ask("GET", "/api/docs");
    ASSERT_EQ(page.status, 200u);
    const std::string policy = page.headers.get("content-security-policy").value_or("");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("http"), std::string::npos) << "no other host is allowed: " << policy;

    quolix::testing::TempDir scratch;
    const std::filesystem::path net_log = scratch.path() / "net.json";
    const std::string origin = "http://127.0.0.1:" + std::to_string(served.port());
    const quolix::testing::ProcessResult shown = quolix::testing::run_process(
        {chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--disable-features=AutofillServerCommunication",
         "--user-data-dir=" + (scratch.path() / "profile").string(), "--log-net-log=" + net_log.string(),
         "--virtual-time-budget=15000", "--dump-dom", origin + "/api/docs"},
        {{"HOME", scratch.path().string()}}, "", std::chrono::seconds(90));
    ASSERT_FALSE(shown.timed_out);
    ASSERT_EQ(shown.status, 0) << shown.err;

    EXPECT_EQ(shown.out.find("id=\"instead\""), std::string::npos) << "the renderer ran and drew the page";
    EXPECT_NE(shown.out.find("Every ring group with its members."), std::string::npos) << "an operation is drawn";

    const std::vector<std::string> urls = page_requests(net_log);
    EXPECT_GE(urls.size(), 2u) << "the page and its renderer are in the network log";
    for (const std::string& url : urls) {
        EXPECT_TRUE(url.starts_with(origin + "/") || url.starts_with("blob:") || url.starts_with("data:"))
            << "asked another host: " << url;
    }
}

}  // namespace
}  // namespace quolix::api
