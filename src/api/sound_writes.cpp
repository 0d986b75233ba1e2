#include "api/sound_writes.hpp"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "api/action_bridge.hpp"
#include "api/api_builders.hpp"
#include "api/api_json.hpp"
#include "api/bodies.hpp"
#include "api/body_reader.hpp"
#include "api/json_body.hpp"
#include "api/lookup.hpp"
#include "core/base64.hpp"
#include "core/text.hpp"
#include "web/bodies.hpp"

namespace quolix::api {
namespace {

constexpr std::string_view form_type = "multipart/form-data";

// What either shape of upload hands the action: the WAV as base64, the wanted name, and the
// file name the form gave the WAV.
struct Upload {
    std::string file;
    std::string name;
    std::string file_name;
};

// A JSON upload, whose complaints read as those of every other body: what failed, the field, and
// where it stood. Whatever the Content-Type says, the body is read as JSON.
OrHalt<Upload> read_json_upload(const web::Request& request) {
    if (request.body().size() > sound_upload_limit) {
        return Halt{.status = 400, .sentence = std::string(sound_too_large)};
    }
    // The limits every JSON body of the system keeps, judged before anything is read.
    if (std::optional<std::string> complaint = web::json_shape_complaint(request.body())) {
        return json_shape_halt(*complaint);
    }
    std::variant<SoundBody, Complaint> read = read_body<SoundBody>(request.body());
    if (const Complaint* complaint = std::get_if<Complaint>(&read)) return complaint_halt(*complaint);
    SoundBody body = std::get<SoundBody>(std::move(read));
    return Upload{.file = std::move(body.file), .name = std::move(body.name).value_or(""), .file_name = {}};
}

// A form upload: the parts in their order, a later part of a name replacing an earlier one; a
// part of another name is refused.
OrHalt<Upload> read_form_upload(const web::Request& request) {
    web::BodyResult<std::vector<web::FormPart>> parts = web::multipart_body(request);
    if (!parts) return Halt{.status = 400, .sentence = parts.rejection().text};
    Upload upload;
    for (web::FormPart& part : parts.value()) {
        if (part.name == "name") {
            upload.name = web::part_text(part);
        } else if (part.name == "file") {
            // A file name in another charset than UTF-8 is kept readable rather than dropped.
            upload.file_name = to_text_lossy(part.filename.value_or(""));
            upload.file = encode_base64(part.bytes);
            std::string().swap(part.bytes);
        } else {
            // As a JSON body's, a part this upload does not take is refused by its name.
            return Halt{.status = 422,
                        .sentence = fmt::format("This takes no such field: unknown part `{}`, expected `name` or `file`",
                                                to_text_lossy(part.name))};
        }
    }
    return upload;
}

}  // namespace

bool is_form_upload(const web::Request& request) {
    const std::optional<std::string> type = request.header("content-type");
    return type && is_visible_ascii(*type) && web::media_type(*type) == form_type;
}

web::Response sound_upload_too_large(const web::Request& request) {
    if (is_form_upload(request)) {
        const std::string why = fmt::format("the form is larger than {} bytes", sound_upload_limit);
        return answer_halt({.status = 400, .sentence = web::multipart_complaint(why)});
    }
    return answer_halt({.status = 400, .sentence = std::string(sound_too_large)});
}

std::string without_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t code_point = 0;
        const std::size_t length = decode_utf8(text, pos, code_point);
        if (length == 0) {
            out += text[pos++];
            continue;
        }
        if (!is_unicode_space(code_point)) out.append(text.substr(pos, length));
        pos += length;
    }
    return out;
}

Task<web::Response> run_upload_sound(const web::Request& request, ApiBackend& backend) {
    OrHalt<Upload> upload = is_form_upload(request) ? read_form_upload(request) : read_json_upload(request);
    if (!upload) co_return answer_halt(upload.halt());

    // The file may be tens of megabytes: it is moved, not copied, on its way to the action.
    ActionArguments arguments;
    arguments.emplace("sound_file", without_white_space(upload.value().file));
    std::string().swap(upload.value().file);
    arguments.emplace("sound_name", std::move(upload.value().name));
    arguments.emplace("sound_file_name", std::move(upload.value().file_name));
    OrHalt<std::string> said =
        co_await answer_api_action(backend, request_plugin(request), "announcement.upload", arguments);
    if (!said) co_return answer_halt(said.halt());
    arguments.clear();

    // Every sentence of a stored upload begins with the sound's name; only a blank ends it.
    const std::string& sentence = said.value();
    const std::string name = sentence.substr(0, sentence.find(' '));
    const Snapshot snapshot = co_await backend.read_snapshot({.folders = FolderReach::every()});
    const SoundFile* sound = find_record(snapshot.sound_files, &SoundFile::name, name);
    if (sound == nullptr) co_return answer_halt({.status = 422, .sentence = sentence});
    co_return answer_done(201, sentence, to_json(sound_from_file(*sound)));
}

Task<web::Response> run_delete_sound(const web::Request& request, ApiBackend& backend) {
    const std::string name = request.param("name");
    {
        const Snapshot snapshot = co_await backend.read_snapshot({.folders = FolderReach::every()});
        if (find_record(snapshot.sound_files, &SoundFile::name, name) == nullptr) {
            co_return answer_halt(not_found(kind::sound, name));
        }
    }
    const ActionArguments arguments{{"sound_name", name}};
    OrHalt<std::string> said =
        co_await answer_api_action(backend, request_plugin(request), "announcement.remove", arguments);
    if (!said) co_return answer_halt(said.halt());
    co_return answer_said(said.value());
}

Task<web::Response> upload_sound(std::shared_ptr<AppState> state, web::Request& request) {
    StateBackend backend(*state);
    co_return co_await run_upload_sound(request, backend);
}

Task<web::Response> delete_sound(std::shared_ptr<AppState> state, web::Request& request) {
    StateBackend backend(*state);
    co_return co_await run_delete_sound(request, backend);
}

}  // namespace quolix::api
