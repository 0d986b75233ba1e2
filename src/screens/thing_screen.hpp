#pragma once
// The screen of one configured thing: the frame that every kind shares (head with crumb and
// switch, the sentence, the switched-off note, the facts, the change form, the two-press remove)
// around the pieces of the thing's kind, or the note that the thing is gone.

#include <optional>
#include <string>
#include <string_view>

#include "core/language.hpp"
#include "screens/screen_input.hpp"
#include "screens/thing_kinds.hpp"
#include "surface/areas.hpp"
#include "surface/widget_text.hpp"

namespace quolix {

// Appends the screen of the thing of that kind and key; the caller writes the root around it.
// A thing the snapshot does not hold gives the gone note alone.
void render_thing_screen(ScreenText& screen, ThingKind kind, std::string_view key, const ScreenInput& input,
                         const FormValues& form, const std::optional<std::string>& said, Language language);

// The frame around a thing that was found, with the pieces of `part`. `form` is the request's.
void write_found_thing(ScreenText& screen, const ThingKindRow& row, const ThingPart& part, std::string_view key,
                       const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                       Language language);

// "Yes, remove {title} for good", translated and filled.
std::string remove_button_label(Language language, std::string_view title);

}  // namespace quolix
