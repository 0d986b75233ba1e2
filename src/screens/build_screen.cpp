#include "screens/build_screen.hpp"

#include <array>
#include <atomic>
#include <utility>

#include "moving/moves_directory.hpp"
#include "screens/area_reach.hpp"
#include "screens/rail.hpp"
#include "screens/sections.hpp"
#include "screens/thing_screen.hpp"
#include "surface/reply_text.hpp"
#include "surface/widgets.hpp"
#include "watch/findings.hpp"

namespace quolix {
namespace {

SnapshotArea snapshot_area(const Area& area) {
    switch (area.kind) {
    case AreaKind::overview: return SnapshotArea::overview;
    case AreaKind::everything: return SnapshotArea::everything;
    default: return SnapshotArea::other;
    }
}

nlohmann::json arguments_of(const FormValues& form) {
    nlohmann::json arguments = nlohmann::json::object();
    for (const auto& [name, value] : form) arguments[name] = value;
    return arguments;
}

// The areas whose figures change while they are open.
bool is_live(const Area& area) {
    switch (area.kind) {
    case AreaKind::overview:
    case AreaKind::extensions:
    case AreaKind::calls:
    case AreaKind::board:
    case AreaKind::queues: return true;
    default: return false;
    }
}

// The sentence a section places itself: only in its own area. On the Overview and in Everything
// the frame has written it at the top, and fourteen sections repeating it would bury the screen.
std::optional<std::string> said_for(const SectionRow& row, const Area& area, const std::optional<std::string>& said) {
    if (area.kind != row.area || area.kind == AreaKind::overview) return std::nullopt;
    return said;
}

}  // namespace

ScreenSources service_screen_sources() {
    SnapshotSources snapshot = service_snapshot_sources();
    snapshot.moves = std::make_shared<moving::MovesOnDisk>();
    return {std::move(snapshot), std::make_shared<KeptFindings>()};
}

namespace {

// What the screen of the area reads for one request, gathered.
Task<ScreenInput> gather_input(AppState& state, const Area& area, const FormValues& form,
                               std::optional<std::string> user_name, Language language, ScreenSources sources,
                               ScreenReach reach) {
    AreaReach narrow = area_reach(area, user_name.has_value());
    if (reach == ScreenReach::whole) narrow = {.findings = true, .alert_host = true};
    ScreenInput input;
    if (narrow.snapshot) {
        narrow.snapshot->folders.alert_host = narrow.alert_host;
        input.snapshot = co_await load_snapshot_parts(state, std::move(*narrow.snapshot), arguments_of(form),
                                                      std::move(user_name), std::move(sources.snapshot));
    } else {
        input.snapshot = co_await load_snapshot(state, snapshot_area(area), arguments_of(form), std::move(user_name),
                                                std::move(sources.snapshot));
    }
    if (sources.findings && narrow.findings) input.findings = sources.findings->list_findings(state, language);
    if (narrow.alert_host) input.alert_host = input.snapshot.alert_host;
    input.public_url = state.public_url;
    co_return input;
}

// The sentence to place, when there is one that says something.
std::optional<std::string> sentence_of(const std::optional<std::string>& said) {
    if (said && said->empty()) return std::nullopt;
    return said;
}

// The answer's frame (the rail, who and live for a named person, the sentence), its widgets unwritten.
ScreenAnswer frame_of(const ScreenInput& input, const Area& area, const std::optional<std::string>& sentence,
                      Language language) {
    ScreenAnswer answer;
    if (const auto& steps = input.snapshot.first_steps) {
        answer.rail = build_rail(area, input.snapshot, language);
        answer.who = steps->username;
        answer.live = is_live(area);
    }
    answer.said = sentence;
    return answer;
}

// The library text of the screen: the frame's imports and root around the area's sections, or the
// screen of one thing.
void write_screen(ScreenText& screen, const ScreenInput& input, const Area& area,
                  const std::optional<std::string>& sentence, const FormValues& form, Language language) {
    open_root_text(screen);
    if (area.kind == AreaKind::everything) {
        screen += write_action(translate(language, "‹ Administration"), "open", std::nullopt, {{"area", ""}});
    }
    if ((area.kind == AreaKind::overview || area.kind == AreaKind::everything) && sentence) {
        screen += write_note(language, *sentence);
    }
    if (area.kind == AreaKind::thing) {
        render_thing_screen(screen, area.thing, area.key, input, form, sentence, language);
    } else {
        for (const auto& row : section_rows) {
            const bool runs = row.area == area.kind || (area.kind == AreaKind::everything && row.area != AreaKind::overview);
            if (runs) row.write(input, form, said_for(row, area, sentence), language, screen);
        }
    }
    close_root_text(screen);
}

// The size of the last reply of each kind of area: the next one's body is made that large at once,
// so that writing it does not grow it step by step, copying what it holds each time.
std::array<std::atomic<std::size_t>, static_cast<std::size_t>(AreaKind::thing) + 1> last_reply_sizes{};

}  // namespace

Task<ScreenAnswer> build_screen(AppState& state, Area area, FormValues form, std::optional<std::string> said,
                                std::optional<std::string> user_name, Language language, ScreenSources sources,
                                ScreenReach reach) {
    const ScreenInput input = co_await gather_input(state, area, form, std::move(user_name), language,
                                                    std::move(sources), reach);
    co_return render_admin_area(input, area, said, form, language);
}

Task<std::string> build_screen_reply(AppState& state, Area area, FormValues form, std::optional<std::string> said,
                                     std::optional<std::string> user_name, Language language, Refetch refetch,
                                     ScreenSources sources) {
    const ScreenInput input = co_await gather_input(state, area, form, std::move(user_name), language,
                                                    std::move(sources), ScreenReach::area);
    co_return render_admin_reply(input, area, said, form, language, refetch);
}

ScreenAnswer render_admin_area(const ScreenInput& input, const Area& area, const std::optional<std::string>& said,
                               const FormValues& form, Language language) {
    const std::optional<std::string> sentence = sentence_of(said);
    ScreenAnswer answer = frame_of(input, area, sentence, language);
    ScreenText screen(answer.widgets, ScreenText::Form::plain);
    write_screen(screen, input, area, sentence, form, language);
    return answer;
}

std::string render_admin_reply(const ScreenInput& input, const Area& area, const std::optional<std::string>& said,
                               const FormValues& form, Language language, Refetch refetch) {
    const std::optional<std::string> sentence = sentence_of(said);
    ScreenAnswer frame = frame_of(input, area, sentence, language);
    if (refetch == Refetch::never) frame.live = false;
    std::atomic<std::size_t>& last_size = last_reply_sizes[static_cast<std::size_t>(area.kind)];
    std::string body;
    body.reserve(last_size.load(std::memory_order_relaxed) * 9 / 8 + 4096);
    open_surface_reply(body, frame);
    ScreenText screen(body, ScreenText::Form::json_string);
    write_screen(screen, input, area, sentence, form, language);
    close_surface_reply(body);
    last_size.store(body.size(), std::memory_order_relaxed);
    return body;
}

}  // namespace quolix
