#include "manager/module_reloads.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "core/text.hpp"
#include "core/value_limits.hpp"
#include "manager/ami_blocks.hpp"
#include "manager/refused_login.hpp"

namespace quolix::manager {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Lines read at most while waiting for one answer, blank lines included.
constexpr std::size_t reload_answer_line_limit = 200;
// The longest pause between two asks while another reload is in progress.
constexpr milliseconds longest_retry_pause{1000};
// Asterisk's answer to a Reload while another reload runs: nothing was reloaded.
constexpr std::string_view in_progress_message = "A reload is in progress";
// The ActionIDs of this session's requests begin with these, followed by the module or extension.
constexpr std::string_view reload_id = "quolix-reload-";
constexpr std::string_view qualify_id = "quolix-qualify-";
// The longest refusal of a command that is kept, in characters: it goes into a log line.
constexpr std::size_t longest_refusal = 300;

milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// A wait in seconds for a sentence: "20", "0.3".
std::string seconds_of(milliseconds wait) { return fmt::format("{:g}", static_cast<double>(wait.count()) / 1000.0); }

// What one Reload request was answered with.
struct Heard {
    enum class Kind {
        confirmed,    // Asterisk reloaded the module
        in_progress,  // another reload runs: nothing was done
        refused,      // Asterisk will not reload it; `text` is its message line, prefix included
        unanswered,   // no answer before the deadline, or the session ended: it may be running; `text` says which
        failed,       // the session broke in another way; `text` says how
    };
    Kind kind;
    std::string text;
};

// One logged-in manager session that asks for reloads one at a time.
class ReloadSession {
public:
    static Result<ReloadSession> open(const AmiLogin& login, const AmiTimes& times) {
        auto socket = open_short_session(login, times);
        if (!socket) return socket.error();
        ReloadSession session(std::move(*socket));
        if (auto written = session.socket_->write_all(fmt::format(
                "Action: Login\r\nUsername: {}\r\nSecret: {}\r\nEvents: off\r\n\r\n", login.username, login.secret));
            !written) {
            return written.error();
        }
        std::optional<bool> accepted;
        auto read = read_blocks(*session.reader_, reload_answer_line_limit, [&](const AmiBlock& block) {
            if (!first_line_with_prefix(block, "Response:")) return false;
            accepted = !block_contains(block, "Authentication failed");
            return true;
        });
        if (!read) return read.error();
        if (!accepted) return Error::sentence("asterisk did not answer the login");
        if (!*accepted) return Error::sentence(refused_login_sentence(login));
        return session;
    }

    ReloadSession(ReloadSession&& other) noexcept = default;
    ReloadSession& operator=(ReloadSession&&) = delete;
    ReloadSession(const ReloadSession&) = delete;
    ReloadSession& operator=(const ReloadSession&) = delete;

    ~ReloadSession() {
        if (socket_) (void)socket_->write_all("Action: Logoff\r\n\r\n");
    }

    // Asks for one module's reload and waits for its answer until `deadline`; `timed_out` is what
    // an answer that did not come in time is called.
    Heard reload(std::string_view module, Clock::time_point deadline, const std::string& timed_out) {
        return exchange(fmt::format("Action: Reload\r\nActionID: {}{}\r\nModule: {}\r\n\r\n", reload_id, module, module),
                        deadline, timed_out, "asterisk did not confirm the reload",
                        [module](const AmiBlock& block) { return judge_reload(block, module); });
    }

    // Runs the one command line of qualify_endpoint_command for `extension` and waits for its
    // answer until `deadline`.
    Heard synchronise(std::string_view extension, const std::string& command, Clock::time_point deadline,
                      const std::string& timed_out) {
        return exchange(fmt::format("Action: Command\r\nActionID: {}{}\r\nCommand: {}\r\n\r\n", qualify_id, extension,
                                    command),
                        deadline, timed_out, "asterisk did not answer the command",
                        [extension](const AmiBlock& block) { return judge_command(block, extension); });
    }

private:
    explicit ReloadSession(AmiSocket socket)
        : socket_(std::make_unique<AmiSocket>(std::move(socket))), reader_(std::make_unique<AmiLineReader>(*socket_)) {}

    // Sends one request and reads the blocks after it until `judge` finds its answer, the
    // deadline passes or the session ends; `unanswered` says that too many lines came without it.
    Heard exchange(const std::string& request, Clock::time_point deadline, const std::string& timed_out,
                   std::string_view unanswered, const std::function<std::optional<Heard>(const AmiBlock&)>& judge) {
        if (auto written = socket_->write_all(request); !written) {
            return {Heard::Kind::unanswered, "asking for it failed: " + written.error().text()};
        }
        AmiBlock block;
        for (std::size_t lines = 0; lines < reload_answer_line_limit; ++lines) {
            const milliseconds left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left <= milliseconds::zero()) return {Heard::Kind::unanswered, timed_out};
            if (auto set = socket_->set_read_timeout(left); !set) return {Heard::Kind::failed, set.error().text()};
            auto line = reader_->read_line();
            switch (line.kind) {
            case AmiLineReader::Kind::end_of_stream: return {Heard::Kind::unanswered, "it ended the session"};
            case AmiLineReader::Kind::timed_out: return {Heard::Kind::unanswered, timed_out};
            case AmiLineReader::Kind::failed: return {Heard::Kind::failed, std::move(line.text)};
            case AmiLineReader::Kind::line: break;
            }
            if (!trim(line.text).empty()) {
                block.push_back(std::move(line.text));
                continue;
            }
            std::optional<Heard> heard = judge(block);
            block.clear();
            if (heard) return *heard;
        }
        return {Heard::Kind::failed, std::string(unanswered)};
    }

    // Whether the block carries the ActionID `kind` followed by `id`.
    static bool answers(const AmiBlock& block, std::string_view kind, std::string_view id) {
        constexpr std::string_view field = "ActionID:";
        auto line = first_line_with_prefix(block, field);
        if (!line) return false;
        const std::string_view value = trim(line->substr(field.size()));
        return value.size() == kind.size() + id.size() && value.substr(0, kind.size()) == kind &&
               value.substr(kind.size()) == id;
    }

    // The answer to this module's reload, or none for any other block.
    static std::optional<Heard> judge_reload(const AmiBlock& block, std::string_view module) {
        if (!answers(block, reload_id, module)) return std::nullopt;
        auto response = first_line_with_prefix(block, "Response:").value_or("");
        if (response.find("Success") != std::string_view::npos) return Heard{Heard::Kind::confirmed, ""};
        auto message = std::string(trim(first_line_with_prefix(block, "Message:").value_or("")));
        if (message.find(in_progress_message) != std::string::npos) return Heard{Heard::Kind::in_progress, message};
        return Heard{Heard::Kind::refused, message};
    }

    // The answer to this extension's command, or none for any other block. A refusal reads as
    // Asterisk wrote it: the command's own output where there is some ("Unable to retrieve
    // endpoint 236"), else the message ("Permission denied").
    static std::optional<Heard> judge_command(const AmiBlock& block, std::string_view extension) {
        if (!answers(block, qualify_id, extension)) return std::nullopt;
        auto response = first_line_with_prefix(block, "Response:").value_or("");
        if (trim(response.substr(std::string_view("Response:").size())) == "Success") {
            return Heard{Heard::Kind::confirmed, ""};
        }
        std::string output;
        for (const auto& line : block) {
            if (line.rfind("Output:", 0) != 0) continue;
            if (!output.empty()) output += ' ';
            output += trim(std::string_view(line).substr(std::string_view("Output:").size()));
        }
        if (output.empty()) {
            auto message = first_line_with_prefix(block, "Message:").value_or("Message:");
            output = trim(message.substr(std::string_view("Message:").size()));
        }
        if (output.empty()) output = std::string(trim(response));
        return Heard{Heard::Kind::refused,
                     escape_control_characters(first_characters(output, longest_refusal))};
    }

    // Both on the heap, so that the reader keeps reading this session's socket when it moves.
    std::unique_ptr<AmiSocket> socket_;
    std::unique_ptr<AmiLineReader> reader_;
};

// Asks for one module's reload until Asterisk confirms or refuses it, pausing while another
// reload is in progress, and following a reload up in a new session when its answer does not
// come in time. `session` is replaced by the follow-up's.
class ModuleReloader {
public:
    ModuleReloader(const AmiLogin& login, const AmiTimes& times, ReloadHistory* history)
        : login_(login), times_(times), history_(history) {}

    std::optional<Error> reload(std::optional<ReloadSession>& session, const std::string& module) {
        const milliseconds wait = history_ ? history_->wait_for(module, times_.reload) : times_.reload;
        const milliseconds busy_wait = history_ ? history_->longest_wait(times_.reload) : times_.reload;
        const Clock::time_point first_ask = Clock::now();
        std::optional<Clock::time_point> busy_until;
        milliseconds pause = times_.reload_retry;
        bool followed_up = false;
        Clock::time_point deadline = first_ask + wait;
        while (true) {
            const Clock::time_point asked = Clock::now();
            Heard heard = session->reload(module, deadline, fmt::format("no answer within {} seconds", seconds_of(wait)));
            switch (heard.kind) {
            case Heard::Kind::confirmed:
                // A follow-up's time counts from the first ask: the reload took at least that.
                if (history_) history_->took(module, since(followed_up ? first_ask : asked));
                return std::nullopt;
            case Heard::Kind::refused:
                return Error::sentence(fmt::format("asterisk refused to reload {}: {}", module, heard.text));
            case Heard::Kind::failed: return Error::io(heard.text);
            case Heard::Kind::in_progress: {
                if (!busy_until) busy_until = Clock::now() + busy_wait;
                if (Clock::now() + pause >= *busy_until) {
                    return Error::sentence(fmt::format(
                        "asterisk was still busy with another reload after {} seconds, so {} was not reloaded",
                        seconds_of(busy_wait), module));
                }
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, longest_retry_pause);
                // The wait for this module's own reload begins when Asterisk takes it up.
                deadline = Clock::now() + wait;
                continue;
            }
            case Heard::Kind::unanswered: break;
            }
            // The reload may still be running, or may have ended unheard: only a reload confirmed
            // after the files were written says the module has them, so it is asked for again.
            if (followed_up) {
                return Error::sentence(
                    fmt::format("asterisk did not confirm the reload of {}, nor when asked again: {}", module, heard.text));
            }
            followed_up = true;
            session.reset();
            auto fresh = ReloadSession::open(login_, times_);
            if (!fresh) return fresh.error();
            session.emplace(std::move(*fresh));
            deadline = Clock::now() + wait;
            busy_until.reset();
            pause = times_.reload_retry;
        }
    }

private:
    const AmiLogin& login_;
    const AmiTimes& times_;
    ReloadHistory* history_;
};

// Synchronises the extensions one by one, in order, adding each that Asterisk synchronised to
// `followed`; why the first of the others was not, none when every one was. A session whose
// answer did not come is given up, since the answer may still arrive on it.
std::optional<std::string> follow_each(std::optional<ReloadSession>& session, const std::vector<std::string>& extensions,
                                       const AmiTimes& times, std::vector<std::string>& followed) {
    for (const auto& extension : extensions) {
        const std::optional<std::string> command = qualify_endpoint_command(extension);
        if (!command) {
            return fmt::format("{} is no extension number",
                               escape_control_characters(first_characters(extension, longest_dial_pattern + 1)));
        }
        // Asterisk answers once the SIP module's task pool gets to it, which may be busy for a
        // while: given as long as a reload at least.
        Heard heard = session->synchronise(extension, *command, Clock::now() + times.reload,
                                           fmt::format("no answer within {} seconds", seconds_of(times.reload)));
        switch (heard.kind) {
        case Heard::Kind::confirmed: followed.push_back(extension); continue;
        case Heard::Kind::refused:
        case Heard::Kind::in_progress:
            return fmt::format("asterisk refused to synchronise extension {}: {}", extension, heard.text);
        case Heard::Kind::unanswered:
        case Heard::Kind::failed: break;
        }
        session.reset();
        return fmt::format("asterisk did not answer the synchronisation of extension {}: {}", extension, heard.text);
    }
    return std::nullopt;
}

}  // namespace

milliseconds ReloadHistory::wait_for(std::string_view module, milliseconds at_least) const {
    std::lock_guard lock(mutex_);
    auto found = recent_.find(module);
    if (found == recent_.end() || found->second.empty()) return at_least;
    return std::max(at_least, *std::max_element(found->second.begin(), found->second.end()) * wait_factor);
}

milliseconds ReloadHistory::longest_wait(milliseconds at_least) const {
    std::lock_guard lock(mutex_);
    milliseconds longest = at_least;
    for (const auto& [module, durations] : recent_) {
        for (milliseconds took : durations) longest = std::max(longest, took * wait_factor);
    }
    return longest;
}

void ReloadHistory::took(std::string_view module, milliseconds duration) {
    std::lock_guard lock(mutex_);
    auto found = recent_.find(module);
    if (found == recent_.end()) found = recent_.emplace(std::string(module), std::vector<milliseconds>{}).first;
    auto& durations = found->second;
    if (durations.size() == remembered) durations.erase(durations.begin());
    durations.push_back(duration);
}

// The one command line quolix sends over the manager's Command action; its account may run any
// CLI command with it, so nothing else builds one. The extension is checked as a number: digits
// only, so that nothing can end the line, add an argument or name another command, and no longer
// than an extension of the dial plan is.
std::optional<std::string> qualify_endpoint_command(std::string_view extension) {
    if (!is_ascii_digits(extension) || extension.size() > longest_dial_pattern) return std::nullopt;
    return fmt::format("pjsip reload qualify endpoint {}", extension);
}

ReloadReport reload_each(const AmiLogin& login, const std::vector<std::string>& modules, const AmiTimes& times,
                         ReloadHistory* history, const EndpointsToFollow& follow) {
    ReloadReport report;
    if (modules.empty() && follow.extensions.empty()) return report;
    std::vector<std::string_view> named(modules.begin(), modules.end());
    if (!follow.extensions.empty()) named.push_back(follow.instead);
    for (std::string_view module : named) {
        // Module names are the program's own; a line break would smuggle fields into the request.
        if (module.find_first_of("\r\n") != std::string_view::npos) {
            report.failure = Error::sentence("a module name to reload carries a line break");
            return report;
        }
    }
    auto opened = ReloadSession::open(login, times);
    if (!opened) {
        report.failure = opened.error();
        return report;
    }
    std::optional<ReloadSession> session(std::move(*opened));

    // The extensions first: a reload of the voicemail module has the SIP module tell every
    // mailbox's phone of its messages, and until those tasks have run, a synchronisation asked
    // for after it waits behind them (seconds in a large office).
    std::vector<std::string> reloaded = modules;
    if (!follow.extensions.empty()) {
        report.not_followed = follow_each(session, follow.extensions, times, report.followed);
        if (report.not_followed && !follow.instead.empty() &&
            std::find(reloaded.begin(), reloaded.end(), follow.instead) == reloaded.end()) {
            reloaded.push_back(follow.instead);
        }
    }
    if (!session && !reloaded.empty()) {
        auto fresh = ReloadSession::open(login, times);
        if (!fresh) {
            report.failure = fresh.error();
            return report;
        }
        session.emplace(std::move(*fresh));
    }
    ModuleReloader reloader(login, times, history);
    for (const auto& module : reloaded) {
        if (auto failed = reloader.reload(session, module)) {
            report.failure = std::move(failed);
            return report;
        }
        report.confirmed.push_back(module);
    }
    if (report.not_followed && follow.instead.empty()) report.failure = Error::sentence(*report.not_followed);
    return report;
}

Status reload_modules(const AmiLogin& login, const std::vector<std::string>& modules, const AmiTimes& times,
                      ReloadHistory* history) {
    ReloadReport report = reload_each(login, modules, times, history);
    if (report.failure) return *report.failure;
    return Ok{};
}

Status reload_outbound_registrations(const AmiLogin& login, const AmiTimes& times, ReloadHistory* history) {
    return reload_modules(login, {std::string(outbound_registration_module)}, times, history);
}

}  // namespace quolix::manager
