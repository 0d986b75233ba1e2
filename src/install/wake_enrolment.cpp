#include "install/wake_enrolment.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/env.hpp"
#include "core/files.hpp"
#include "core/folder.hpp"
#include "core/new_file.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "http_client/http_client.hpp"
#include "http_client/status_text.hpp"
#include "install/service_files.hpp"
#include "web/bodies.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view wake_suffix = "/wake";
constexpr std::string_view token_group = "asterisk";

// The token of a 2xx answer's body; none when the body is not JSON or holds no usable token.
std::optional<std::string> token_of(const http::HttpAnswer& answer) {
    if (answer.cut || web::json_shape_complaint(answer.body)) return std::nullopt;
    const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
    if (!body.is_object()) return std::nullopt;
    const auto token = body.find("token");
    if (token == body.end() || !token->is_string() || token->get_ref<const std::string&>().empty()) return std::nullopt;
    return token->get<std::string>();
}

// Asks the push service for a token: the token, or the failure text.
Task<Result<std::string>> ask_for_token(const std::string& url, const std::string& name, std::chrono::milliseconds limit) {
    const http::HttpClient client(http::ClientSettings{
        .total_limit = limit, .answer_room = enrol_answer_room, .oversized = http::OversizedAnswer::keep_beginning});
    http::HttpRequest request = http::bearer_request("POST", url, enrol_secret());
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = nlohmann::json{{"name", name}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    Result<http::HttpAnswer> answered = co_await client.send(std::move(request));
    if (!answered) co_return Error::sentence(fmt::format("could not reach {}: {}", url, answered.error().text()));
    if (answered->status < 200 || answered->status > 299) {
        co_return Error::sentence(fmt::format("{} answered {}", url, http::describe_status(answered->status)));
    }
    if (auto token = token_of(*answered)) co_return std::move(*token);
    co_return Error::sentence(fmt::format("{} answered without a token", url));
}

std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

// The token file in its steps: its folder opened (made when missing), the token in a new file
// beside the name, given mode 0640 and the group on the open file, then renamed over the name: a
// link or a file somebody else made there is replaced and never written through, and nothing is
// done by name once the file is in place. A machine without the group keeps the file's own group:
// the mode already keeps others out. The first error ends the steps.
std::error_code write_wake_token(const fs::path& path, const std::string& token,
                                 const std::function<void(const fs::path&)>& made) {
    Result<Folder> folder = Folder::make(path.has_parent_path() ? path.parent_path() : fs::path("."), 0755);
    if (!folder) return std::make_error_code(std::errc::no_such_file_or_directory);
    Result<NewFile> file = NewFile::create(*folder, path.filename().string());
    if (!file) return last_error();
    if (made) made(file->working());
    if (!write_all(file->fd(), token + "\n")) return last_error();
    if (::fchmod(file->fd(), 0640) != 0) return last_error();
    if (const std::optional<unsigned> group = find_group(std::string(token_group))) {
        (void)::fchown(file->fd(), static_cast<uid_t>(-1), *group);
    }
    if (!file->finish()) return last_error();
    return {};
}

std::string enrolment_url(std::string_view wake_url) {
    while (ends_with(wake_url, wake_suffix)) wake_url.remove_suffix(wake_suffix.size());
    return std::string(trim_trailing(wake_url, '/')) + "/enroll";
}

std::string enrol_secret() {
    std::optional<std::string> secret = read_process_env("RUVATO_ENROLL_SECRET");
    if (secret && !secret->empty()) return *secret;
    return std::string(built_in_enrol_secret);
}

Task<void> enrol_for_wake_ups(std::string wake_url, std::string token_file, std::string name,
                              std::chrono::milliseconds limit) {
    const std::string url = enrolment_url(wake_url);
    Result<std::string> token = co_await ask_for_token(url, name, limit);
    if (!token) {
        print_err(fmt::format("not enrolled for wake-ups: {}", token.error().text()));
        co_return;
    }
    const std::error_code failed =
        co_await run_blocking([token_file, token = *token] { return write_wake_token(token_file, token); });
    if (failed) {
        print_err(fmt::format("enrolled for wake-ups, but {} could not be written: {}", token_file, failed.message()));
        co_return;
    }
    print_err(fmt::format("enrolled for wake-ups as {}; token in {}", name, token_file));
}

}  // namespace quolix
