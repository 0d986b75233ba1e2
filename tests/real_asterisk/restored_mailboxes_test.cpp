// A restore run as root, as the guide tells it, beside an Asterisk that runs as a user of its own:
// afterwards a caller's message is stored and listed, both in a mailbox that the archive brought
// back with its folders and in one that had no folder yet.

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"
#include "support/http_client.hpp"
#include "support/served_beside_asterisk.hpp"
#include "support/temp_dir.hpp"

namespace quolix::testing::real {
namespace {

namespace fs = std::filesystem;

constexpr const char* kept_number = "276";  // has a message, and so its folders, in the archive
constexpr const char* new_number = "277";   // has no folder in the archive

struct Account {
    uid_t uid;
    gid_t gid;
};

std::optional<Account> account(const char* name) {
    const struct passwd* entry = ::getpwnam(name);
    if (entry == nullptr) return std::nullopt;
    return Account{.uid = entry->pw_uid, .gid = entry->pw_gid};
}

void give(const fs::path& path, const Account& to, fs::perms mode) {
    if (::chown(path.c_str(), to.uid, to.gid) != 0) throw std::runtime_error("chown " + path.string());
    fs::permissions(path, mode);
}

fs::path mailbox_of(const fs::path& run, const std::string& number) {
    return run / "var" / "spool" / "asterisk" / "voicemail" / "quolix" / number;
}

// The bytes of the largest recording being made in the mailbox.
// Three seconds of the mailboxes' 8 kHz 16-bit wav: longer than the shortest message kept.
constexpr std::uintmax_t restored_long_enough = 3 * 16000;

// A caller leaves a message for `number` through `rx`: a call from a handset with no phone there,
// which the mailbox takes; music plays into it until it is long enough to keep, and then every
// call is hung up.
template <class Rx>
::testing::AssertionResult leave_message(Rx rx, const fs::path& run, const std::string& number) {
    rx(fmt::format("channel originate Local/{}@quolix-internal application MusicOnHold", number));
    const fs::path mailbox = mailbox_of(run, number);
    if (!poll_until([&] { return recorded_bytes(mailbox) > restored_long_enough; }, 30s)) {
        return ::testing::AssertionFailure() << "no message for " << number << " was recorded long enough";
    }
    rx("channel request hangup all");
    if (!poll_until([&] { return rx("core show channels count").find("0 active channels") != std::string::npos; }, 30s)) {
        return ::testing::AssertionFailure() << "the call to " << number << " did not end";
    }
    return ::testing::AssertionSuccess();
}

// The machine restored onto: its own database, Asterisk's folders as the guide makes them (the
// Asterisk user's, group-writable and handing their group on), an environment file of the
// service's user, and an Asterisk of its own that runs as its own user.
class RestoredMachine {
public:
    RestoredMachine(const fs::path& bundle, Account asterisk, Account service) : bundle_(bundle), asterisk_(asterisk) {
        // A short path: Asterisk's control socket lies in it.
        char folder[] = "/tmp/quolix-restored.XXXXXX";
        if (::mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
        run_ = folder;
        for (const char* step : {"", "var", "var/spool", "var/spool/asterisk", "written"}) {
            fs::create_directories(run_ / step);
            give(run_ / step, asterisk, fs::perms(0755));
        }
        for (const char* tree : {"var/spool/asterisk/voicemail", "var/spool/asterisk/monitor", "sounds"}) {
            fs::create_directories(run_ / tree);
            give(run_ / tree, asterisk, fs::perms(02775));
        }
        const fs::path env_file = run_ / "none.env";
        { std::ofstream(env_file) << "QUOLIX_LANGUAGE=en\n"; }
        give(env_file, service, fs::perms(0600));
    }

    ~RestoredMachine() {
        if (started_) run_process({(bundle_ / "stop").string(), run_.string()}, {}, "", 30s);
        if (!::testing::Test::HasFailure()) {
            std::error_code error;
            fs::remove_all(run_, error);
        } else {
            std::cout << "restored machine kept at " << run_.string() << " for a look\n";
        }
    }

    // The environment of the verbs on this machine, served beside its Asterisk.
    EnvChanges environment() const {
        return served_environment({.run = run_,
                                   .database = database_.conninfo(),
                                   .http_port = 1,
                                   .ami_port = ami_port_,
                                   .dialplan_secret = "restored-machine",
                                   .ami_secret = "restored-machine"});
    }

    ProcessResult quolix(const std::vector<std::string>& words) const {
        std::vector<std::string> args = {quolix_binary()};
        args.insert(args.end(), words.begin(), words.end());
        return run_process(args, environment(), "", 120s);
    }

    // Starts Asterisk from the files `quolix config write` made, as its own user with only its own
    // group, from a copy of the bundle that user can read.
    void start_asterisk() {
        const auto started = run_process(
            {"/usr/bin/setpriv", "--reuid=" + std::to_string(asterisk_.uid), "--regid=" + std::to_string(asterisk_.gid),
             "--clear-groups", (bundle_ / "start").string(), run_.string(), "--config-from", (run_ / "written").string(),
             "--sip-port", std::to_string(sip_port_), "--ami-port", std::to_string(ami_port_), "--no-install"},
            {{"HOME", run_.string()}, {"XDG_CACHE_HOME", (run_ / "bundle").string()}}, "", 300s);
        if (started.status != 0) throw std::runtime_error("the restored machine's Asterisk did not start: " + started.err);
        started_ = true;
    }

    std::string rx(const std::string& command) const {
        const auto answer = run_process({(bundle_ / "rx").string(), run_.string(), command}, {}, "", 30s);
        return answer.out + answer.err;
    }

    const fs::path& run() const { return run_; }

private:
    fs::path bundle_;
    Account asterisk_;
    fs::path run_;
    TestDatabase database_{Schema::empty, Login::own_role};
    std::uint16_t sip_port_ = free_sip_port();
    std::uint16_t ami_port_ = free_port();
    bool started_ = false;
};

TEST_F(RealAsterisk, AfterARestoreAsRootAsteriskAsItsOwnUserStoresAndListsMessages) {
    if (::geteuid() != 0) GTEST_SKIP() << "the restore runs as root and Asterisk as another user";
    // nobody stands for Asterisk's user and daemon for the service's.
    const std::optional<Account> asterisk = account("nobody");
    const std::optional<Account> service = account("daemon");
    if (!asterisk || !service) GTEST_SKIP() << "this machine has no users nobody and daemon";

    // The archive: the office's, made by its own backup, with voicemail on for everybody, and a
    // message in one mailbox only.
    for (const char* number : {kept_number, new_number}) {
        office.watch(number);
        ASSERT_TRUE(made("endpoint.add", {{"extension", number}, {"display_name", "Postfach"}}));
    }
    ASSERT_TRUE(made("voicemail.toggle", {{"voicemail", "all"}}));
    ASSERT_TRUE(leave_message([&](const std::string& command) { return office.rx(command); }, office.run(), kept_number));
    ASSERT_TRUE(calls_ended(office));
    ASSERT_TRUE(fs::exists(mailbox_of(office.run(), kept_number) / "INBOX" / "msg0000.txt"));
    TempDir archives;
    const std::string archive = (archives.path() / "quolix-20260917-080509.tar.gz").string();
    const ProcessResult backed = run_process({quolix_binary(), "backup", archive}, office.environment(), "", 120s);
    EXPECT_TRUE(made("voicemail.toggle", {{"voicemail", "none"}}));
    ASSERT_EQ(backed.status, 0) << backed.err;

    // As the guide says: restore as root, write Asterisk's files, start Asterisk.
    RestoredMachine machine(office.bundle(), *asterisk, *service);
    const ProcessResult restored = machine.quolix({"restore", archive, "--yes"});
    ASSERT_EQ(restored.status, 0) << restored.out << restored.err;
    const ProcessResult written = machine.quolix({"config", "write", (machine.run() / "written").string()});
    ASSERT_EQ(written.status, 0) << written.err;
    machine.start_asterisk();

    const auto rx = [&](const std::string& command) { return machine.rx(command); };
    EXPECT_TRUE(leave_message(rx, machine.run(), kept_number));
    EXPECT_TRUE(leave_message(rx, machine.run(), new_number));
    // Both are listed with their new messages: the one that came back and the one just left, and
    // the first message of a mailbox that had no folder.
    for (const auto& [number, count] : {std::pair{kept_number, 2}, std::pair{new_number, 1}}) {
        const std::regex listed(fmt::format(R"(\n\s*quolix\s+{}\s+Postfach\s.*\s{}\s*\n)", number, count));
        EXPECT_TRUE(poll_until([&] { return std::regex_search(machine.rx("voicemail show users for quolix"), listed); },
                               15s))
            << number << " is not listed with " << count << " messages:\n" << machine.rx("voicemail show users for quolix");
    }
    const std::string log = read_file(machine.run() / "log" / "messages");
    EXPECT_EQ(log.find("Permission denied"), std::string::npos) << log;
}

}  // namespace
}  // namespace quolix::testing::real
