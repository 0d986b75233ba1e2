#pragma once
// The sections of the administration, one per unit area, in the fixed order in which they run.
// A section appends its widgets to the screen text and closes every container it opens.
//
// A section's file adds its writer here and puts it into its row of `section_rows`.

#include <array>
#include <optional>
#include <string>

#include "core/language.hpp"
#include "screens/keeping.hpp"
#include "screens/moving_over.hpp"
#include "screens/screen_input.hpp"
#include "surface/areas.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// `said` is the sentence of the last action for the section to place (after its head, or inside
// the sheet whose form came back open); none when there is none, or when the frame has placed it.
using SectionWriter = void (*)(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                               Language language, ScreenText& screen);

// The Overview (overview.cpp).
void write_overview(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                    Language language, ScreenText& screen);
// The Calls area (calls.cpp).
void write_calls(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                 Language language, ScreenText& screen);
// The Wallboard (wallboard.cpp).
void write_wallboard(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                     Language language, ScreenText& screen);

// Extensions (extensions.cpp).
void write_extensions(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                      Language language, ScreenText& screen);

// People (people.cpp).
void write_people(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                  Language language, ScreenText& screen);

// Recording (recording.cpp).
void write_recording(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                     Language language, ScreenText& screen);

// Schedules (schedules.cpp).
void write_schedules(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                     Language language, ScreenText& screen);

// Coming in (coming_in.cpp).
void write_coming_in(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                     Language language, ScreenText& screen);

// Getting out (getting_out.cpp).
void write_getting_out(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                       Language language, ScreenText& screen);

// Ring groups (groups.cpp).
void write_groups(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                  Language language, ScreenText& screen);

// Queues (queues.cpp).
void write_queues(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                  Language language, ScreenText& screen);

// Menus (menus.cpp).
void write_menus(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                 Language language, ScreenText& screen);

// Messages (messages.cpp).
void write_messages(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                    Language language, ScreenText& screen);

struct SectionRow {
    AreaKind area;
    SectionWriter write;
};

// The Overview's first; then the fourteen that Everything shows, from Extensions to Moving over.
inline constexpr std::array<SectionRow, 15> section_rows = {{
    {AreaKind::overview, write_overview},
    {AreaKind::extensions, write_extensions},
    {AreaKind::calls, write_calls},
    {AreaKind::board, write_wallboard},
    {AreaKind::schedules, write_schedules},
    {AreaKind::coming_in, write_coming_in},
    {AreaKind::getting_out, write_getting_out},
    {AreaKind::groups, write_groups},
    {AreaKind::queues, write_queues},
    {AreaKind::menus, write_menus},
    {AreaKind::people, write_people},
    {AreaKind::recording, write_recording},
    {AreaKind::messages, write_messages},
    {AreaKind::keeping, write_keeping},
    {AreaKind::move, write_moving_over},
}};

}  // namespace quolix
