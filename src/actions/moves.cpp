#include "actions/moves.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "actions/announcements.hpp"
#include "actions/checks.hpp"
#include "actions/move_carry_over.hpp"
#include "actions/move_plan_values.hpp"
#include "actions/uploads.hpp"
#include "asterisk/sounds.hpp"
#include "core/semaphore.hpp"
#include "core/text.hpp"
#include "moving/3cx_backup.hpp"
#include "moving/3cx_reader.hpp"
#include "moving/freepbx_reader.hpp"
#include "moving/moves_directory.hpp"
#include "moving/plan.hpp"
#include "moving/plan_names.hpp"
#include "snapshot/list_helpers.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view system_3cx = "3cx";
constexpr std::string_view system_freepbx = "freepbx";
constexpr std::string_view sound_field_prefix = "move_sound_";

// The move's actions take turns: each reads the directory's state and then changes it, so two at
// once (a double click on Carry it over) would both find the move pending and both act on it.
// The second waits and then finds the state the first left. The steps of a move never take the
// turn: a move does not press a move.
Semaphore& move_turn() {
    // The blocking pool lives as long as the process, so its executor outlives every waiter.
    static Semaphore turn(blocking_pool().get_executor(), 1);
    return turn;
}

// The two refusals of a move that is not there to work on, or was carried over already.
std::optional<ActionOutcome> refuse_unless_pending(const ActionContext& c, const std::optional<Move>& move) {
    if (!move) return c.refuse("There is nothing to carry over. Upload a backup or a dump first.");
    if (move->report) return c.refuse("This move was carried over already. Discard its report to start another.");
    return std::nullopt;
}

// The file a move is planned from, as it is kept in the moves directory.
struct Upload {
    std::string bytes;
    std::string_view source;  // the kept file's name
    std::string_view system;
};

// The plan the kept upload holds, or the reason it holds none: the readers' English sentences,
// or the translated "the file is not text" for a Db.xml that is not UTF-8.
Result<Plan> read_upload(const ActionContext& c, const fs::path& directory, Upload& upload,
                         const std::optional<std::string>& custom, const moving::TakenNumbers& taken_here) {
    if (upload.source == moving::zip_upload_name) {
        auto backup = moving::open_3cx_backup((directory / upload.source).string());
        if (!backup) return backup.error();
        auto plan = moving::read_3cx_configuration(std::move(backup->configuration), backup->member_names,
                                                   moving::current_day());
        if (plan) moving::leave_oversized_recordings(*plan, *backup);
        return plan;
    }
    if (upload.source == moving::xml_upload_name) {
        if (!is_valid_utf8(upload.bytes)) return Error::sentence(c.say("the file is not text"));
        return moving::read_3cx_configuration(std::move(upload.bytes), {}, moving::current_day());
    }
    return moving::read_freepbx_dump(upload.bytes, custom ? std::string_view(*custom) : std::string_view(), taken_here);
}

// Keeps the upload, reads it and keeps its plan. Whatever fails after the first write empties the
// directory again, so a failed plan leaves no move and nothing of one behind. Blocking.
ActionOutcome keep_and_read(const ActionContext& c, Upload upload, const std::optional<std::string>& custom,
                            const OfficeAsItIs& office) {
    const fs::path directory = c.state.moves;
    auto discard = [&directory] { static_cast<void>(moving::empty_directory(directory)); };

    // What an earlier move that could not be read left (its report, its recordings) would attach
    // itself to this one.
    if (auto emptied = moving::empty_directory(directory); !emptied) {
        return c.refuse("Could not keep the upload: {why}", {{"why", emptied.error().text()}});
    }
    if (auto kept = moving::write_file_into(directory, upload.source, upload.bytes); !kept) {
        discard();
        return c.refuse("Could not keep the upload: {why}", {{"why", kept.error().text()}});
    }
    // A backup is read from the kept file: its bytes are not held beside what is unpacked of it.
    if (upload.source == moving::zip_upload_name) std::string().swap(upload.bytes);
    moving::TakenNumbers taken_here;
    for (const auto& [number, what] : office.numbers) taken_here.insert(number);
    auto plan = read_upload(c, directory, upload, custom, taken_here);
    if (!plan) {
        discard();
        return c.refuse("That could not be read: {why}", {{"why", plan.error().text()}});
    }
    // The plan's schedules take names the office's own do not have.
    moving::fit_plan_names(*plan, office.schedules);
    fit_plan_values(*plan, office);
    moving::cut_notes(*plan);
    if (plan->steps.empty()) {
        discard();
        return c.refuse(
            "Nothing this system can hold was found in {source}. A FreePBX dump is of the asterisk database; a 3CX "
            "backup has its Db.xml at the root.",
            {{"source", upload.source}});
    }
    if (auto stored = moving::store_plan(directory, upload.system, upload.source, *plan); !stored) {
        discard();
        return c.refuse("Could not keep the plan: {why}", {{"why", stored.error().text()}});
    }
    ActionOutcome read = c.done(
        "Read from {source}: {steps} steps and {sounds} recordings will come over, and {skipped} things will not. "
        "Read through the list, then carry it over.",
        {{"source", upload.source},
         {"steps", std::to_string(plan->steps.size())},
         {"sounds", std::to_string(plan->sounds.size())},
         {"skipped", std::to_string(plan->skipped.size())}});
    if (plan->cut) read.sentence += " " + moving::plan_cut_words(c.language());
    return read;
}

// The three uploads of move.plan, decoded in this order; the first that does not decode refuses.
struct PlanUploads {
    std::optional<std::string> threecx;
    std::optional<std::string> freepbx;
    std::optional<std::string> custom;
};

Result<PlanUploads> read_plan_uploads(const ActionContext& c) {
    PlanUploads uploads;
    for (auto [name, slot] : {std::pair{"threecx_file", &uploads.threecx}, std::pair{"freepbx_file", &uploads.freepbx},
                              std::pair{"custom_file", &uploads.custom}}) {
        auto file = read_upload_argument(c.args, name, c.language());
        if (!file) return file.error();
        *slot = std::move(*file);
    }
    return uploads;
}

// The refusal of an upload larger than a move takes, with what makes a dump or a backup smaller.
ActionOutcome refuse_too_big(const ActionContext& c, std::string_view system) {
    if (system == system_freepbx) {
        return c.refuse(
            "That dump is bigger than 200 MB. The call records and logs are what weighs; dump the asterisk database "
            "alone, without asteriskcdrdb, and put that here.");
    }
    return c.refuse(
        "That file is bigger than 200 MB. The recordings in a backup are what weighs; take the Db.xml out of the zip "
        "and put that here, it carries the whole configuration.");
}

// The refusal of an upload larger than a move takes, said by its size before anything of it is
// decoded or read; none when both fit.
std::optional<ActionOutcome> refuse_oversized_upload(const ActionContext& c) {
    if (upload_argument_size(c.args, "freepbx_file") > largest_move_upload) return refuse_too_big(c, system_freepbx);
    if (upload_argument_size(c.args, "threecx_file") > largest_move_upload) return refuse_too_big(c, system_3cx);
    return std::nullopt;
}

// Reads an upload into the pending move's plan.
Task<ActionOutcome> plan_move(ActionContext& c) {
    auto turn = co_await move_turn().acquire();
    auto move = co_await run_blocking([&c] { return moving::load_move(c.state.moves); });
    if (move) co_return c.refuse("There is a move here already. Carry it over or discard it first.");
    if (auto refusal = refuse_oversized_upload(c)) co_return std::move(*refusal);

    // Decoding up to 200 MiB is work for the blocking pool, not a worker thread.
    auto uploads = co_await run_blocking([&c] { return read_plan_uploads(c); });
    if (!uploads) co_return refused(uploads.error());
    if (!uploads->threecx && !uploads->freepbx) co_return c.refuse("Pick a 3CX backup or a FreePBX dump first.");
    if (uploads->threecx && uploads->freepbx) {
        co_return c.refuse("One system at a time: the 3CX backup or the FreePBX dump, not both.");
    }

    Upload upload;
    if (uploads->freepbx) {
        upload = {std::move(*uploads->freepbx), moving::dump_upload_name, system_freepbx};
    } else {
        const bool zipped = starts_with(*uploads->threecx, "PK");
        upload = {std::move(*uploads->threecx), zipped ? moving::zip_upload_name : moving::xml_upload_name, system_3cx};
    }
    if (upload.bytes.size() > largest_move_upload) co_return refuse_too_big(c, upload.system);
    // The menus a FreePBX plan numbers itself take numbers this office has free, what the office
    // has already keeps the plan's own things off it, and what the plan would change of the office
    // is named.
    auto office = co_await read_alone(*c.state.db, [](Reader& reader) { return read_office_as_it_is(reader); });
    if (!office) {
        co_return lone_write_failed(office.error(), [&c](const std::string& why) {
            return c.refuse("Could not keep the plan: {why}", {{"why", why}});
        });
    }
    co_return co_await run_blocking([&c, &upload, &uploads, &office] {
        return keep_and_read(c, std::move(upload), uploads->custom, *office);
    });
}

// The refusal of recordings given under names the plan does not ask for, which name the ones it
// does; none when every recording given is asked for.
std::optional<ActionOutcome> refuse_unasked_sounds(const ActionContext& c, const Move& move) {
    std::vector<std::string> asked;
    for (const PlanSound& sound : move.plan.sounds) asked.push_back(asterisk::make_sound_name(sound.name));
    std::vector<std::string> unasked;
    for (const auto& [field, value] : c.args.all().items()) {
        if (!starts_with(field, sound_field_prefix) || (value.is_string() && value.get_ref<const std::string&>().empty())) {
            continue;
        }
        std::string name = field.substr(sound_field_prefix.size());
        if (std::find(asked.begin(), asked.end(), name) == asked.end()) unasked.push_back(std::move(name));
    }
    if (unasked.empty()) return std::nullopt;
    const std::string given = fmt::format("{}", fmt::join(unasked, ", "));
    if (asked.empty()) return c.refuse("The plan asks for no recording called {given}, nor for any other.", {{"given", given}});
    return c.refuse("The plan asks for no recording called {given}. It asks for these: {asked}.",
                    {{"given", given}, {"asked", fmt::format("{}", fmt::join(asked, ", "))}});
}

// Stores the recordings given by hand for the plan's sounds. Blocking.
ActionOutcome keep_move_sounds(const ActionContext& c, const Move& move) {
    if (auto refusal = refuse_unasked_sounds(c, move)) return std::move(*refusal);
    const fs::path sounds = moving::move_sounds_dir(c.state.moves);
    // The folder is made private before save_sound writes into it; when that fails, save_sound
    // meets the same failure and says so.
    static_cast<void>(moving::make_private_directory(sounds));

    std::vector<std::string> stored;
    for (const PlanSound& sound : move.plan.sounds) {
        const std::string field = fmt::format("{}{}", sound_field_prefix, asterisk::make_sound_name(sound.name));
        auto file = read_upload_argument(c.args, field, c.language());
        if (!file) return refused(file.error());
        if (!file->has_value()) continue;
        if ((*file)->size() > largest_sound_upload) {
            return c.refuse("That file is bigger than 20 MB, which is not an announcement.");
        }
        auto saved = asterisk::save_sound(sounds, sound.name, **file);
        if (!saved) return ActionOutcome::refuse(std::string(translate(c.language(), saved.error().text())));
        stored.push_back(std::move(saved->name));
    }
    if (stored.empty()) return c.refuse("Pick a WAV file first.");
    if (stored.size() == 1) {
        return c.done("The recording {name} is with the move now. It comes along when it is carried over.",
                      {{"name", stored.front()}});
    }
    return c.done("{count} recordings are with the move now: {names}. They come along when it is carried over.",
                  {{"count", std::to_string(stored.size())}, {"names", fmt::format("{}", fmt::join(stored, ", "))}});
}

// Adds recordings given by hand to the pending move.
Task<ActionOutcome> add_move_sounds(ActionContext& c) {
    auto turn = co_await move_turn().acquire();
    auto move = co_await run_blocking([&c] { return moving::load_move(c.state.moves); });
    if (auto refusal = refuse_unless_pending(c, move)) co_return std::move(*refusal);
    co_return co_await run_blocking([&c, &move] { return keep_move_sounds(c, *move); });
}

// Discards the move, carried over or not; what was carried over stays.
Task<ActionOutcome> drop_move(ActionContext& c) {
    auto turn = co_await move_turn().acquire();
    auto move = co_await run_blocking([&c] { return moving::load_move(c.state.moves); });
    if (!move) co_return c.refuse("There is no move here to discard.");
    auto emptied = co_await run_blocking([&c] { return moving::empty_directory(c.state.moves); });
    if (!emptied) co_return c.refuse("Could not discard the move: {why}", {{"why", emptied.error().text()}});
    co_return c.done(
        "The move is discarded: the upload, its plan and the report are gone. What was carried over stays.");
}

// Carries the pending move over once, and keeps its report; the new passwords are shown in this
// answer alone.
Task<ActionOutcome> apply_move(ActionContext& c) {
    auto turn = co_await move_turn().acquire();
    auto move = co_await run_blocking([&c] { return moving::load_move(c.state.moves); });
    if (auto refusal = refuse_unless_pending(c, move)) co_return std::move(*refusal);

    CarriedOver carried = co_await carry_over_move(c.state, *move, c.language());
    const std::string done = std::to_string(carried.report.done.size());
    const std::string refused_count = std::to_string(carried.report.refused.size());
    auto stored = co_await run_blocking([&c, &carried] { return moving::store_report(c.state.moves, carried.report); });
    std::string sentence =
        stored ? c.say("Carried over: {done} done, {refused} refused. The report is below until it is discarded.",
                       {{"done", done}, {"refused", refused_count}})
               : c.say("Carried over, {done} done and {refused} refused, but the report could not be kept: {why}. "
                       "Discard the move rather than carrying it over again.",
                       {{"done", done}, {"refused", refused_count}, {"why", stored.error().text()}});
    if (!carried.new_passwords.empty()) {
        const std::string listed = fmt::format("{}", fmt::join(list_new_passwords(carried.new_passwords), ", "));
        sentence += " " + c.say("These extensions were given a new password, and this is the only time they are shown: "
                                "{listed}.",
                                {{"listed", listed}});
    }
    co_return ActionOutcome::done(std::move(sentence));
}

}  // namespace

void add_move_actions(ActionTable& table) {
    table["move.plan"] = {plan_move, {"threecx_file", "freepbx_file", "custom_file"}};
    table["move.sound"] = {add_move_sounds, {"move_sound_*"}};
    table["move.apply"] = {apply_move, {}};
    table["move.drop"] = {drop_move, {}};
}

}  // namespace quolix
