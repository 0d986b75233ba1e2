#pragma once
// Building one administration screen for one request: the snapshot, the findings and the
// webhook's host gathered, then the requested area written (its sections in their fixed order,
// or the screen of one thing) with the rail beside it for a named person.

#include <memory>
#include <optional>
#include <string>

#include "core/app_state.hpp"
#include "core/language.hpp"
#include "core/runtime.hpp"
#include "screens/screen_input.hpp"
#include "snapshot/attention.hpp"
#include "snapshot/load_snapshot.hpp"
#include "surface/areas.hpp"
#include "surface/surface_reply.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// What a screen reads that other subsystems run: the snapshot's outside sources and the watch's
// findings. Tests put fakes here.
struct ScreenSources {
    SnapshotSources snapshot;
    std::shared_ptr<FindingsSource> findings;
};

// The sources the service has today: the snapshot's, with the pending move read from the moves
// directory.
ScreenSources service_screen_sources();

// How much a screen reads: what its area shows (and the rail's counts), or the whole office
// whatever the area, as it did before areas read narrowly; both give the same answer.
enum class ScreenReach { area, whole };

// The screen of the area for one request. `form` holds the form's values (empty on a plain
// fetch), `said` the sentence of the last action, `user_name` the signed-in person of the web
// interface (none for the phone app and the plugins: no rail, no who, not live). Never fails: the
// snapshot always loads, with what could not be read left empty. Waits only while it loads.
Task<ScreenAnswer> build_screen(AppState& state, Area area, FormValues form, std::optional<std::string> said,
                                std::optional<std::string> user_name, Language language,
                                ScreenSources sources = service_screen_sources(),
                                ScreenReach reach = ScreenReach::area);

// Whether a reply may ask to be fetched again on every change of its figures: never when it
// carries a form's values back, which a fresh fetch would lose.
enum class Refetch { when_live, never };

// The same screen as the reply's JSON text, surface_reply_text's byte for byte, its widgets written
// once straight into the body.
Task<std::string> build_screen_reply(AppState& state, Area area, FormValues form, std::optional<std::string> said,
                                     std::optional<std::string> user_name, Language language,
                                     Refetch refetch = Refetch::when_live,
                                     ScreenSources sources = service_screen_sources());

// Writes the whole screen from what build_screen gathered.
ScreenAnswer render_admin_area(const ScreenInput& input, const Area& area, const std::optional<std::string>& said,
                               const FormValues& form, Language language);

// The same as the reply's JSON text.
std::string render_admin_reply(const ScreenInput& input, const Area& area, const std::optional<std::string>& said,
                               const FormValues& form, Language language, Refetch refetch = Refetch::when_live);

}  // namespace quolix
