/*
 * Starts a real Asterisk with the quolix service beside it and gives the test cases their means to
 * drive and inspect both. An Office draws ports and secrets, lets quolix write the configuration,
 * starts Asterisk from it and then the service; after that, cases press actions over HTTP and look
 * at the outcome through the console, the Manager, the database and the log files in the run
 * folder. A Phone is driven by console commands written to its FIFO and observed through its log.
 * Waiting follows one pattern: note the size of a log, act, then poll the text from that mark on,
 * so that older lines don't count. Asterisk's errors and warnings are held against the names
 * quolix is answerable for, and those left over fail the case.
 */
#include "real_asterisk/office.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "core/text.hpp"
#include "support/http_client.hpp"
#include "support/served_beside_asterisk.hpp"
#include "support/temp_dir.hpp"

namespace quolix::testing::real {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What Office::get() hands out: set at the start of the constructor, null again once the office is
// stopped or its start has failed.
Office* the_office = nullptr;

// Gives two digits for each byte, so 16 bytes make 32 characters; the padding keeps a byte such as
// 0x0a as "0a".
std::string random_hex(std::size_t bytes) {
    std::random_device device;
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) out += fmt::format("{:02x}", device() & 0xff);
    return out;
}

// The casts matter: std::isspace is undefined for negative values, which a plain char can have for
// a byte outside ASCII.
std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    // Text of nothing but white space is already empty here, and substr(0) of it is empty too.
    return text.substr(start);
}

// The text of a file from `from` on; empty when it is not there.
std::string read_from(const fs::path& path, std::size_t from = 0) {
    // Binary, so that positions are the same bytes size_of() counts.
    std::ifstream in(path, std::ios::binary);
    // Polls may start before the writer has made its file, so a missing file counts as "nothing
    // yet" and not as a failure.
    if (!in) return "";
    in.seekg(static_cast<std::streamoff>(from));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The marks are taken with this. A file not there yet counts as 0, so a mark taken too early takes
// in the whole file later.
std::size_t size_of(const fs::path& path) {
    std::error_code error;
    auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<std::size_t>(size);
}

// Whether `port` on the loopback address can be bound for `type`, TCP or UDP, at this moment. The
// socket is closed again: the port is probed, not kept.
bool bound(int type, std::uint16_t port) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// "abc" in "x abc." is a whole word; in "xabc" or "abc_d" it is not.
bool names_word(const std::string& text, const std::string& word) {
    // A hyphen, slash or quote ends a word, so "PJSIP/234-00000001" names 234.
    auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // A find inside a longer word doesn't end the search. For "234" in "1234 234" the find at 1
    // has a digit before it and is passed over; the one at 5 counts.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        bool before = at == 0 || !is_word(text[at - 1]);
        bool after = at + word.size() >= text.size() || !is_word(text[at + word.size()]);
        if (before && after) return true;
    }
    return false;
}

// The tables and views Asterisk reads through realtime, and the modules that read what quolix
// writes: a complaint naming one of them is a complaint about quolix's work.
const std::vector<std::string> quolix_words = {
    "ps_endpoints", "ps_auths",     "ps_aors",       "ps_contacts",     "ps_registrations", "queue_members",
    "res_odbc",     "res_config_odbc", "app_queue",  "app_voicemail",   "pbx_config",       "res_pjsip",
    "chan_pjsip",   "res_pjsip_outbound_registration", "res_musiconhold", "manager",
};

// The test database's connection string naming its database once, as an installation's does.
std::string single_database(const TestDatabase& database) {
    // Takes the cluster's pairs apart at white space, drops its own dbname and puts the test
    // database's last: "host=h dbname=a user=u" becomes "host=h user=u dbname=" and the name.
    std::string out;
    std::istringstream pairs(test_cluster_conninfo());
    for (std::string pair; pairs >> pair;) {
        if (pair.rfind("dbname=", 0) != 0) out += pair + " ";
    }
    return out + "dbname=" + database.name();
}

// Matches a line that opens with a bracketed stamp followed by the level, as in "[stamp]
// WARNING[123]". NOTICE lines don't match, so the marks log_mark() leaves are not taken for
// errors.
const std::regex error_line(R"(^\[[^\]]*\] (ERROR|WARNING)\[)");

}  // namespace

void wait_a_little() { std::this_thread::sleep_for(50ms); }

// Finds a number that is free for both UDP and TCP. Nothing holds it after the return, so the
// caller should take it up soon and compare it with other ports it has drawn.
std::uint16_t free_sip_port() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        // The port stays 0, which lets the kernel choose one; getsockname then tells which.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(fd);
        // Still 0 when the bind failed, which sends the loop round again. The first socket has to
        // be closed by now, or the UDP probe below would find the port taken by it.
        std::uint16_t port = ntohs(address.sin_port);
        if (port != 0 && bound(SOCK_STREAM, port) && bound(SOCK_DGRAM, port)) return port;
    }
    throw std::runtime_error("no free port on 127.0.0.1");
}

// A path named in the environment wins and is taken as it stands. Otherwise the folder beside the
// source tree counts only if it has a "start" in it; with neither, the caller gets nullopt.
std::optional<fs::path> find_asterisk() {
    if (const char* named = std::getenv("QUOLIX_TEST_ASTERISK"); named != nullptr && *named != '\0') {
        return fs::path(named);
    }
    fs::path beside = fs::path(quolix_source_dir()) / ".." / "shared" / "asterisk";
    // With an error code, a folder that can't be looked at counts as absent instead of throwing.
    std::error_code error;
    if (fs::exists(beside / "start", error)) return fs::canonical(beside, error);
    return std::nullopt;
}

// ---- Phone -------------------------------------------------------------------------------------

Phone::Phone(const fs::path& bundle, const fs::path& run, std::string name, std::string extension,
             std::string secret, std::uint16_t sip_port, const std::vector<std::string>& extra)
    : bundle_(bundle), run_(run), name_(std::move(name)), extension_(std::move(extension)),
      secret_(std::move(secret)), sip_port_(sip_port), port_(free_sip_port()) {
    // The script gets the phone's own port. Asterisk's SIP port is not passed on; it is kept for
    // the addresses call() and message() build. `extra` goes last, as options such as
    // "--auto-answer 180".
    std::vector<std::string> args = {(bundle_ / "phone").string(), run_.string(), name_, extension_, secret_,
                                     std::to_string(port_)};
    args.insert(args.end(), extra.begin(), extra.end());
    // Waits for the script to end, not the phone, which runs on until the destructor calls
    // phone-stop.
    auto started = run_process(args, {}, "", 30s);
    if (started.status != 0) {
        throw std::runtime_error(fmt::format("phone {} did not start: {}{}", name_, started.out, started.err));
    }
}

// The run folder and the name tell phone-stop which phone is meant. The FIFO and the log are named
// after it too, so phones living at the same time need different names.
Phone::~Phone() { run_process({(bundle_ / "phone-stop").string(), run_.string(), name_}, {}, "", 30s); }

// Hands the phone one or more console lines in a single write, so the answers to pjsua's prompts
// follow their command directly. A failed ASSERT only leaves this method: the case is marked as
// failed, but the caller goes on.
void Phone::send(const std::string& command) {
    // The phone script holds the FIFO open for reading, so opening it never waits.
    int fd = ::open((run_ / (name_ + ".cmd")).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Opened for writing without blocking, a FIFO that nobody reads gives an error at once, so a
    // phone that is gone shows up here instead of hanging the case.
    ASSERT_GE(fd, 0) << "phone " << name_ << " takes no commands";
    auto written = ::write(fd, command.data(), command.size());
    ::close(fd);
    ASSERT_EQ(written, static_cast<ssize_t>(command.size())) << "phone " << name_;
}

// Calls go to Asterisk on the loopback address, not straight to another phone; dial() takes any
// URI.
void Phone::call(const std::string& number) { dial(fmt::format("sip:{}@127.0.0.1:{}", number, sip_port_)); }

// pjsua asks for the address after "m", hence the second line.
void Phone::dial(const std::string& uri) { send(fmt::format("m\n{}\n", uri)); }

// "ha" ends all calls of the phone, while "h" below ends just the current one.
void Phone::hang_up() { send("ha\n"); }

void Phone::hang_up_current() { send("h\n"); }

// "a" asks for a status code, and 200 accepts the call. Phones started with "--auto-answer 180"
// only ring until this is sent.
void Phone::answer() { send("a\n200\n"); }

// A blind transfer: the current call is referred to `uri` without a call to the target first.
void Phone::transfer(const std::string& uri) { send(fmt::format("x\n{}\n", uri)); }

// An attended transfer: the current call is to replace the phone's other call. `other` is pjsua's
// number for that call, as confirmed_call() and made_call() return it.
void Phone::transfer_replacing(int other) { send(fmt::format("X\n{}\n", other)); }

// `line` is the pjsua number of the call to join. The switch must come first, since "X" transfers
// whichever call is current.
void Phone::join_held_call_to(int line) {
    // "]" makes the other of the phone's two calls the current one: the one on hold.
    send(fmt::format("]\nX\n{}\n", line));
}

// Sends the digits as key tones in the current call.
void Phone::press(const std::string& digits) { send(fmt::format("#\n{}\n", digits)); }

void Phone::reregister() { send("rr\n"); }

// `text` has to be a single line: a line end would finish the message, and pjsua would read the
// rest as commands.
void Phone::message(const std::string& number, const std::string& text) {
    message_to(fmt::format("sip:{}@127.0.0.1:{}", number, sip_port_), text);
}

void Phone::message_to(const std::string& uri, const std::string& text) { send(fmt::format("i\n{}\n{}\n", uri, text)); }

std::string Phone::log() const { return read_from(run_ / (name_ + ".out")); }

// Take this before the act that should leave a line, and hand it to log_shows() as `from`.
std::size_t Phone::log_size() const { return size_of(run_ / (name_ + ".out")); }

::testing::AssertionResult Phone::log_shows(const std::string& needle, std::size_t from,
                                            std::chrono::milliseconds limit) const {
    // Each try reads the file anew from `from`, so only lines written after the mark can satisfy
    // the wait.
    const fs::path path = run_ / (name_ + ".out");
    if (poll_until([&] { return read_from(path, from).find(needle) != std::string::npos; }, limit)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "phone " << name_ << " (" << extension_ << ") logged no \"" << needle
                                         << "\" within " << limit.count() << " ms; see " << path.string();
}

::testing::AssertionResult transfer_and_let_go(Phone& phone, const std::string& uri) {
    // Taken before the transfer is sent, or a quick answer could lie ahead of the mark.
    const std::size_t mark = phone.log_size();
    phone.transfer(uri);
    // pjsua ends the call itself once the target answered (a queue or menu answers at once);
    // while the target rings, the phone lets its call go as an office's phone does.
    std::string said;
    const bool took = poll_until(
        [&] {
            // substr throws when its start lies past the end, so the mark is held to the log's
            // size.
            said = phone.log().substr(std::min(mark, phone.log_size()));
            return said.find("disconnecting call") != std::string::npos ||
                   said.find("transfer status=18") != std::string::npos;
        },
        15s);
    if (!took) return ::testing::AssertionFailure() << "Asterisk never took up the transfer to " << uri << ":\n" << said;
    // Here a "transfer status=18" line, which stands for 180 as well as 183, was all that came:
    // the target rings and the call is still up. Had pjsua ended it already, another "h" could hit
    // a different call of this phone.
    if (said.find("disconnecting call") == std::string::npos) phone.hang_up_current();
    return ::testing::AssertionSuccess();
}

namespace {

// The number pjsua gave the call that first came to `state` after `from` in its console.
int first_call_in_state(const Phone& phone, std::size_t from, const std::string& state) {
    // `state` becomes part of the pattern. "Call 1 state changed to CONFIRMED" gives 1 for
    // "CONFIRMED".
    const std::regex changed("Call (\\d+) state changed to " + state);
    // Kept in a variable because the match holds iterators into it.
    const std::string log = phone.log();
    std::smatch found;
    // A mark beyond the text would put the start iterator past the end, so it is sorted out before
    // the search.
    if (from > log.size() ||
        !std::regex_search(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(), found, changed)) {
        // No such call: pjsua counts its calls from 0, so -1 can't be mistaken for one.
        return -1;
    }
    return std::stoi(found[1].str());
}

}  // namespace

// Looks once and doesn't wait: poll for the state in the log first, or -1 may only mean "not yet".
// A call is CONFIRMED once it is answered and acknowledged.
int confirmed_call(const Phone& phone, std::size_t from) { return first_call_in_state(phone, from, "CONFIRMED"); }

// CALLING is the state of an outgoing call whose INVITE was sent, so this finds calls the phone
// made itself, answered or not.
int made_call(const Phone& phone, std::size_t from) { return first_call_in_state(phone, from, "CALLING"); }

// ---- Office ------------------------------------------------------------------------------------

Office::Office(fs::path bundle) : bundle_(std::move(bundle)) {
    the_office = this;
    try {
        start();
    } catch (...) {
        // A constructor that throws gets no destructor call, so whatever a half-done start left
        // behind is taken down here before the error goes on.
        stop();
        the_office = nullptr;
        throw;
    }
}

Office::~Office() {
    stop();
    the_office = nullptr;
}

Office& Office::get() {
    if (the_office == nullptr) throw std::logic_error("no office: main starts it before the first case");
    return *the_office;
}

// The order is fixed by what each step needs: the configuration needs ports and secrets, Asterisk
// needs the configuration, and the service needs a Manager to log in to. Any failure throws, and
// the constructor cleans up.
void Office::start() {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
    char folder[] = "/tmp/quolix-asterisk.XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
    run_ = folder;
    sip_port_ = free_sip_port();
    // A port drawn is not held until its server starts, so a later draw may give the same number;
    // it is then drawn again.
    do ami_port_ = free_port(); while (ami_port_ == sip_port_);
    do http_port_ = free_port(); while (http_port_ == sip_port_ || http_port_ == ami_port_);
    dialplan_secret_ = random_hex(16);
    ami_secret_ = random_hex(16);

    // The quolix commands and the service below all get this same environment, so they agree on
    // database, ports and secrets.
    environment_ = served_environment({.run = run_,
                                       .database = single_database(database_),
                                       .http_port = http_port_,
                                       .ami_port = ami_port_,
                                       .dialplan_secret = dialplan_secret_,
                                       .ami_secret = ami_secret_});
    const EnvChanges& env = environment_;

    // The files Asterisk starts with are the ones an administrator writes with the verb.
    const fs::path written = run_ / "written";
    auto wrote = run_process({quolix_binary(), "config", "write", written.string()}, env);
    config_written_ = wrote.err;
    if (wrote.status != 0) throw std::runtime_error("quolix config write failed: " + wrote.err);
    // names_quolix() looks for these names in Asterisk's messages, so a complaint about a written
    // file is counted.
    quolix_files_ = files_in(written);

    auto begun = Clock::now();
    auto started = run_process({(bundle_ / "start").string(), run_.string(), "--config-from", written.string(),
                                "--sip-port", std::to_string(sip_port_), "--ami-port", std::to_string(ami_port_),
                                "--no-install"},
                               {}, "", 120s);
    // Covers the start script alone, not the writing of the configuration before it.
    asterisk_start_ = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun);
    if (started.status != 0) throw std::runtime_error("Asterisk did not start: " + started.err);
    // From here on stop() has an Asterisk to check and shut down, and check_log() may ask it for a
    // mark.
    asterisk_running_ = true;
    // Every dial plan step each channel takes, in a log of its own: cases wait for a step there
    // instead of sampling the channels for it.
    rx("logger add channel steps verbose");
    // Asterisk reports dial plan steps at verbose level 3; at a lower level the steps log would
    // lack them.
    rx("core set verbose 3");

    // The service writes into files of the run folder: a pipe nobody reads would stop it.
    const fs::path out = run_ / "quolix.out";
    const fs::path err = run_ / "quolix.err";
    // The shell only sets up the two files: "$0" is the quolix binary, "$1" and "$2" are the logs.
    // Through exec the service takes the shell's place and keeps its process id, which
    // service_pid() hands out.
    service_ = std::make_unique<Child>(
        std::vector<std::string>{"/bin/sh", "-c", "exec \"$0\" >\"$1\" 2>\"$2\"", quolix_binary(), out.string(),
                                 err.string()},
        env);
    if (!poll_until([&] { return read_from(err).find("listening on") != std::string::npos; }, 30s)) {
        throw std::runtime_error("the quolix service did not start: " + read_from(err));
    }

    auto plugin = run_process({quolix_binary(), "plugin", "suite", "act", "read"}, env);
    if (plugin.status != 0) throw std::runtime_error("quolix plugin failed: " + plugin.err);
    // The command's output ends in a line break, which has no place in the authorization header
    // the token goes into.
    token_ = trimmed(plugin.out);

    // The service follows calls over the Manager: it must be logged in before any call.
    if (!poll_until([&] { return rx("manager show connected").find("quolix") != std::string::npos; }, 20s)) {
        throw std::runtime_error("the quolix service never logged in to the Manager: " + read_from(err));
    }
}

// Can be called again: run_ is emptied at the end, and the first line then returns. The phones go
// first, while the run folder and Asterisk are there; the log is checked next, since its mark
// needs a Manager that answers.
void Office::stop() {
    if (!asterisk_running_ && run_.empty()) return;
    phones_.clear();
    if (asterisk_running_) {
        // The last lines Asterisk wrote are checked too.
        check_log();
        run_process({(bundle_ / "stop").string(), run_.string()}, {}, "", 30s);
        asterisk_running_ = false;
    }
    service_.reset();
    if (run_.empty()) return;
    const auto* unit = ::testing::UnitTest::GetInstance();
    // Read after check_log(), so a complaint found only now also keeps the folder.
    if (unit->Failed() || std::getenv("QUOLIX_KEEP_ASTERISK") != nullptr) {
        std::cout << "real Asterisk: kept " << run_.string()
                  << " (log/messages, the phones' logs, quolix.out and quolix.err) for a look\n";
    } else {
        // The error code keeps a file that can't be deleted from throwing, as this also runs in
        // the destructor.
        std::error_code error;
        fs::remove_all(run_, error);
    }
    run_.clear();
}

// Does what a user of the plugin door does: one action with its arguments, sent under the token
// from start(). A refusal is no exception; the caller reads it from the result.
Pressed Office::press(const std::string& action, const nlohmann::json& arguments) {
    auto reply = http_request(http_port_, "POST", "/api/plugin/action",
                              {{"authorization", "Bearer " + token_}, {"content-type", "application/json"}},
                              nlohmann::json({{"action", action}, {"arguments", arguments}}).dump());
    Pressed pressed{.status = reply.status};
    // Parsing without exceptions: a reply that isn't JSON gives no object, and its raw text goes
    // into `said` so that a failing case can show it.
    auto body = nlohmann::json::parse(reply.body, nullptr, false);
    if (body.is_object()) {
        pressed.applied = body.value("applied", false);
        pressed.refused = body.value("refused", false);
        pressed.said = body.value("said", "");
    } else {
        pressed.said = reply.body;
    }
    return pressed;
}

// Gives both streams together, so a command that fails shows its complaint where the answer would
// be.
std::string Office::rx(const std::string& command) const {
    auto answer = run_process({(bundle_ / "rx").string(), run_.string(), command}, {}, "", 30s);
    return answer.out + answer.err;
}

// One whole Manager session for one action. `action` must end its last header with "\r\n", as in
// "Action: Command\r\nCommand: core show version\r\n"; the blank line that closes it is added
// here. The result begins with the greeting and the login's reply, and is empty when no connection
// was made.
std::string Office::ami(const std::string& action) const {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A read that waits longer than this ends the session: Asterisk answers within milliseconds.
    timeval limit{.tv_sec = 10, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(ami_port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // All three actions are sent at once. "Events: off" keeps events out of the answer, and
        // the Logoff makes Asterisk close the connection, which ends the reading loop.
        const std::string session =
            fmt::format("Action: Login\r\nUsername: quolix\r\nSecret: {}\r\nEvents: off\r\n\r\n{}\r\n"
                        "Action: Logoff\r\n\r\n",
                        ami_secret_, action);
        // Without MSG_NOSIGNAL a connection closed by Asterisk would raise SIGPIPE and end the
        // test program.
        [[maybe_unused]] auto sent = ::send(fd, session.data(), session.size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
    }
    ::close(fd);
    return answer;
}

// Gives JSON null for any status but 200, and a discarded value for a body that doesn't parse, so
// check the result before reading fields from it.
nlohmann::json Office::api(const std::string& path) const {
    auto reply = http_request(http_port_, "GET", path, {{"authorization", "Bearer " + token_}});
    if (reply.status != 200) return nullptr;
    return nlohmann::json::parse(reply.body, nullptr, false);
}

int Office::service_pid() const { return service_ ? service_->pid() : -1; }

std::string Office::asterisk_log() const { return read_from(run_ / "log" / "messages"); }

// The counterpart of Phone::log_size() for the steps log: take it before a call, then read with
// steps_since() or wait with steps_show().
std::size_t Office::steps_mark() const { return size_of(run_ / "log" / "steps"); }

std::string Office::steps_since(std::size_t from) const { return read_from(run_ / "log" / "steps", from); }

::testing::AssertionResult Office::steps_show(const std::string& needle, std::size_t from,
                                              std::chrono::milliseconds limit) const {
    const fs::path path = run_ / "log" / "steps";
    if (poll_until([&] { return read_from(path, from).find(needle) != std::string::npos; }, limit)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "Asterisk took no step \"" << needle << "\" within " << limit.count()
                                         << " ms; see " << path.string();
}

std::size_t Office::log_mark() {
    // A refused Manager login leaves a NOTICE line naming the user it tried, and Asterisk's
    // logger writes its lines in order: once that line is there, so is every line before it.
    const std::string marker = fmt::format("log-mark-{}", ++marks_);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(ami_port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string login = fmt::format("Action: Login\r\nUsername: {}\r\nSecret: none\r\n\r\n", marker);
        [[maybe_unused]] auto sent = ::send(fd, login.data(), login.size(), MSG_NOSIGNAL);
    }
    const fs::path log = run_ / "log" / "messages";
    // The quotes belong to the search: without them "log-mark-1" would also be found in
    // "log-mark-10". The counter gives each call a marker of its own, so an older mark can't
    // answer for this one.
    bool written = poll_until([&] { return read_from(log).find("'" + marker + "'") != std::string::npos; }, 10s);
    ::close(fd);
    // Without the mark the case fails but goes on, and the size so far still serves as the end.
    EXPECT_TRUE(written) << "Asterisk's log never showed the mark " << marker;
    return size_of(log);
}

std::vector<std::string> Office::errors_between(std::size_t from, std::size_t to) const {
    std::vector<std::string> lines;
    // Both bounds are byte positions in the log: 100 and 160 give the 60 bytes between them. An
    // end at or before the start gives no text, where the bare subtraction would wrap round to a
    // huge length.
    std::string text = read_from(run_ / "log" / "messages", from).substr(0, to > from ? to - from : 0);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its line end and is still looked at.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (std::regex_search(line, error_line)) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool Office::names_quolix(const std::string& line) const {
    // The source file Asterisk names ("app_queue.c:") is where the line was written, not what
    // it is about: only the message after it counts.
    std::size_t colon = line.find(".c: ");
    // Skips the four characters of ".c: ". A line from app_queue.c is therefore not counted for
    // its origin, although app_queue is one of quolix_words; a message that mentions app_queue is.
    std::string message = colon == std::string::npos ? line : line.substr(colon + 4);
    // Music on hold that writes its next frame to a caller hanging up at that moment finds the
    // channel gone: Asterisk's account of the caller's hang-up racing its generator, whatever
    // the files say.
    if (line.find("res_musiconhold.c: Failed to write frame to '") != std::string::npos) return false;
    // "quolix" and the file names count anywhere in the message, while the words further down must
    // stand alone: a watched 234 is not meant by 1234.
    if (message.find("quolix") != std::string::npos) return true;
    for (const auto& file : quolix_files_) {
        if (message.find(file) != std::string::npos) return true;
    }
    for (const auto& word : quolix_words) {
        if (names_word(message, word)) return true;
    }
    // Names the cases add with watch(), such as the extensions they make.
    for (const auto& word : watched_) {
        if (names_word(message, word)) return true;
    }
    return false;
}

// Calls log_mark() for the end, so lines Asterisk was still about to write are included. It leaves
// checked_ alone: check_log() will judge the same lines again.
std::vector<std::string> Office::errors_since(std::size_t mark) {
    std::vector<std::string> errors = errors_between(mark, log_mark());
    std::erase_if(errors, [this](const std::string& line) { return forgiven(line); });
    return errors;
}

// Looks at the whole line, source file included, unlike names_quolix(). So a needle such as
// "taskprocessor.c: Taskprocessor '" can tell by origin what to forgive.
bool Office::forgiven(const std::string& line) const {
    return std::any_of(forgiven_.begin(), forgiven_.end(),
                       [&](const std::string& needle) { return line.find(needle) != std::string::npos; });
}

std::vector<std::string> Office::quolix_errors_since(std::size_t mark) {
    std::vector<std::string> named;
    for (const auto& line : errors_since(mark)) {
        if (names_quolix(line)) named.push_back(line);
    }
    return named;
}

// Judges what was logged since the last check and adds a failure for each complaint about quolix's
// work. Moving checked_ on keeps a line from being reported to two cases, and what was forgiven is
// forgiven only up to this check.
void Office::check_log() {
    // A mark needs a Manager to log in to; without a running Asterisk the file's size has to do.
    std::size_t end = asterisk_running_ ? log_mark() : size_of(run_ / "log" / "messages");
    for (const auto& line : errors_between(checked_, end)) {
        if (names_quolix(line) && !forgiven(line)) ADD_FAILURE() << "Asterisk complained about quolix's work:\n  " << line;
    }
    checked_ = end;
    forgiven_.clear();
}

// Makes the extension at the first call and gives its secret; later calls answer from secrets_
// without touching quolix. Only numbers of the staff list are accepted.
std::string Office::extension(const std::string& number) {
    if (auto known = secrets_.find(number); known != secrets_.end()) return known->second;
    const Staff* member = nullptr;
    for (const auto& one : staff) {
        if (one.number == number) member = &one;
    }
    if (member == nullptr) throw std::logic_error("no one of the staff has extension " + number);
    nlohmann::json arguments = {{"extension", number}, {"display_name", member->name}};
    // An empty secret in the list means none is sent along; the one in use is read back from the
    // database either way.
    if (*member->secret != '\0') arguments["secret"] = member->secret;
    Pressed pressed = press("endpoint.add", arguments);
    // Kept before the check below, so the reply can be looked at even if the extension wasn't
    // made.
    made_extensions[number] = pressed;
    auto stored = query("SELECT secret FROM endpoints WHERE extension = '" + number + "'");
    // The row decides, not the reply: an extension stored but not applied still gets its secret
    // returned.
    if (!stored) throw std::runtime_error(fmt::format("extension {} was not made: {}", number, pressed.said));
    // From now on a complaint in Asterisk's log that names this number counts as one about
    // quolix's work.
    watch(number);
    secrets_[number] = *stored;
    return *stored;
}

Phone& Office::phone(const std::string& number) {
    // A number asked for the first time gets an empty entry here. If the throw below leaves it
    // empty, the next call tries again.
    auto& phone = phones_["phone" + number];
    if (!phone) {
        // The phone registers with the secret extension() stored, so that must have been called
        // first.
        auto secret = secrets_.find(number);
        if (secret == secrets_.end()) throw std::logic_error("make extension " + number + " before its phone");
        // A phone rings before somebody picks it up, so a call has a ringing time.
        phone = std::make_unique<Phone>(bundle_, run_, "phone" + number, number, secret->second, sip_port_,
                                        std::vector<std::string>{"--auto-answer", "180"});
    }
    return *phone;
}

// Gives the first column of the first row. No row is nullopt, while a NULL is an empty string.
// Each call opens a connection of its own, so it can be used in a poll and sees what has been
// committed since.
std::optional<std::string> Office::query(const std::string& sql) const {
    pqxx::connection connection(database_.conninfo());
    pqxx::nontransaction work(connection);
    auto rows = work.exec(sql);
    if (rows.empty()) return std::nullopt;
    return rows[0][0].is_null() ? std::string() : rows[0][0].as<std::string>();
}

// Take this before making a call and pass it to ended_calls(), which then leaves out the calls
// already there.
std::set<std::string> Office::call_ids() const {
    std::set<std::string> ids;
    pqxx::connection connection(database_.conninfo());
    pqxx::nontransaction work(connection);
    for (const auto& row : work.exec("SELECT id FROM calls")) ids.insert(row[0].as<std::string>());
    return ids;
}

// Waits until at least `count` calls outside `seen` have ended, then gives them in order of their
// start. When the time runs out it returns what there is, so the caller has to check the number.
std::vector<CallRow> Office::ended_calls(const std::set<std::string>& seen, std::size_t count,
                                         std::chrono::milliseconds limit) const {
    std::vector<CallRow> found;
    poll_until(
        [&] {
            // Each try reads the table anew; without this, calls found by an earlier try would be
            // in the list twice.
            found.clear();
            pqxx::connection connection(database_.conninfo());
            pqxx::nontransaction work(connection);
            for (const auto& row : work.exec("SELECT * FROM calls WHERE ended_at IS NOT NULL ORDER BY started_at")) {
                if (seen.count(row["id"].as<std::string>()) != 0) continue;
                CallRow call;
                // A row is kept by column name as text, with NULL as an empty string.
                for (const auto& field : row) call[field.name()] = field.is_null() ? "" : field.as<std::string>();
                found.push_back(std::move(call));
            }
            return found.size() >= count;
        },
        limit);
    return found;
}

std::string Office::service_out() const { return read_from(run_ / "quolix.out"); }

std::string Office::service_err() const { return read_from(run_ / "quolix.err"); }

// ---- RealAsterisk ------------------------------------------------------------------------------

::testing::AssertionResult RealAsterisk::made(const std::string& action, const nlohmann::json& arguments) {
    // All three must hold: a change that was accepted but isn't live in Asterisk counts as a
    // failure, reported as "not live".
    Pressed pressed = office.press(action, arguments);
    if (pressed.status == 200 && pressed.applied && !pressed.refused) return ::testing::AssertionSuccess() << pressed.said;
    return ::testing::AssertionFailure() << action << " " << arguments.dump() << ": status " << pressed.status
                                         << (pressed.refused ? ", refused" : "")
                                         << (pressed.applied ? "" : ", not live") << ": " << pressed.said;
}

::testing::AssertionResult RealAsterisk::rx_shows(const std::string& command, const std::string& needle,
                                                  std::chrono::milliseconds limit) {
    // Declared outside the poll so that the failure can show the last answer.
    std::string answer;
    if (poll_until([&] { return (answer = office.rx(command)).find(needle) != std::string::npos; }, limit)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "'" << command << "' never showed \"" << needle << "\" within "
                                         << limit.count() << " ms; last answer:\n" << answer;
}

::testing::AssertionResult RealAsterisk::joined(const std::string& prefix, std::chrono::milliseconds limit) {
    // `core show channels concise` gives a channel's bridge as its thirteenth field.
    constexpr std::size_t bridge_field = 12;
    std::string channels;
    const auto in_a_bridge = [&] {
        channels = office.rx("core show channels concise");
        // One line per channel. The first one that starts with `prefix` and has a bridge is
        // enough; a line with too few fields is passed over.
        for (const std::string& line : split(channels, '\n')) {
            if (!line.starts_with(prefix)) continue;
            const std::vector<std::string> fields = split(line, '!');
            if (fields.size() > bridge_field && !fields[bridge_field].empty()) return true;
        }
        return false;
    };
    if (poll_until(in_a_bridge, limit)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << prefix << " joined no bridge within " << limit.count()
                                         << " ms; the channels:\n" << channels;
}

::testing::AssertionResult RealAsterisk::service_says(const std::string& needle, std::size_t from,
                                                      std::chrono::milliseconds limit) {
    // Searches the service's standard output from `from` on. Its error output isn't searched, only
    // added to the failure's text.
    std::string out;
    if (poll_until([&] { return (out = office.service_out()).find(needle, from) != std::string::npos; }, limit)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the service never said \"" << needle << "\"; it said:\n"
                                         << out.substr(std::min(from, out.size())) << office.service_err();
}

::testing::AssertionResult RealAsterisk::stored(const std::string& sql, const std::string& expected,
                                                std::chrono::milliseconds limit) {
    // An optional without a value is unequal to any string, so a missing row keeps the poll going
    // even when `expected` is empty; a NULL does match an empty one.
    std::optional<std::string> value;
    if (poll_until([&] { return (value = office.query(sql)) == expected; }, limit)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << sql << "\n  gave " << (value ? "\"" + *value + "\"" : "no row")
                                         << ", not \"" << expected << "\"";
}

}  // namespace quolix::testing::real
