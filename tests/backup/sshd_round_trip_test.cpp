// A round trip through a real sshd on 127.0.0.1 that the test starts with a host key, a
// configuration and an authorized key of its own: sent, listed, fetched, checked and removed.

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "backup/destination_moves.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::files_in;
using testing::free_port;
using testing::read_file;
using testing::TempDir;

// An absolute path, because sshd refuses to start without one: it runs itself again for new
// connections.
constexpr const char* sshd_program = "/usr/sbin/sshd";
// Has the form of a real archive name, since the listing is expected to recognise it.
constexpr const char* sent_archive_name = "quolix-20260917-080509.tar.gz";

// ssh-keygen writes the private key to the path and the public one beside it with .pub. A failed
// ASSERT leaves only this function, so the caller goes on with the failure on record.
void make_key(const fs::path& path) {
    auto made = testing::run_process({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path.string()});
    ASSERT_EQ(made.status, 0) << made.err;
}

// The steps build on each other: what is sent is then listed, fetched, checked and removed, so a
// failed step ends the test.
TEST(SshdRoundTrip, SentListedFetchedCheckedAndRemoved) {
    ASSERT_TRUE(fs::exists(sshd_program)) << "scripts/setup installs openssh-server";
    TempDir keys, remote, here, bin;
    make_key(keys.path() / "host_key");
    make_key(keys.path() / "client_key");
    // Only the client key is let in. The host key stays out of this list, which the refusal at the
    // end relies on.
    fs::copy_file(keys.path() / "client_key.pub", keys.path() / "authorized_keys");
    // sshd running as root wants its privilege separation directory.
    if (::getuid() == 0) fs::create_directories("/run/sshd");
    // StrictModes would reject the key file for the permissions of the folders above it, and a
    // temporary folder can fail that check. internal-sftp runs inside sshd, so no path to a
    // separate server program is needed.
    const std::string config = keys.write("sshd_config",
                                          "ListenAddress 127.0.0.1\n"
                                          "HostKey " + (keys.path() / "host_key").string() + "\n"
                                          "AuthorizedKeysFile " + (keys.path() / "authorized_keys").string() + "\n"
                                          "PidFile none\nUsePAM no\nStrictModes no\nPasswordAuthentication no\n"
                                          "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                                          "Subsystem sftp internal-sftp\n")
                                   .string();
    const std::uint16_t port = free_port();
    // -D keeps sshd in the foreground as this test's own child, and -e sends its log to standard
    // error, where the next line waits for it to listen.
    testing::Child sshd({sshd_program, "-D", "-e", "-f", config, "-p", std::to_string(port)}, {});
    ASSERT_TRUE(sshd.wait_for_err("Server listening")) << sshd.err();

    // The host key is this test's own: known hosts go into the test's folder, not the user's.
    for (const char* program : {"ssh", "scp"}) {
        // Wrappers that the changed PATH finds first. They call the real program by its full path,
        // since a bare name would find the wrapper again.
        bin.write(program, std::string("#!/bin/sh\nexec /usr/bin/") + program + " -o UserKnownHostsFile=" +
                               (keys.path() / "known_hosts").string() + " -o GlobalKnownHostsFile=/dev/null \"$@\"\n");
        fs::permissions(bin.path() / program, fs::perms(0755));
    }
    testing::ScopedEnv env;
    env.set("PATH", bin.path().string() + ":" + std::getenv("PATH"));
    env.set("TMPDIR", here.path().string());

    // The account that runs the test, because an sshd started without root can log in no other
    // user.
    const BackupHost host{.user = ::getpwuid(::getuid())->pw_name,
                          .host = "127.0.0.1",
                          .path = remote.path().string() + "/",
                          .key = (keys.path() / "client_key").string(),
                          .port = port};
    // The bytes are no real archive; the moves carry them without looking inside.
    const std::string local = here.write(sent_archive_name, std::string(100000, 'q')).string();

    auto sent = send_archive(host, local);
    ASSERT_TRUE(sent) << sent.error().text() << "\n" << sshd.err();
    EXPECT_EQ(files_in(remote.path()), std::vector<std::string>{sent_archive_name});

    auto listed = list_destination_archives(host);
    ASSERT_TRUE(listed) << listed.error().text();
    EXPECT_EQ(*listed, std::vector<std::string>{sent_archive_name});

    const std::string back = (here.path() / "back.tar.gz").string();
    ASSERT_TRUE(fetch_archive(host, sent_archive_name, back));
    EXPECT_EQ(read_file(back), std::string(100000, 'q'));

    ASSERT_TRUE(check_destination(host));
    // The check has to leave the directory as it found it, with no trial file behind.
    EXPECT_EQ(files_in(remote.path()), std::vector<std::string>{sent_archive_name});

    ASSERT_TRUE(remove_at_destination(host, {sent_archive_name}));
    EXPECT_TRUE(files_in(remote.path()).empty());

    BackupHost stranger = host;
    // A valid key that the server does not know: the connection works and the login is refused.
    stranger.key = (keys.path() / "host_key").string();
    auto refused = send_archive(stranger, local);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().text().starts_with("scp: ")) << refused.error().text();
    // In the foreground sshd would go on listening, so it is ended here.
    sshd.kill();
}

}  // namespace
}  // namespace quolix
