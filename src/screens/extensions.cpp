/*
 * Shows the extensions as a list that can be narrowed, with a sheet above it to add one.
 * write_extensions lower-cases the wanted text once, counts the matches for the note, then walks
 * the records a second time and writes each matching row straight to the screen. The row cells are
 * views into the record and into one ExtensionListWords, so both must outlive the row being
 * written. extension_row builds the same cells for a single extension but copies them into strings
 * it can return.
 */
#include "screens/extensions.hpp"

#include <algorithm>

#include <unicode/uchar.h>

#include "core/text.hpp"
#include "screens/forms.hpp"
#include "screens/recording_words.hpp"
#include "screens/sections.hpp"
#include "surface/table_writer.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// From this many extensions on, the area offers its search field.
constexpr std::size_t search_from = 13;

// The two field names are also listed in write_extensions, which opens the sheet when either comes
// back filled in. The sentence goes in right after write_sheet to be the sheet's first child.
void write_add_extension_sheet(const Form& form, SheetState state, SaidPlace& said, ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "Add an extension", "A new extension",
                          "Its password is generated here and shown once. Nobody types one, so nobody reuses one.",
                          SheetRole::primary, state);
    screen += said.inside_sheet(state);
    screen += write_form_field(form, "Extension", "extension", "The number people dial, e.g. 12");
    screen += write_form_field(form, "Name", "display_name", "Who sits there");
    screen += write_action(say(language, "Add it"), "endpoint.add", "ready", {});
    screen += write_close();
}

}  // namespace

// Maps one code point to one code point, so the count of characters stays while the count of bytes
// may not: "Ä" stays at two bytes, but a capital "ẞ" of three bytes becomes "ß" of two. That is
// why the text is built anew and not changed in place.
std::string lower_unicode(std::string_view text) {
    std::string lower;
    lower.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t code_point = 0;
        const std::size_t length = decode_utf8(text, pos, code_point);
        // Length zero means no code point could be read at this position. Copying a single byte
        // and moving on by one keeps the loop advancing and lets decoding resume at the very next
        // byte.
        if (length == 0) {
            lower += text[pos++];
            continue;
        }
        append_utf8(lower, static_cast<char32_t>(u_tolower(static_cast<UChar32>(code_point))));
        pos += length;
    }
    return lower;
}

// Trimming comes first, so a filter of nothing but spaces ends up empty and counts as no filter. "
// ANNA " becomes "anna".
std::string wanted_extension_text(const FormValues& form) {
    return lower_unicode(trim(form_value(form, "extension_filter")));
}

// The wanted text must already be in lower case, as wanted_extension_text returns it: only the
// name is lowered here, so "Anna" would not find an Anna. The number is compared as stored, and
// anywhere in it: "12" finds 12, 112 and 120.
bool extension_matches(std::string_view wanted, const EndpointRecord& extension) {
    if (wanted.empty()) return true;
    return extension.extension.find(wanted) != std::string::npos ||
           lower_unicode(extension.display_name).find(wanted) != std::string::npos;
}

// The two settings are kept as views, so the strings behind them must live as long as this object.
// The one text in off serves both the recording and the voicemail column.
ExtensionListWords::ExtensionListWords(Language language, std::string_view record_calls, std::string_view voicemail_mode)
    : record_calls(record_calls),
      voicemail_mode(voicemail_mode),
      registered(translate(language, "registered")),
      no_phone(translate(language, "none")),
      every_call(recording_words("all", record_calls, language)),
      off(recording_words("none", record_calls, language)),
      on(voicemail_words("", "all", language)) {}

// Nothing is copied, so the result must not outlive the extension or the words. Passing a
// temporary ExtensionListWords and keeping the cells would leave them dangling.
ExtensionCells extension_cells(const EndpointRecord& extension, const ExtensionListWords& words) {
    // The words of recording_words and voicemail_words, picked by the same rules.
    std::string_view voicemail = words.off;
    // In mode "all" the cell shows the extension's mail, or the general word when it has none. In
    // another mode it stays at off, even if a mail is stored.
    if (words.voicemail_mode == "all") voicemail = extension.mail.empty() ? std::string_view(words.on) : extension.mail;
    return {
        .number = extension.extension,
        .name = extension.display_name,
        .phone = extension.registered ? words.registered : words.no_phone,
        .recording = records_calls(extension.record_calls, words.record_calls) ? words.every_call : words.off,
        .voicemail = voicemail,
        .tone = extension.registered ? "ready" : "off",
    };
}

// The words die when this function returns, so each view is copied into a string first. It
// translates them anew on each call, which suits one row; a list should share one
// ExtensionListWords as write_extensions does.
TableRow extension_row(const EndpointRecord& extension, std::string_view record_calls, std::string_view voicemail_mode,
                       Language language) {
    const ExtensionListWords words(language, record_calls, voicemail_mode);
    const ExtensionCells cells = extension_cells(extension, words);
    return {
        .cells = {std::string(cells.number), std::string(cells.name), std::string(cells.phone),
                  std::string(cells.recording), std::string(cells.voicemail)},
        .tone = std::string(cells.tone),
        .area = area_key(Area::of_thing(ThingKind::extension, extension.extension)),
    };
}

void write_extensions(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                      Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    const SheetState sheet = sheet_state_of(form, {"extension", "display_name"});
    SaidPlace said_place(said, language, sheet == SheetState::open);
    const Form values{form, language};

    screen += write_area_head(language, "Extensions",
                              "The numbers a phone registers as, and who sits there. A row opens the extension.",
                              Area::of(AreaKind::overview));
    write_add_extension_sheet(values, sheet, said_place, screen);
    screen += write_close();  // the head
    screen += said_place.after_head();

    if (snapshot.endpoints.empty()) {
        screen += write_soft_note(say(language, "No extensions yet. A phone system without one cannot ring anything."));
    }
    // Counts all extensions, not the matches, so the search field does not vanish once a filter
    // has narrowed the list.
    if (snapshot.endpoints.size() >= search_from) {
        screen += write_form_field(values, "Find", "extension_filter", "A number or a name, or part of one");
        screen += write_action(say(language, "Find"), "extensions.find", std::nullopt, {});
    }
    // The filter narrows a short list too when the request carries one.
    const std::string wanted = wanted_extension_text(form);
    const auto matches = [&](const EndpointRecord& extension) { return extension_matches(wanted, extension); };
    // Counted ahead of the table because the note above it needs the number, and because no match
    // means no table. With 40 extensions and 3 hits the note reads "3 of 40 match anna."
    const auto shown = static_cast<std::size_t>(
        std::count_if(snapshot.endpoints.begin(), snapshot.endpoints.end(), matches));
    if (!wanted.empty()) {
        screen += write_soft_note(say(language, "{shown} of {all} match {wanted}.",
                                      {{"shown", std::to_string(shown)},
                                       {"all", std::to_string(snapshot.endpoints.size())},
                                       {"wanted", wanted}}));
    }
    // The head is closed and the table not yet begun, so nothing is left open by returning here.
    // An empty installation leaves this way too, with its note written.
    if (shown == 0) return;
    // Row by row straight into the screen: a long list is neither copied nor held as rows first.
    TableWriter table(screen, language,
                      {{"Number", "figure"}, {"Name", "text"}, {"Phone", "chip"}, {"Recording", "text"},
                       {"Voicemail", "text"}});
    // Nothing is made per row: the words are translated once, the cells are views, and the
    // area's key is written into one string again and again.
    const ExtensionListWords words(language, snapshot.record_calls, snapshot.voicemail_mode);
    std::string area;
    // The same test as in the count, so the rows written are exactly as many as the note says.
    for (const EndpointRecord& extension : snapshot.endpoints) {
        if (!matches(extension)) continue;
        const ExtensionCells cells = extension_cells(extension, words);
        set_thing_key(area, ThingKind::extension, extension.extension);
        table.row({cells.number, cells.name, cells.phone, cells.recording, cells.voicemail}, cells.tone, area);
    }
    table.finish();
}

}  // namespace quolix
