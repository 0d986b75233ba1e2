/*
 * Puts the administrator's Overview together by appending parts to one ScreenText from top to
 * bottom. Whether the snapshot has first_steps decides its shape: with them, their section can
 * stand above the head, a tile for them closes the first grid, and the screen ends with at most a
 * button; without them it ends with tiles for the areas. The numbered lines, the count of open
 * steps and the default for showing them all rest on one list, worked out anew from the snapshot's
 * flags at each call.
 */
#include "screens/overview.hpp"

#include <array>
#include <string_view>

#include "core/command_line.hpp"
#include "screens/rail.hpp"
#include "screens/forms.hpp"
#include "screens/screen_words.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// One of the five first steps: what it says, whether it is done and the area it opens.
struct FirstStep {
    // Title and sentence are views of English literals, looked up in the language only when the
    // line is written; area is built at run time and so is owned.
    std::string_view title;
    std::string_view sentence;
    bool done;
    std::string area;
};

// The order here gives the numbers the lines show, and the five is also written out in the tile's
// "{open} of 5 open". The last step counts as done either by https in the environment or by a
// stored address.
std::array<FirstStep, 5> first_steps_of(const FirstSteps& steps) {
    // Shared by the password and the phone steps, which are both done on the person's own page.
    const std::string own_screen = area_key(Area::of_thing(ThingKind::user, steps.username));
    return {{
        {"Set your own password",
         "The first one was typed into quolix install at the machine, where somebody else may have seen or kept it. "
         "Choose one only you know: it is written nowhere.",
         steps.password_changed, own_screen},
        {"Add the trunk",
         "The provider that carries calls in and out. Without one, only the extensions here can ring each other.",
         steps.has_trunks, area_key(Area::of(AreaKind::getting_out))},
        {"Add the first extension", "A number a phone registers as, and the person who sits there.",
         steps.has_extensions, area_key(Area::of(AreaKind::extensions))},
        {"Pair a phone",
         "Your own, on your own page: the app is given a token and this system's address, and rings for your "
         "extension.",
         steps.phone_paired, own_screen},
        {"Reach it by name, over https",
         "A name on the internet that points at this machine gets a Let's Encrypt certificate from here: no proxy in "
         "front, nothing to renew by hand.",
         steps.https_in_environment || !steps.https_domain.empty(), area_key(Area::of(AreaKind::overview))},
    }};
}


void write_step_lines(const FirstSteps& steps, Language language, ScreenText& screen) {
    int number = 0;
    for (const FirstStep& step : first_steps_of(steps)) {
        ++number;
        // The number is put in front after the lookup, so the title alone is the text to
        // translate.
        const std::string title = std::to_string(number) + ". " + translated(language, step.title);
        const LineState state = step.done ? LineState{"ready", translated(language, "done")}
                                          : LineState{"live", translated(language, "to do")};
        screen += write_line(title, translated(language, step.sentence), std::nullopt, state,
                             Tap{"open", "area", step.area});
    }
}

void write_name_part(const FirstSteps& steps, const FormValues& form, Language language, ScreenText& screen) {
    screen += write_fact(translated(language, "Phones register against"), steps.sip_domain, FactValue::words);
    screen += write_soft_note(translated(
        language,
        "The name of this installation: what a phone puts after the @ when it registers, and what a sleeping phone is "
        "told when it is woken. Asterisk does not read it, so renaming it stops no call; a phone set up before keeps "
        "the name it was given until it is set up again."));
    // Empty unless the form holds a typed name; the name in force is shown in the fact above. The
    // https address below differs, falling back to the stored one.
    screen += write_field(translated(language, "Name"), "sip_domain",
                          translated(language, "A host name, e.g. pbx.example.com: letters, digits, dots and hyphens"),
                          held_form_value(form, "sip_domain").value_or(""));
    screen += write_action(translated(language, "Rename it"), "installation.name", std::nullopt, {});
}

void write_https_part(const FirstSteps& steps, const FormValues& form, Language language, ScreenText& screen) {
    // With https set in the environment neither field nor buttons are written, because an address
    // typed here would not take effect.
    if (steps.https_in_environment) {
        screen += write_soft_note(translated(
            language, "Https is set up on the machine, in the environment file, and that wins over an address typed here."));
    } else {
        const bool named = !steps.https_domain.empty();
        if (named) screen += write_fact(translated(language, "Reached by name at"), steps.https_domain, FactValue::words);
        screen += write_soft_note(translated(
            language,
            "The name the internet reaches this machine by, with port 443 open to it. The certificate is fetched from "
            "Let's Encrypt over that port and renewed from here. Stop https and it is not started on the next start."));
        screen += write_field(translated(language, "Address"), "https_domain",
                              translated(language, "A host name that points at this machine, e.g. pbx.example.com"),
                              held_form_value(form, "https_domain").value_or(steps.https_domain));
        screen += write_action(translated(language, "Secure it"), "installation.secure", std::nullopt, {});
        // Stopping uses the same action as securing, told apart by clear=yes, and is offered only
        // while an address is stored.
        if (named) {
            screen += write_action(translated(language, "Stop https"), "installation.secure", "live", {{"clear", "yes"}});
        }
    }
    // Stands outside the choice above, so the certificate's state is shown for https from the
    // environment too.
    if (!steps.https_state.empty()) {
        screen += write_fact(translated(language, "Certificate"), steps.https_state, FactValue::words);
    }
}

// The Wallboard's tile of "Change something": callers waiting and agents free over the queues.
void write_wallboard_tile(const Snapshot& snapshot, Language language, ScreenText& screen) {
    if (snapshot.queue_figures.empty()) return;
    std::int64_t waiting = 0;
    std::int64_t free = 0;
    for (const QueueFigures& queue : snapshot.queue_figures) {
        waiting += queue.waiting;
        free += queue.free;
    }
    // One has a text of its own; 0 takes the other, as in "0 waiting".
    const std::string value =
        waiting == 1 ? translated(language, "1 waiting")
                     : say(language, "{waiting} waiting", {{"waiting", std::to_string(waiting)}});
    const std::string caption =
        free == 1 ? translated(language, "1 agent free")
                  : say(language, "{free} agents free", {{"free", std::to_string(free)}});
    // Stays unset with nobody waiting. Two queues with 2 and 0 callers give "2 waiting" and the
    // tone ringing.
    std::optional<std::string_view> tone;
    if (waiting > 0) tone = "ringing";
    screen += write_tile(language, "queue", "Wallboard", value, caption, tone,
                         Tap{"open", "area", area_key(Area::of(AreaKind::board))});
}

}  // namespace

int open_first_steps(const FirstSteps& steps) {
    int open = 0;
    // Counts from the same list the lines are written from, so with all but the phone done the
    // answer is 1.
    for (const FirstStep& step : first_steps_of(steps)) open += step.done ? 0 : 1;
    return open;
}

bool first_steps_shown(const FirstSteps& steps) {
    // The test asks whether a choice is stored, and the star reads it: a stored false shows the
    // steps even when none is open, a stored true hides them even when some are.
    if (steps.hidden) return !*steps.hidden;
    return open_first_steps(steps) > 0;
}

void write_first_steps(const FirstSteps& steps, const FormValues& form, Language language, ScreenText& screen) {
    screen += write_section(translated(language, "First steps"));
    screen += write_soft_note(translated(
        language,
        "What this installation still needs before it is a phone system. Each step is read off the installation "
        "itself, so it is done when the thing exists, not when somebody ticks it."));
    write_step_lines(steps, language, screen);
    screen += write_rule();
    write_name_part(steps, form, language, screen);
    screen += write_rule();
    write_https_part(steps, form, language, screen);
    screen += write_rule();
    screen += write_soft_note(
        translated(language, "Hiding this takes it off the overview; the bottom of the overview brings it back."));
    screen += write_action(translated(language, "Hide this"), "first_steps.hide", std::nullopt, {});
    screen += write_close();
}

void write_first_steps_tile(const FirstSteps& steps, Language language, ScreenText& screen) {
    const int open = open_first_steps(steps);
    const std::string value =
        open == 0 ? translated(language, "done") : say(language, "{open} of 5 open", {{"open", std::to_string(open)}});
    const std::string_view tone = open == 0 ? "ready" : "ringing";
    // While the section is on the screen the tile only informs; when it is not, the tile gets a
    // tap that brings it back. Hidden with two steps open, it reads "2 of 5 open" in the tone
    // ringing.
    if (first_steps_shown(steps)) {
        screen += write_tile(language, "keep", "First steps", value, std::nullopt, tone);
    } else {
        screen += write_tile(language, "keep", "First steps", value, "tap to show them", tone,
                             Tap{"first_steps.show", "area", ""});
    }
}

void write_overview_end(const Snapshot& snapshot, Language language, ScreenText& screen) {
    // With first steps in the snapshot the end is at most one button, and the return keeps the
    // area tiles off.
    if (const auto& steps = snapshot.first_steps) {
        if (!first_steps_shown(*steps)) {
            screen += write_action(translated(language, "Show the first steps again"), "first_steps.show", std::nullopt,
                                   {});
        }
        return;
    }
    screen += write_section(translated(language, "Change something"));
    screen += write_grid(230);
    write_wallboard_tile(snapshot, language, screen);
    for (const AreaEntry& entry : list_areas(snapshot, language)) {
        screen += write_tile(language, entry.icon, std::nullopt, entry.title, entry.detail, std::nullopt,
                             Tap{"open", "area", area_key(entry.area)});
    }
    // The first close ends the grid, the second the section around it.
    screen += write_close();
    screen += write_close();
}

void write_overview(const ScreenInput& input, const FormValues& form, const std::optional<std::string>&,
                    Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    const auto& steps = snapshot.first_steps;
    if (steps && first_steps_shown(*steps)) write_first_steps(*steps, form, language, screen);

    screen += write_head(translated(language, "Overview"),
                         say(language,
                             "How this installation is doing, what happened lately, and what needs attention. This is "
                             "quolix {version}.",
                             {{"version", version_text}}));
    screen += write_close();

    screen += write_grid(190);
    write_overview_tiles(snapshot, language, screen);
    // Not tied to first_steps_shown: the tile is there whenever the snapshot has steps, which
    // leaves a way back while they are hidden.
    if (steps) write_first_steps_tile(*steps, language, screen);
    screen += write_close();

    write_today_chart(snapshot, language, screen);

    // The latest calls and what needs attention share this grid. The latter takes the whole input,
    // since it needs the watch's findings besides the snapshot.
    screen += write_grid(440);
    write_lately(snapshot, language, screen);
    write_attention(input, language, screen);
    screen += write_close();

    write_last_seven_days(snapshot, language, screen);
    write_contributions(snapshot, language, screen);
    write_overview_end(snapshot, language, screen);
}

}  // namespace quolix
