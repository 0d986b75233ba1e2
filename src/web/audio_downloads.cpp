#include "web/audio_downloads.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "asterisk/file_names.hpp"
#include "asterisk/voicemail_spool.hpp"
#include "core/folder.hpp"
#include "core/log.hpp"
#include "credentials/addresses.hpp"
#include "web/client_address.hpp"
#include "web/file_body.hpp"
#include "web/guards.hpp"

namespace quolix::web {
namespace {

namespace fs = std::filesystem;

constexpr const char* recording_file_sql = "SELECT file FROM recordings WHERE call_id = $1";

constexpr std::string_view wav_type = "audio/wav";

// The registered file name of the call's recording; none when there is no row.
std::optional<std::string> find_recording_file(pqxx::connection& connection, const std::string& call_id) {
    pqxx::nontransaction work(connection);
    const pqxx::result rows = work.exec_params(recording_file_sql, call_id);
    if (rows.empty()) return std::nullopt;
    return rows[0]["file"].as<std::string>();
}

// The audio of an open plain file, to be sent as it lies; a file larger than one answer carries
// is refused ("larger than {limit} bytes").
Result<FileBody> audio_body(Descriptor fd) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return Error::io("the file cannot be looked at");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > largest_served_audio) return Error::io(fmt::format("larger than {} bytes", largest_served_audio));
    return FileBody{.fd = std::move(fd), .size = size};
}

// The recording's audio, opened through the recordings folder's handle: the stored name is
// relative to it and only its last component is taken, so that a name like "../../etc/passwd"
// reads nothing outside it, and a link there is never read through. A name without a component
// reads nothing.
Result<FileBody> open_recording_audio(const std::string& directory, const std::string& stored) {
    const std::optional<std::string> name = asterisk::last_path_component(stored);
    if (!name) return Error::io("the stored name names no file");
    Result<Folder> folder = Folder::open(directory);
    if (!folder) return folder.error();
    Result<Descriptor> fd = folder->open_file(*name);
    if (!fd) return fd.error();
    return audio_body(std::move(*fd));
}

// Why a download found no room, as the client is told.
const char* no_room_sentence(const ShareRefusal& refusal) {
    if (refusal.shortage == ShareShortage::whole) return downloads_full_in_all;
    return refusal.over.kind == download_client ? downloads_full_from_here : downloads_full_for_you;
}

// The audio as the answer, once its room is taken for the request's holders; 503 when there is none.
Response answer_audio(AppState& state, const Request& request, FileBody audio) {
    const auto room_needed = static_cast<std::size_t>(std::min<std::uint64_t>(audio.size, file_piece_size));
    std::variant<FairShares::Room, ShareRefusal> room = state.downloads.take(room_needed, download_holders(state, request));
    if (const ShareRefusal* refusal = std::get_if<ShareRefusal>(&room)) {
        return Response::text(503, no_room_sentence(*refusal))
            .with_header("retry-after", std::to_string(download_retry_seconds));
    }
    audio.room = std::move(std::get<FairShares::Room>(room));
    return Response::from_file(200, std::string(wav_type), std::move(audio));
}

}  // namespace

std::vector<ShareHolder> download_holders(const AppState& state, const Request& request) {
    std::vector<ShareHolder> holders{{.kind = download_client, .name = mask_address(client_of(state, request))}};
    if (const SignedIn* person = request.attached<SignedIn>())
        holders.push_back({.kind = download_asker, .name = "person " + person->username});
    if (const Plugin* plugin = request.attached<Plugin>())
        holders.push_back({.kind = download_asker, .name = "plugin " + plugin->name});
    return holders;
}

Task<Response> read_recording(AppState& state, const Request& request, std::string call_id) {
    auto stored = co_await state.db->run(
        [call_id](pqxx::connection& connection) { return find_recording_file(connection, call_id); });
    if (!stored) {
        // A lookup that failed says nothing about whether there is a recording: a 404 here would
        // tell a client that syncs recordings to drop its copy. The reason goes to the log.
        print_err(fmt::format("could not look up a recording: {}", stored.error().text()));
        co_return Response::text(503, "could not look up the recording just now; ask again once the database answers");
    }
    if (!*stored) co_return Response::text(404, "no recording of that call");

    Result<FileBody> audio = co_await run_blocking(
        [directory = state.recordings, name = **stored] { return open_recording_audio(directory, name); });
    if (!audio) {
        print_err(fmt::format("recording {} is written down but not on disk: {}", call_id, audio.error().text()));
        co_return Response::text(410, "the audio of that call is no longer here");
    }
    co_return answer_audio(state, request, std::move(*audio));
}

Task<Response> read_message_wav(AppState& state, const Request& request, std::string_view extension,
                                std::string_view id) {
    // The spool reader cuts each part of the reference to its last plain component, so the path
    // never leaves the spool whatever the request's parts hold.
    const std::string reference = fmt::format("{}/{}", extension, id);
    Result<FileBody> audio = co_await run_blocking([root = fs::path(state.voicemail), reference]() -> Result<FileBody> {
        Result<std::optional<Descriptor>> fd = asterisk::open_message_audio(root, reference);
        if (!fd) return fd.error();
        if (!*fd) return Error::io("no such message");
        return audio_body(std::move(**fd));
    });
    if (!audio) co_return Response::text(404, "no such message");
    co_return answer_audio(state, request, std::move(*audio));
}

Handler get_recording_audio(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        if (!signed_in_admin(request)) co_return Response::text(403, "a recording is an administrator's to listen to");
        co_return co_await read_recording(*state, request, request.param("call_id"));
    };
}

Handler get_message_audio(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        if (!signed_in_admin(request)) co_return Response::text(403, "a mailbox is an administrator's to listen to");
        co_return co_await read_message_wav(*state, request, request.param("extension"), request.param("id"));
    };
}

}  // namespace quolix::web
