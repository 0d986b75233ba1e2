#include "http_client/http_client.hpp"

#include <cctype>
#include <mutex>

#include <curl/curl.h>

namespace quolix::http {
namespace {

// libcurl's process-wide start, once, before the first handle.
void start_curl() {
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the write callback collects: the body, within its room.
struct Collected {
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t header_bytes = 0;
    std::size_t room = 0;
    bool keep_beginning = false;
    bool overflowed = false;
    bool cut = false;
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& collected = *static_cast<Collected*>(user);
    const std::size_t bytes = size * count;
    if (collected.body.size() + bytes > collected.room) {
        if (collected.keep_beginning) {
            collected.body.append(data, collected.room - collected.body.size());
            collected.cut = true;
        } else {
            collected.overflowed = true;
        }
        return 0;  // libcurl ends the transfer with a write error
    }
    collected.body.append(data, bytes);
    return bytes;
}

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Keeps each "Name: value" line of the answer; the status line and the blank end line are not
// fields. A new status line (after "100 Continue" or the like) starts the fields afresh.
std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& collected = *static_cast<Collected*>(user);
    const std::size_t bytes = size * count;
    collected.header_bytes += bytes;
    if (collected.body.size() + collected.header_bytes > collected.room) {
        collected.overflowed = true;
        return 0;
    }
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        collected.headers.clear();
        return bytes;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return bytes;
    std::string name(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    collected.headers.emplace_back(std::move(name), trimmed(line.substr(colon + 1)));
    return bytes;
}

// A header list that frees itself.
struct HeaderLines {
    curl_slist* list = nullptr;
    ~HeaderLines() { curl_slist_free_all(list); }
    void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

}  // namespace

// Idle easy handles of one client. A handle keeps its connections between requests, so taking
// one that was used before reuses a connection to the same peer.
struct HttpClient::Pool {
    std::mutex mutex;
    std::vector<CURL*> idle;

    ~Pool() {
        for (CURL* handle : idle) curl_easy_cleanup(handle);
    }

    CURL* take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                CURL* handle = idle.back();
                idle.pop_back();
                curl_easy_reset(handle);
                return handle;
            }
        }
        start_curl();
        return curl_easy_init();
    }

    void give_back(CURL* handle) {
        std::lock_guard lock(mutex);
        idle.push_back(handle);
    }
};

HttpRequest bearer_request(std::string method, std::string url, const std::string& token) {
    HttpRequest request{.method = std::move(method), .url = std::move(url)};
    request.headers.emplace_back("Authorization", "Bearer " + token);
    return request;
}

std::optional<std::string> HttpAnswer::header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        if (field == name) return value;
    }
    return std::nullopt;
}

HttpClient::HttpClient(ClientSettings settings) : settings_(settings), pool_(std::make_shared<Pool>()) {}

HttpClient::~HttpClient() = default;

Result<HttpAnswer> HttpClient::send_now(const HttpRequest& request) const {
    CURL* handle = pool_->take();
    if (handle == nullptr) return Error::io("the HTTP client could not be started");

    Collected collected{.room = settings_.answer_room,
                        .keep_beginning = settings_.oversized == OversizedAnswer::keep_beginning};
    char error_text[CURL_ERROR_SIZE] = {};
    HeaderLines headers;
    for (const auto& [name, value] : request.headers) headers.add(name + ": " + value);
    // A request with a body is sent at once, without waiting for "100 Continue".
    headers.add("Expect:");

    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &collected);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &collected);
    if (settings_.ca_file) curl_easy_setopt(handle, CURLOPT_CAINFO, settings_.ca_file->c_str());
    const auto limit = request.total_limit ? request.total_limit : settings_.total_limit;
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limit ? static_cast<long>(limit->count()) : 0L);
    if (request.method == "GET") {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    // The handle must not point at this call's buffers once it is idle.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    pool_->give_back(handle);

    if (collected.overflowed) {
        return Error::io("the answer is larger than " + std::to_string(settings_.answer_room) + " bytes");
    }
    if (code != CURLE_OK && !collected.cut) {
        std::string text = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
        return Error::io(std::move(text));
    }
    return HttpAnswer{
        .status = static_cast<int>(status), .body = std::move(collected.body), .headers = std::move(collected.headers),
        .cut = collected.cut};
}

Task<Result<HttpAnswer>> HttpClient::send(HttpRequest request) const {
    co_return co_await run_blocking([this, request = std::move(request)] { return send_now(request); });
}

}  // namespace quolix::http
