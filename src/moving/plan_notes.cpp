/*
 * Joins notes that say the same of different things into one sentence, and orders a plan's notes
 * by weight. Each shape is cut at its marks, each note is tried against the shapes in table order,
 * and the words under the marks decide its group: those under "{=}" must agree, those under "{s}"
 * are collected. A group's plural sentence is filled from what was collected and takes the place
 * of its first note. Notes are recognised by wording alone, so a sentence written elsewhere and
 * its shape here have to change together.
 */
#include "moving/plan_notes.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

// Stands for the thing a note is about; notes that differ only here are joined. Both marks must
// have the same length, as pieces_of steps over either by the size of this one.
constexpr std::string_view thing_mark = "{s}";
// Stands for words that must agree before two notes are joined, and that the joined sentence
// repeats.
constexpr std::string_view same_mark = "{=}";

// A shape's text cut at its marks: the words between them, and which mark follows each.
struct ShapePieces {
    std::vector<std::string_view> words;  // one more than marks; the first and last may be empty
    std::vector<bool> is_thing;            // per mark: the thing, or words that must be the same
};

// "the dump holds {=}" gives the words "the dump holds " and "", with one mark that is not the
// thing. The words are views into `shape`, so its text has to outlive the pieces.
ShapePieces pieces_of(std::string_view shape) {
    ShapePieces pieces;
    std::size_t from = 0;
    for (;;) {
        const std::size_t thing = shape.find(thing_mark, from);
        const std::size_t same = shape.find(same_mark, from);
        // npos is the largest value there is, so the smaller of the two is the nearer mark, and
        // npos comes out only when neither mark is left.
        const std::size_t mark = std::min(thing, same);
        if (mark == std::string_view::npos) break;
        pieces.words.push_back(shape.substr(from, mark - from));
        pieces.is_thing.push_back(mark == thing);
        from = mark + thing_mark.size();
    }
    // Added even when empty: read_note and fill_shape look up the words after a mark as `mark +
    // 1`, the last mark included.
    pieces.words.push_back(shape.substr(from));
    return pieces;
}

// What a note says in the places of a shape's marks, in their order; none when the note is not
// of that shape. Each mark takes the fewest words before what follows it, the last what is left
// before the shape's last words; none takes nothing.
std::optional<std::vector<std::string_view>> read_note(std::string_view note, const ShapePieces& pieces) {
    if (!note.starts_with(pieces.words.front())) return std::nullopt;
    std::size_t at = pieces.words.front().size();
    std::vector<std::string_view> said;
    for (std::size_t mark = 0; mark < pieces.is_thing.size(); ++mark) {
        const std::string_view next = pieces.words[mark + 1];
        std::size_t end;
        if (mark + 1 == pieces.is_thing.size()) {
            // The last mark is held to the end of the note, not to the next place its closing
            // words occur, so it may contain those words itself. The size test stops the closing
            // words from overlapping what was already read.
            if (!note.ends_with(next) || note.size() < at + next.size()) return std::nullopt;
            end = note.size() - next.size();
        } else {
            // The first place found is final, with no going back for a later one. "trunk A is
            // called a here: x" is read from 6: " is called " is found at 7, giving "A"; reading
            // goes on at 18, " here: " is found at 19, giving "a"; the last mark takes "x". Two
            // marks side by side have no words to part them, so a shape with such a pair matches
            // nothing.
            end = next.empty() ? std::string_view::npos : note.find(next, at);
            if (end == std::string_view::npos) return std::nullopt;
        }
        // A mark with nothing under it means another shape: for "the dump holds " both `at` and
        // `end` are 15, and the note is not matched.
        if (end <= at) return std::nullopt;
        said.push_back(note.substr(at, end - at));
        at = end + next.size();
    }
    // With no marks the loop never ran and only the beginning has been compared, so the whole note
    // must be equal here.
    if (pieces.is_thing.empty() && note != pieces.words.front()) return std::nullopt;
    return said;
}

// The shape's text with its marks filled: the things listed for "{s}", the words in order for "{=}".
std::string fill_shape(std::string_view shape, const std::vector<std::string>& things,
                       const std::vector<std::string>& same) {
    const ShapePieces pieces = pieces_of(shape);
    // Names at most most_things_in_a_note things; with three beyond that, the list ends in "and 3
    // more".
    std::vector<std::string> listed(things.begin(), things.begin() + std::min(things.size(), most_things_in_a_note));
    if (things.size() > listed.size()) listed.push_back(fmt::format("and {} more", things.size() - listed.size()));
    const std::string things_words = fmt::format("{}", fmt::join(listed, ", "));
    std::string text(pieces.words.front());
    std::size_t next_same = 0;
    for (std::size_t mark = 0; mark < pieces.is_thing.size(); ++mark) {
        if (pieces.is_thing[mark]) {
            // The whole list goes in at one mark, so a plural sentence needs a single "{s}".
            text += things_words;
        } else if (next_same < same.size()) {
            // Filled in the order the singular was read, so the plural must keep its "{=}" marks
            // in the singular's order, while "{s}" may move, as it does in the sentence on digits.
            // A mark beyond the words given is left empty.
            text += same[next_same++];
        }
        text += pieces.words[mark + 1];
    }
    return text;
}

// The notes said of one shape with the same words, and where the first of them stood.
struct NoteGroup {
    // The index in the list of shapes given to arrange_notes.
    std::size_t shape;
    // The words under the "{=}" marks in order; together with the shape they are what makes a
    // group.
    std::vector<std::string> same;
    // The different things, in the order the notes first named them.
    std::vector<std::string> things;
};

}  // namespace

// The order of the table counts, because a note takes the first shape it matches: a shape that
// opens with a mark fits many sentences and can claim notes meant for one below it. An empty
// plural means such notes are weighed but never joined. "schedule {=} is called {=} here: {=}" is
// the sentence fit_plan_names writes, so a new wording there needs one here. The list is built on
// the first call, and the reference stays good afterwards.
const std::vector<NoteShape>& note_shapes() {
    static const std::vector<NoteShape> shapes = {
        // Said of several things at once.
        {"extension {s}: the {=} carries no password for it, so a new one is generated and the phone needs it",
         "extensions {s}: the {=} carries no password for them, so new ones are generated and the phones need them",
         NoteWeight::quiet},
        {"extension {s}: its password is shorter than eight characters, so a new one is generated and the phone needs "
         "it",
         "extensions {s}: their passwords are shorter than eight characters, so new ones are generated and the phones "
         "need them",
         NoteWeight::quiet},
        {"extension {s} had no mailbox; here voicemail is on for every extension or none, and {=} had one",
         "extensions {s} had no mailbox; here voicemail is on for every extension or none, and {=} had one"},
        {"extension {s} rang {=} seconds before its calls went on; here an extension rings {=} seconds",
         "extensions {s} rang {=} seconds before their calls went on; here an extension rings {=} seconds"},
        {"inbound route {s}: it rang at any hour, with no time condition in front; here it keeps {=}, which is open "
         "all day every day and rings {=} on the days off as well",
         "inbound routes {s}: they rang at any hour, with no time condition in front; here they keep {=}, which is "
         "open all day every day and rings {=} on the days off as well"},
        {"number {s} rang {=} at any hour; here it keeps {=}, which is open all day every day and rings {=} on the "
         "days off as well",
         "numbers {s} rang {=} at any hour; here they keep {=}, which is open all day every day and rings {=} on the "
         "days off as well"},
        {"schedule {s} comes over, but no number of this plan keeps it, so it opens and closes nothing until a number "
         "is given it",
         "schedules {s} come over, but no number of this plan keeps them, so they open and close nothing until a "
         "number is given them"},
        {"schedule {s} runs over midnight, which is a night line rather than office hours; here a schedule opens and "
         "closes on the same day, so it was left behind, and the numbers that went through it ring where the old box "
         "sent them outside those hours, within the hours of the schedule they keep here",
         "schedules {s} run over midnight, which is a night line rather than office hours; here a schedule opens and "
         "closes on the same day, so they were left behind, and the numbers that went through them ring where the old "
         "box sent them outside those hours, within the hours of the schedule they keep here"},
        {"{s} had no hours; here the days are a span, so it keeps {=} like the rest",
         "{s} had no hours; here the days are a span, so they keep {=} like the rest"},
        {"line {s} over {=} has no numbers that ring anything, and nothing was carried over for it",
         "lines {s} over {=} have no numbers that ring anything, and nothing was carried over for them"},
        {"the day off {s} was for {=} only and is past", "the days off {s} were for {=} only and are past",
         NoteWeight::quiet},
        {"the day off {s} was for {=} only; here a day off comes back every year on its date, so it closes the office "
         "on that date in the years after as well: remove it under Coming in, Days off, once it is over",
         "the days off {s} were for {=} only; here a day off comes back every year on its date, so they close the "
         "office on those dates in the years after as well: remove them under Coming in, Days off, once they are "
         "over"},
        {"the day off {s} was for one year only, and the backup does not say which; here a day off comes back every "
         "year on its date: remove it under Coming in, Days off, once it is over",
         "the days off {s} were for one year only, and the backup does not say which; here a day off comes back every "
         "year on its date: remove them under Coming in, Days off, once they are over"},
        {"number {s} on line {=} follows the rule for {=}, which names it in another form",
         "numbers {s} on line {=} follow the rule for {=}, which names them in other forms"},
        {"number {s} was not carried over, so the catch-all for any other number takes its calls now and they ring {=}",
         "numbers {s} were not carried over, so the catch-all for any other number takes their calls now and they "
         "ring {=}"},
        {"ring group {=} rang {s}, which was not carried over", "ring group {=} rang {s}, which were not carried over"},
        {"the day off {s} covers part of a day; here a day off is the whole day, so it was left behind",
         "the days off {s} cover part of a day; here a day off is the whole day, so they were left behind"},
        {"the day off {s} falls only on {=} among its dates, so its date moves from year to year; here a day off is "
         "one date that comes back every year, so it was left behind: add each year's date under Coming in, Days off",
         "the days off {s} fall only on {=} among their dates, so their dates move from year to year; here a day off "
         "is one date that comes back every year, so they were left behind: add each year's date under Coming in, "
         "Days off"},
        {"schedule {=} was also open {=} on {s}; here a schedule keeps hours by weekday, not by date, so on those days "
         "callers reach what the schedule does at that hour on any other day",
         "schedule {=} was also open {=} on {s}; here a schedule keeps hours by weekday, not by date, so on those days "
         "callers reach what the schedule does at that hour on any other day"},
        // Changes of names, of the form of a number and of how a phone signs in, which leave every
        // call as it was.
        {"number {s}: Asterisk matches a number by its digits, so the blanks and brackets it was written with go",
         "numbers come over as the digits Asterisk matches a number by, the blanks and brackets they were written "
         "with gone: {s}",
         NoteWeight::quiet},
        {"trunk {=} is called {=} here: {=}", "", NoteWeight::quiet},
        {"schedule {=} is called {=} here: {=}", "", NoteWeight::quiet},
        {"the day off {=} is called {=} here: {=}", "", NoteWeight::quiet},
        {"{=}: that day off is listed twice, and comes over once", "", NoteWeight::quiet},
        {"{=}: this office has that day off already", "", NoteWeight::quiet},
        {"{=} holds at most {=} bytes", "", NoteWeight::quiet},
        {"{=} holds at most {=} characters", "", NoteWeight::quiet},
        {"{=} here; control characters became blanks", "", NoteWeight::quiet},
        {"{=} here; characters that turn or hide text were dropped", "", NoteWeight::quiet},
        {"the phones registered with 3CX under an ID of their own {=}", "", NoteWeight::quiet},
        {"the phone settings of {=}", "", NoteWeight::quiet},
        // What the export held that no reading looked at.
        {"the dump holds {=}", "", NoteWeight::unread},
        {"{=} in the configuration held {=}", "", NoteWeight::unread},
    };
    return shapes;
}

// Works in two passes over the notes. The first only reads them, since the size of a group, and
// with it the choice between singular and plural, is not known until the last note is seen; the
// second moves them out in their new form.
void arrange_notes(Plan& plan, const std::vector<NoteShape>& shapes) {
    std::vector<ShapePieces> pieces;
    pieces.reserve(shapes.size());
    // Only the singular is cut for matching; the plural is used for filling alone. The pieces
    // point into `shapes`, which must stay unchanged during the call.
    for (const NoteShape& shape : shapes) pieces.push_back(pieces_of(shape.one));

    // Each note's shape, and the group of the notes said alike.
    std::vector<NoteGroup> groups;
    // Finds a group by its shape and its "{=}" words, giving its index in `groups`. An index stays
    // right as that vector grows, where a pointer would not.
    std::map<std::pair<std::size_t, std::vector<std::string>>, std::size_t> group_of_words;
    // Runs beside plan.skipped, as group_of does. A note of no known shape has neither; a note
    // whose shape has no plural has a shape but no group.
    std::vector<std::optional<std::size_t>> shape_of(plan.skipped.size());
    std::vector<std::optional<std::size_t>> group_of(plan.skipped.size());
    for (std::size_t index = 0; index < plan.skipped.size(); ++index) {
        for (std::size_t shape = 0; shape < shapes.size(); ++shape) {
            const auto said = read_note(plan.skipped[index], pieces[shape]);
            if (!said) continue;
            shape_of[index] = shape;
            // The shape is recorded before leaving, so the note keeps its weight although it is
            // never joined.
            if (shapes[shape].many.empty()) break;
            std::vector<std::string> same;
            std::string thing;
            for (std::size_t mark = 0; mark < said->size(); ++mark) {
                if (pieces[shape].is_thing[mark]) {
                    thing = std::string((*said)[mark]);
                } else {
                    same.emplace_back((*said)[mark]);
                }
            }
            // Two extensions that both rang 20 seconds and now ring 30 have the same words and
            // share a group; one that rang 25 starts another. groups.size() is the index a new
            // group gets from the push that follows, and the key holds its own copy of `same`,
            // which may then be moved.
            auto [found, made] = group_of_words.try_emplace({shape, same}, groups.size());
            if (made) groups.push_back({.shape = shape, .same = std::move(same), .things = {}});
            // Taken only after the push above, which can move every group to new storage.
            std::vector<std::string>& things = groups[found->second].things;
            // A thing the old system listed twice is named once.
            if (std::find(things.begin(), things.end(), thing) == things.end()) things.push_back(std::move(thing));
            group_of[index] = found->second;
            break;
        }
    }

    // The notes of a group become one where the first stood; then each weight in its turn.
    std::vector<std::pair<NoteWeight, std::string>> arranged;
    // One flag for each group, set when its sentence is written, so that its later notes add
    // nothing.
    std::vector<bool> said(groups.size(), false);
    for (std::size_t index = 0; index < plan.skipped.size(); ++index) {
        // A note of no known shape is weighed as `call`, so a sentence the table lacks is not
        // ranked among the quiet or unread ones.
        const NoteWeight weight = shape_of[index] ? shapes[*shape_of[index]].weight : NoteWeight::call;
        if (!group_of[index]) {
            arranged.emplace_back(weight, std::move(plan.skipped[index]));
            continue;
        }
        const NoteGroup& group = groups[*group_of[index]];
        if (said[*group_of[index]]) continue;
        said[*group_of[index]] = true;
        // A group with a single thing keeps its first note as it was written, in the singular,
        // even when several notes named that thing. Otherwise the plural is filled from the group,
        // and the notes it stands for are dropped.
        arranged.emplace_back(weight, group.things.size() == 1
                                          ? std::move(plan.skipped[index])
                                          : fill_shape(shapes[group.shape].many, group.things, group.same));
    }
    // The order of the NoteWeight values decides which weight comes first. The sort has to be a
    // stable one, or notes of equal weight would lose the order they were written in.
    std::stable_sort(arranged.begin(), arranged.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    // Nothing is lost here: each note was moved into `arranged` or is covered by its group's
    // sentence.
    plan.skipped.clear();
    std::set<std::string_view> said_before;
    for (auto& [weight, note] : arranged) {
        // A note the readers wrote twice, word for word, is said once.
        if (!said_before.insert(note).second) continue;
        plan.skipped.push_back(std::move(note));
    }
    // The notes are as many and as long as a plan keeps them.
    cut_notes(plan);
}

}  // namespace quolix::moving
