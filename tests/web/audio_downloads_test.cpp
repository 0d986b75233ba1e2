// The recording and voicemail downloads behind the session guard, served on a real socket, with
// a recordings directory and a voicemail spool of the test's own, and the downloads' budget they
// share by client and by the person or plugin that asks.

#include "web/audio_downloads.hpp"

#include <chrono>
#include <filesystem>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "admin_routes.hpp"
#include "support/temp_dir.hpp"
#include "web/file_body.hpp"

namespace quolix::web {
namespace {

using quolix::testing::TempDir;
using testing::as_member;
using testing::Reply;

constexpr std::size_t pieces_in_budget = downloads_budget / file_piece_size;
constexpr std::size_t pieces_in_spare = downloads_spare / file_piece_size;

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

    // A download as the guards leave it: from `peer`, asked by the person signed in or the plugin.
    static Request download_request(const std::string& peer, std::optional<SignedIn> person,
                                    std::optional<Plugin> plugin = std::nullopt) {
        Result<Request> request = Request::make("GET", "/api/recording/c1");
        EXPECT_TRUE(request);
        request->set_peer(peer, 40000);
        if (person) request->attach(*person);
        if (plugin) request->attach(*plugin);
        return std::move(request).value();
    }

    // Takes a download's room for the request `times` times; how many it got. The refusal of the
    // last that got none is kept.
    std::size_t hold(const Request& request, std::size_t times) {
        std::size_t got = 0;
        for (std::size_t i = 0; i < times; ++i) {
            auto room = t.state->downloads.take(file_piece_size, download_holders(*t.state, request));
            if (auto* taken = std::get_if<FairShares::Room>(&room)) {
                held.push_back(std::move(*taken));
                ++got;
            } else {
                refused = std::get<ShareRefusal>(room);
            }
        }
        return got;
    }

    TempDir root;
    std::vector<FairShares::Room> held;
    ShareRefusal refused;
};

const SignedIn anna{.username = "anna", .is_admin = true};
const SignedIn bert{.username = "bert", .is_admin = true};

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

// One person's downloads count together from every address: alone they may take the whole
// budget from two; once somebody else has asked, a third address of theirs finds nothing of the
// spare, which is for the others.
TEST_F(AudioDownloads, OnePersonsDownloadsFromTwoAddressesCountTogether) {
    EXPECT_EQ(hold(download_request("192.0.2.1", anna), pieces_in_budget / 2), pieces_in_budget / 2);
    EXPECT_EQ(hold(download_request("192.0.2.2", anna), pieces_in_budget / 2), pieces_in_budget / 2);
    EXPECT_EQ(hold(download_request("192.0.2.1", anna), 1), 0u);
    EXPECT_EQ(refused.shortage, ShareShortage::share);
    EXPECT_EQ(refused.over.kind, download_client) << "the first address holds beyond its half";

    EXPECT_EQ(hold(download_request("192.0.2.3", std::nullopt, Plugin{.name = "listener"}), 1), 1u)
        << "a plugin that comes while anna holds it all";
    EXPECT_EQ(hold(download_request("192.0.2.4", anna), 1), 0u) << "anna from a third address";
    EXPECT_EQ(refused.shortage, ShareShortage::share);
    EXPECT_EQ(refused.over, (ShareHolder{.kind = download_asker, .name = "person anna"}));
    EXPECT_EQ(hold(download_request("192.0.2.5", bert), 1), 1u) << "a colleague still finds room";
}

// Eight plugins at the office's address leave their downloads unread and take the whole budget:
// the office's administrator and one elsewhere still download, whole; a plugin asking for more is
// told it is its own downloads, and once the spare is spent too, the sentence says whose
// downloads fill the room.
TEST_F(AudioDownloads, PluginsThatLeaveDownloadsUnreadKeepNobodyOut) {
    std::filesystem::resize_file(root.write("spool/monitor/long.wav", ""), 3 * file_piece_size + 5);
    register_recording("long", "long.wav");
    for (int i = 0; i < 8; ++i) {
        const Request unread = download_request("127.0.0.1", std::nullopt, Plugin{.name = "plugin " + std::to_string(i)});
        EXPECT_EQ(hold(unread, pieces_in_budget / 8), pieces_in_budget / 8) << i;
    }
    EXPECT_EQ(t.state->downloads.held(), downloads_budget);

    for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
        const Reply whole = testing::Client(served->port(), from).request("GET", "/api/recording/long", {testing::as_admin});
        EXPECT_EQ(whole.status, 200u) << from << ": " << whole.body;
        EXPECT_EQ(whole.body.size(), 3 * file_piece_size + 5) << from;
    }
    // The downloads just read give their room back once their answers have gone.
    for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         t.state->downloads.held() > downloads_budget && std::chrono::steady_clock::now() < give_up;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(t.state->downloads.held(), downloads_budget);
    EXPECT_EQ(hold(download_request("127.0.0.1", std::nullopt, Plugin{.name = "plugin 0"}), 1), 0u);
    EXPECT_EQ(refused.over, (ShareHolder{.kind = download_asker, .name = "plugin plugin 0"}));

    // The spare spent by other people elsewhere, each under their fair part.
    for (std::size_t i = 0; i < pieces_in_spare; ++i) {
        EXPECT_EQ(hold(download_request("198.51.100." + std::to_string(i + 1), SignedIn{.username = "p" + std::to_string(i)}), 1), 1u) << i;
    }
    struct Case {
        const char* from;
        const char* sentence;
    } cases[] = {
        {"127.0.0.1", downloads_full_from_here},
        {"127.0.0.2", downloads_full_in_all},
    };
    for (const Case& c : cases) {
        const Reply refused_now = testing::Client(served->port(), c.from).request("GET", "/api/recording/long", {testing::as_admin});
        EXPECT_EQ(refused_now.status, 503u) << c.from;
        EXPECT_EQ(refused_now.body, c.sentence) << c.from;
        EXPECT_EQ(refused_now.headers.get("retry-after"), std::to_string(download_retry_seconds)) << c.from;
    }
}

// An office behind one address downloads beyond what one client held at most before, its
// administrators side by side, each recording whole.
TEST_F(AudioDownloads, AnOfficeBehindOneAddressDownloadsAtOnce) {
    const std::string recording = audio_of_pieces(5 * file_piece_size + 3);
    root.write("spool/monitor/call.wav", recording);
    register_recording("call", "call.wav");
    // Many of the office's downloads under way, from several of its people.
    for (int i = 0; i < 4; ++i) {
        const Request under_way = download_request("127.0.0.1", SignedIn{.username = "office " + std::to_string(i)});
        EXPECT_EQ(hold(under_way, pieces_in_budget / 8), pieces_in_budget / 8) << i;
    }
    std::vector<Reply> replies(6);
    std::vector<std::thread> side_by_side;
    for (Reply& reply : replies) {
        side_by_side.emplace_back([&] {
            reply = testing::Client(served->port()).request("GET", "/api/recording/call", {testing::as_admin});
        });
    }
    for (std::thread& thread : side_by_side) thread.join();
    for (const Reply& reply : replies) {
        EXPECT_EQ(reply.status, 200u) << reply.body;
        EXPECT_TRUE(reply.body == recording) << reply.body.size() << " bytes";
    }
}

}  // namespace
}  // namespace quolix::web
