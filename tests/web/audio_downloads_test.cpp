// The recording and voicemail downloads behind the session guard, served on a real socket, with
// a recordings directory and a voicemail spool of the test's own.

#include "web/audio_downloads.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "admin_routes.hpp"
#include "support/temp_dir.hpp"

namespace quolix::web {
namespace {

using quolix::testing::TempDir;
using testing::as_member;
using testing::Reply;

constexpr const char* no_recording = "no recording of that call";
constexpr const char* recording_gone = "the audio of that call is no longer here";

struct AudioDownloads : testing::AdminRoutes {
    AudioDownloads() {
        t.state->recordings = (root.path() / "spool" / "monitor").string();
        t.state->voicemail = (root.path() / "voicemail").string();
        serve([this](RouteGroup& group) {
            group.get("/api/recording/{call_id}", get_recording_audio(t.state));
            group.get("/api/message/{extension}/{id}", get_message_audio(t.state));
        });
    }
    void register_recording(const std::string& call_id, const std::string& file) {
        t.database.execute("INSERT INTO recordings (call_id, file) VALUES ('" + call_id + "', '" + file + "')");
    }

    TempDir root;
};

TEST_F(AudioDownloads, OnlyAnAdministratorListens) {
    root.write("spool/monitor/abc.wav", "RIFF-abc");
    register_recording("c1", "abc.wav");
    root.write("voicemail/quolix/101/INBOX/msg0000.wav", "RIFF-message");
    struct Case {
        const char* target;
        const char* body;
    } cases[] = {
        {"/api/recording/c1", "a recording is an administrator's to listen to"},
        {"/api/recording/no-such-call", "a recording is an administrator's to listen to"},
        {"/api/message/101/msg0000", "a mailbox is an administrator's to listen to"},
        {"/api/message/102/msg0009", "a mailbox is an administrator's to listen to"},
    };
    for (const auto& c : cases) {
        const Reply reply = fetch(c.target, as_member);
        EXPECT_EQ(reply.status, 403u) << c.target;
        EXPECT_EQ(reply.body, c.body) << c.target;
    }
    EXPECT_EQ(fetch("/api/recording/c1", "cookie: quolix_session=nobody").status, 401u) << "the guard answers";
}

// Bytes that differ from piece to piece, so that a piece sent twice or out of turn shows.
std::string audio_of_pieces(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 65'536) % 251);
    return bytes;
}

TEST_F(AudioDownloads, ARecordingIsReadByTheLastComponentOfItsStoredName) {
    root.write("spool/monitor/abc.wav", "RIFF-abc");
    root.write("spool/monitor/passwd", "RIFF-inside");
    root.write("etc/passwd", "outside the recordings");
    const std::string long_call = audio_of_pieces(3 * 65'536 + 17);
    root.write("spool/monitor/long.wav", long_call);
    root.write("spool/monitor/empty.wav", "");
    register_recording("dated", "2024/05/abc.wav");
    register_recording("climbing", "../../etc/passwd");
    register_recording("long", "long.wav");
    register_recording("empty", "empty.wav");
    struct Case {
        const char* call_id;
        std::string bytes;
    } cases[] = {
        {"dated", "RIFF-abc"},
        {"climbing", "RIFF-inside"},
        {"long", long_call},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const Reply reply = fetch(std::string("/api/recording/") + c.call_id);
        EXPECT_EQ(reply.status, 200u) << c.call_id;
        EXPECT_TRUE(reply.body == c.bytes) << c.call_id << ": " << reply.body.size() << " bytes";
        EXPECT_EQ(reply.headers.get("content-length"), std::to_string(c.bytes.size())) << c.call_id;
        EXPECT_EQ(reply.headers.get("content-type"), "audio/wav") << c.call_id;
        EXPECT_EQ(reply.headers.get("content-disposition"), std::nullopt) << c.call_id;
    }
}

TEST_F(AudioDownloads, AMissingRecordingIsNotFoundAndAVanishedOneIsGoneWithALine) {
    root.write("spool/monitor/other.wav", "RIFF");
    register_recording("vanished", "2024/05/vanished.wav");
    register_recording("nameless", "..");

    ::testing::internal::CaptureStderr();
    const Reply unknown = fetch("/api/recording/unknown");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing is logged for a call without a recording";
    EXPECT_EQ(unknown.status, 404u);
    EXPECT_EQ(unknown.body, no_recording);

    for (const char* call_id : {"vanished", "nameless"}) {
        ::testing::internal::CaptureStderr();
        const Reply first = fetch(std::string("/api/recording/") + call_id);
        const Reply second = fetch(std::string("/api/recording/") + call_id);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(first.status, 410u) << call_id;
        EXPECT_EQ(first.body, recording_gone) << call_id;
        EXPECT_EQ(second.status, 410u) << call_id;
        const std::string line = std::string("recording ") + call_id + " is written down but not on disk: ";
        ASSERT_EQ(said.rfind(line, 0), 0u) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << "one line per request: " << said;
        EXPECT_EQ(said.find(line, 1), said.find('\n') + 1) << said;
    }
}

// A member of Asterisk's group plants links in the recordings folder and a mailbox towards files
// of root's: neither is read through.
TEST_F(AudioDownloads, ALinkPlantedInTheFoldersIsNeverReadThrough) {
    const std::filesystem::path secret = root.write("etc/root-only.key", "root's key");
    root.write("spool/monitor/real.wav", "RIFF-real");
    std::filesystem::create_symlink(secret, root.path() / "spool/monitor/planted.wav");
    register_recording("planted", "planted.wav");
    root.write("voicemail/quolix/101/INBOX/msg0000.txt", "[message]\n");
    std::filesystem::create_symlink(secret, root.path() / "voicemail/quolix/101/INBOX/msg0000.wav");
    ::testing::internal::CaptureStderr();
    const Reply recording = fetch("/api/recording/planted");
    const Reply message = fetch("/api/message/101/msg0000");
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(recording.status, 410u);
    EXPECT_EQ(recording.body, recording_gone);
    EXPECT_EQ(message.status, 404u);
    EXPECT_EQ(message.body.find("root's"), std::string::npos);
}

TEST_F(AudioDownloads, AMessageIsReadFromItsFolderWhateverTheCaseOfItsExtension) {
    const std::string long_message = audio_of_pieces(2 * 65'536 + 1);
    root.write("voicemail/quolix/101/INBOX/msg0000.wav", "RIFF-new");
    root.write("voicemail/quolix/101/INBOX/msg0003.wav", long_message);
    root.write("voicemail/quolix/101/INBOX/msg0001.WAV", "RIFF-upper");
    root.write("voicemail/quolix/101/Old/msg0000.wav", "RIFF-old");
    root.write("voicemail/quolix/101/Old/msg0002.txt", "[message]\n");
    root.write("voicemail/101/INBOX/msg0000.wav", "outside the spool's context");
    struct Case {
        const char* name;
        const char* target;
        unsigned status;
        std::string body;
    } cases[] = {
        {"new message", "/api/message/101/msg0000", 200, "RIFF-new"},
        {"a message of several pieces", "/api/message/101/msg0003", 200, long_message},
        {"upper-case extension", "/api/message/101/msg0001", 200, "RIFF-upper"},
        {"old message", "/api/message/101/Old-msg0000", 200, "RIFF-old"},
        {"description without audio", "/api/message/101/Old-msg0002", 404, "no such message"},
        {"no such message", "/api/message/101/msg0009", 404, "no such message"},
        {"no such mailbox", "/api/message/102/msg0000", 404, "no such message"},
        // The reference splits at its first "/": the extension ".." names no mailbox at all.
        {"an extension that is a path", "/api/message/..%2F101/msg0000", 404, "no such message"},
        {"an id that is a path stays in the mailbox", "/api/message/101/..%2F..%2Fmsg0000", 200, "RIFF-new"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        const Reply reply = fetch(c.target);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.body == c.body) << c.name << ": " << reply.body.size() << " bytes";
        if (c.status == 200) EXPECT_EQ(reply.headers.get("content-type"), "audio/wav") << c.name;
    }
}

// Audio up to the largest an answer carries is served, its length said ahead (asked with HEAD,
// which reads none of it); one byte more is refused as audio that cannot be read. The files are
// sparse: they take no room on disk.
TEST_F(AudioDownloads, AudioBeyondTheLargestAnswerIsRefused) {
    const auto sized = [this](const std::string& name, std::uint64_t size) {
        std::filesystem::resize_file(root.write(name, ""), size);
    };
    sized("spool/monitor/at.wav", largest_served_audio);
    sized("spool/monitor/over.wav", largest_served_audio + 1);
    sized("voicemail/quolix/101/INBOX/msg0000.wav", largest_served_audio);
    sized("voicemail/quolix/101/INBOX/msg0001.wav", largest_served_audio + 1);
    register_recording("at", "at.wav");
    register_recording("over", "over.wav");
    const std::string over_line = "recording over is written down but not on disk: larger than " +
                                  std::to_string(largest_served_audio) + " bytes\n";
    struct Case {
        const char* name;
        const char* target;
        unsigned status;
        std::string body;
        std::string said;
    } cases[] = {
        {"a recording at the bound", "/api/recording/at", 200, "", ""},
        {"a recording one byte over", "/api/recording/over", 410, recording_gone, over_line},
        {"a message at the bound", "/api/message/101/msg0000", 200, "", ""},
        {"a message one byte over", "/api/message/101/msg0001", 404, "no such message", ""},
    };
    for (const auto& c : cases) {
        const bool served_whole = c.status == 200;
        ::testing::internal::CaptureStderr();
        const Reply reply =
            testing::Client(served->port()).request(served_whole ? "HEAD" : "GET", c.target, {testing::as_admin});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said) << c.name;
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.body == c.body) << c.name << ": " << reply.body.size() << " bytes";
        if (served_whole) {
            EXPECT_EQ(reply.headers.get("content-length"), std::to_string(largest_served_audio)) << c.name;
        }
    }
}

}  // namespace
}  // namespace quolix::web
