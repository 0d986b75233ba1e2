#pragma once
// The suite against a real Asterisk. One office serves the whole test binary: a database in the
// test cluster, Asterisk started from the files `quolix config write` made, and the quolix
// service beside it (serving HTTP on loopback, writing into Asterisk's configuration directory,
// reading its Manager). main starts it before the first case and stops it after the last; the
// pjsua phones a case starts stay registered for the next.
//
// Adding a case: write TEST_F(RealAsterisk, …) in a *_test.cpp file of this folder.
//  - Make things as an administrator would, through the plugin door: press() gives the door's
//    answer, made() expects it done and live.
//  - extension() makes one of the staff once per run and gives its secret; phone() starts (or
//    reuses) a pjsua phone registered as it, which rings when called until Phone::answer picks
//    up; Phone::call dials, Phone::hang_up ends.
//  - Wait, never sleep: steps_show() waits for a step of the dial plan, rx_shows() polls an
//    Asterisk CLI command until its answer holds a text, Phone::log_shows polls pjsua's console,
//    service_says() the service's output, stored() the database, and ended_calls() waits for
//    rows of `calls`. A call that passes a place quickly is waited for in the steps, never
//    sampled among the channels.
//  - Give each case numbers and names of its own (a queue 7xx, a menu 8xx, …) and tell the log
//    check about them with watch(); cases may run alone or in any order.
//  - Every case ends with the log check: an ERROR or WARNING line that Asterisk wrote while the
//    case ran fails it when it names a file quolix wrote or a thing quolix made. errors_since()
//    gives every such line since a mark, for cases that want none at all.
//  - A case held up by a known fault of quolix itself says so with GTEST_SKIP() << "the fault".

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/test_database.hpp"

namespace quolix::testing::real {

using namespace std::chrono_literals;

// The folder of the Asterisk to test against: QUOLIX_TEST_ASTERISK, or else shared/asterisk
// beside the source tree when it holds the start script. None when neither is there.
std::optional<std::filesystem::path> find_asterisk();

// A pjsua phone registered as one extension, started with the bundle's phone script.
class Phone {
public:
    // `extra` goes to pjsua after the script's own arguments, which it overrides (another
    // registrar, another identity).
    Phone(const std::filesystem::path& bundle, const std::filesystem::path& run, std::string name,
          std::string extension, std::string secret, std::uint16_t sip_port,
          const std::vector<std::string>& extra = {});
    ~Phone();
    Phone(const Phone&) = delete;
    Phone& operator=(const Phone&) = delete;

    const std::string& extension() const { return extension_; }
    const std::string& secret() const { return secret_; }
    std::uint16_t port() const { return port_; }

    // Dials a number at the office's Asterisk.
    void call(const std::string& number);
    // Calls a SIP URI.
    void dial(const std::string& uri);
    // Ends every call of this phone.
    void hang_up();
    // Ends the phone's current call only (the one it took or made first, while it lasts).
    void hang_up_current();
    // Picks up the call that rings (phones of the office ring and wait to be picked up).
    void answer();
    // Hands the current call on to a SIP URI: a blind transfer (REFER) of the other party. pjsua
    // keeps its own call until the target answers; an office's phone lets it go at once
    // (transfer_and_let_go).
    void transfer(const std::string& uri);
    // Joins the parties of the current call and of the phone's call `other` (pjsua's call
    // number): an attended transfer (REFER with Replaces), sent on the current call.
    void transfer_replacing(int other);
    // The attended transfer as an office's phone sends it after a consultation: the phone has two
    // calls, the one on hold and its own line `line` (the current one); the REFER goes on the call
    // on hold, asking its party to take the place of the line. The phone ends the held call once
    // Asterisk says the transfer took; Asterisk ends the line.
    void join_held_call_to(int line);
    // Sends DTMF digits on the current call (RFC 2833).
    void press(const std::string& digits);
    // Registers again at once, without waiting for the answer.
    void reregister();
    // Sends a SIP MESSAGE with `text` to a number at the office's Asterisk.
    void message(const std::string& number, const std::string& text);
    // Sends a SIP MESSAGE with `text` to a SIP URI.
    void message_to(const std::string& uri, const std::string& text);

    // What pjsua said on its console (calls, registrations), whole; its SIP trace is in
    // NAME.log of the run folder.
    std::string log() const;
    // How much of the log there is now: a mark for log_shows.
    std::size_t log_size() const;
    // Waits until pjsua's console after `from` holds `needle`.
    ::testing::AssertionResult log_shows(const std::string& needle, std::size_t from = 0,
                                         std::chrono::milliseconds limit = 15s) const;

private:
    void send(const std::string& command);
    std::filesystem::path bundle_;
    std::filesystem::path run_;
    std::string name_;
    std::string extension_;
    std::string secret_;
    std::uint16_t sip_port_;
    std::uint16_t port_;
};

// The extensions the cases share: made the first time a case asks for one, the same whichever
// case that is. A secret brought along, or empty for one the door generates.
struct Staff {
    const char* number;
    const char* name;
    const char* secret;
};
inline constexpr Staff staff[] = {
    // Asterisk's realtime reader treats ";" and "^" specially: quolix must hand them over intact.
    {"201", "Anna Berg", "Gr;un^Wald#2024"},
    {"202", "Bernd Kraus", ""},
    {"203", "Carla Dorn", ""},
    {"204", "Dora Fink", ""},
    {"205", "Emil Graf", ""},
    {"206", "Frida Hahn", ""},
    {"207", "Gerd Ilse", ""},
};

// What the plugin door answered to one press.
struct Pressed {
    int status = 0;
    bool applied = false;
    bool refused = false;
    std::string said;
};

// One row of `calls`, as text ("" for null).
using CallRow = std::map<std::string, std::string>;

class Office {
public:
    explicit Office(std::filesystem::path bundle);
    ~Office();
    Office(const Office&) = delete;
    Office& operator=(const Office&) = delete;

    // The office of this run; only between main's start and stop.
    static Office& get();

    // The plugin door: POST /api/plugin/action as a plugin that may act.
    Pressed press(const std::string& action, const nlohmann::json& arguments);

    // GET `path` of the HTTP API (/api/v1/...) with the door's token: the answer's JSON, or null.
    nlohmann::json api(const std::string& path) const;

    // Runs one Asterisk CLI command; its answer.
    std::string rx(const std::string& command) const;
    // Runs one Manager action (its header lines, each ended by CRLF) as quolix's own account;
    // everything Asterisk sent until it closed the session after the logoff.
    std::string ami(const std::string& action) const;

    // Asterisk's log (log/messages), whole, and how long it is now.
    std::string asterisk_log() const;
    // Waits until Asterisk's logger wrote everything logged before this call; then how long its
    // log is: a mark for errors_since.
    std::size_t log_mark();
    // How long the log of the dial plan's steps is now ("Executing [exten@context:priority]" for
    // every step of every channel): a mark for steps_show.
    std::size_t steps_mark() const;
    // The steps logged after `from`, up to now.
    std::string steps_since(std::size_t from) const;
    // Waits until the steps logged after `from` hold `needle`, for example "@quolix-closed:".
    ::testing::AssertionResult steps_show(const std::string& needle, std::size_t from,
                                          std::chrono::milliseconds limit = 30s) const;
    // Every ERROR and WARNING line Asterisk logged after `mark`, up to now, but those forgiven.
    std::vector<std::string> errors_since(std::size_t mark);
    // Of those, the lines that name a file quolix wrote or a thing quolix made (see watch).
    std::vector<std::string> quolix_errors_since(std::size_t mark);
    // A name of a thing a case made (a trunk, a queue, an extension), looked for as a whole word.
    void watch(const std::string& name) { watched_.insert(name); }
    // The log check of one case: fails it for every line of quolix's since the last check.
    void check_log();
    // Lines holding `needle` do not fail the case that is running, in its own checks of the log
    // or in the check after it: a known line that is not about quolix's work.
    void forgive(const std::string& needle) { forgiven_.push_back(needle); }

    // One of the staff (see `staff`), made once per run through the plugin door: its secret.
    // The door's answer is kept in `made_extensions`.
    std::string extension(const std::string& number);
    // A phone registered as `number` (made with extension() first), started once and reused.
    Phone& phone(const std::string& number);

    // The text of the first column of the first row of `sql`, or nothing when no row.
    std::optional<std::string> query(const std::string& sql) const;
    // Rows of `calls` whose id is not among `seen`, once there are `count` of them that have
    // ended (ended_at set), within `limit`.
    std::vector<CallRow> ended_calls(const std::set<std::string>& seen, std::size_t count,
                                     std::chrono::milliseconds limit = 20s) const;
    std::set<std::string> call_ids() const;

    // The quolix service's process, for a case that stalls it.
    int service_pid() const;
    // The quolix service's output so far.
    std::string service_out() const;
    std::string service_err() const;

    const std::filesystem::path& bundle() const { return bundle_; }
    const std::filesystem::path& run() const { return run_; }
    std::filesystem::path config_dir() const { return run_ / "etc" / "asterisk"; }
    std::uint16_t sip_port() const { return sip_port_; }
    std::uint16_t ami_port() const { return ami_port_; }
    std::uint16_t http_port() const { return http_port_; }
    const std::string& dialplan_secret() const { return dialplan_secret_; }
    const TestDatabase& database() const { return database_; }
    // The environment the service and the verbs run with beside this Asterisk.
    const EnvChanges& environment() const { return environment_; }
    // What `quolix config write` said when it wrote the files Asterisk started with.
    const std::string& config_written() const { return config_written_; }
    // The names of the files quolix wrote.
    const std::vector<std::string>& quolix_files() const { return quolix_files_; }
    // How long Asterisk took to start.
    std::chrono::milliseconds asterisk_start() const { return asterisk_start_; }

    std::map<std::string, Pressed> made_extensions;

private:
    void start();
    std::vector<std::string> errors_between(std::size_t from, std::size_t to) const;
    bool names_quolix(const std::string& line) const;
    // Whether the case that is running forgave the line (forgive).
    bool forgiven(const std::string& line) const;
    void stop();
    std::filesystem::path bundle_;
    std::filesystem::path run_;
    TestDatabase database_{Schema::migrated};
    std::uint16_t sip_port_ = 0;
    std::uint16_t ami_port_ = 0;
    std::uint16_t http_port_ = 0;
    std::string dialplan_secret_;
    std::string ami_secret_;
    std::string token_;
    std::string config_written_;
    std::vector<std::string> quolix_files_;
    std::chrono::milliseconds asterisk_start_{0};
    EnvChanges environment_;
    std::unique_ptr<Child> service_;
    std::map<std::string, std::unique_ptr<Phone>> phones_;
    std::map<std::string, std::string> secrets_;
    std::set<std::string> watched_;
    std::vector<std::string> forgiven_;
    std::size_t checked_ = 0;
    int marks_ = 0;
    bool asterisk_running_ = false;
};

// The base of every case: the office, and the log check after the case.
class RealAsterisk : public ::testing::Test {
protected:
    void TearDown() override { office.check_log(); }

    // The door's answer, expected to be done and live.
    ::testing::AssertionResult made(const std::string& action, const nlohmann::json& arguments);
    // Polls `command` until its answer holds `needle`.
    ::testing::AssertionResult rx_shows(const std::string& command, const std::string& needle,
                                        std::chrono::milliseconds limit = 15s);
    // Polls the service's standard output after `from` until it holds `needle`.
    ::testing::AssertionResult service_says(const std::string& needle, std::size_t from = 0,
                                            std::chrono::milliseconds limit = 15s);
    // Polls `sql` until its first column of the first row is `expected`.
    ::testing::AssertionResult stored(const std::string& sql, const std::string& expected,
                                      std::chrono::milliseconds limit = 15s);
    // Polls until the channel whose name begins with `prefix` (an answering phone's, "PJSIP/207-")
    // is joined to a bridge: what the dial plan runs on the answer has run. A call hung up before
    // that ends it half way, which Asterisk logs as a fault.
    ::testing::AssertionResult joined(const std::string& prefix, std::chrono::milliseconds limit = 15s);

    Office& office = Office::get();
};

// What the steps' log holds when Asterisk plays `sound`, however the dial plan asked for it
// (Playback, Background, an ExecIf around either): the line of Asterisk's file player. A sound
// only named in a variable never shows it.
inline std::string played(const std::string& sound) { return "Playing '" + sound + "."; }

// A blind transfer as an office's phone makes it: the phone hands its current call on to `uri`
// and, once Asterisk took the transfer up, ends its own call, whether or not the target answered.
::testing::AssertionResult transfer_and_let_go(Phone& phone, const std::string& uri);

// The number pjsua gave the call of `phone` that was confirmed first after `from` in its console
// (a mark of Phone::log_size); -1 when none was.
int confirmed_call(const Phone& phone, std::size_t from);
// The number pjsua gave the call `phone` made first after `from`; -1 when it made none.
int made_call(const Phone& phone, std::size_t from);

// A free port on 127.0.0.1 for both UDP and TCP at the moment of asking.
std::uint16_t free_sip_port();

// The pause between two polls (a few milliseconds on the clock, not a condition of its own).
void wait_a_little();

// Polls `probe` until it is true or `limit` passes; whether it became true.
template <typename Probe>
bool poll_until(Probe probe, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (probe()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        wait_a_little();
    }
}

}  // namespace quolix::testing::real
