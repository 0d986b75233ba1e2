#include "screens/build_screen.hpp"

#include <utility>

#include "core/alert_url.hpp"
#include "moving/moves_directory.hpp"
#include "screens/area_reach.hpp"
#include "screens/rail.hpp"
#include "screens/sections.hpp"
#include "screens/thing_screen.hpp"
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

Task<ScreenAnswer> build_screen(AppState& state, Area area, FormValues form, std::optional<std::string> said,
                                std::optional<std::string> user_name, Language language, ScreenSources sources,
                                ScreenReach reach) {
    AreaReach narrow = area_reach(area, user_name.has_value());
    if (reach == ScreenReach::whole) narrow = {.findings = true, .alert_host = true};
    ScreenInput input;
    if (narrow.snapshot) {
        input.snapshot = co_await load_snapshot_parts(state, std::move(*narrow.snapshot), arguments_of(form),
                                                      std::move(user_name), std::move(sources.snapshot));
    } else {
        input.snapshot = co_await load_snapshot(state, snapshot_area(area), arguments_of(form), std::move(user_name),
                                                std::move(sources.snapshot));
    }
    if (sources.findings && narrow.findings) input.findings = sources.findings->list_findings(state, language);
    if (narrow.alert_host) input.alert_host = strip_url_to_host(co_await run_blocking([] { return read_alert_url(); }));
    input.public_url = state.public_url;
    co_return render_admin_area(input, area, said, form, language);
}

ScreenAnswer render_admin_area(const ScreenInput& input, const Area& area, const std::optional<std::string>& said,
                               const FormValues& form, Language language) {
    std::optional<std::string> sentence = said;
    if (sentence && sentence->empty()) sentence.reset();

    std::string screen;
    if (area.kind == AreaKind::everything) {
        screen += write_action(translate(language, "‹ Administration"), "open", std::nullopt, {{"area", ""}});
    }
    if ((area.kind == AreaKind::overview || area.kind == AreaKind::everything) && sentence) {
        screen += write_note(language, *sentence);
    }

    ScreenAnswer answer;
    if (const auto& steps = input.snapshot.first_steps) {
        answer.rail = build_rail(area, input.snapshot, language);
        answer.who = steps->username;
        answer.live = is_live(area);
    }

    if (area.kind == AreaKind::thing) {
        render_thing_screen(screen, area.thing, area.key, input, form, sentence, language);
    } else {
        for (const auto& row : section_rows) {
            const bool runs = row.area == area.kind || (area.kind == AreaKind::everything && row.area != AreaKind::overview);
            if (runs) row.write(input, form, said_for(row, area, sentence), language, screen);
        }
    }
    answer.widgets = root_text(screen);
    answer.said = sentence;
    return answer;
}

}  // namespace quolix
