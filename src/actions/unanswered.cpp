#include "actions/unanswered.hpp"

#include "actions/checks.hpp"
#include "asterisk/unanswered.hpp"
#include "core/pg_array.hpp"

#include <cstdint>

namespace quolix {
namespace {

// Where the ways without a person lead from the given targets (text[] $2), the thing itself ($1)
// left out with the ways stored for it: the first path back to $1, its numbers joined by " → ",
// or no row. A path never passes a number twice, so a circle elsewhere ends the walk. A stored
// way that names no number ("hangup", "mailbox:201", empty) leads nowhere.
constexpr const char* ways_lock_sql = "SELECT pg_advisory_xact_lock($1)";

constexpr const char* circle_sql =
    "WITH RECURSIVE ways (source, target) AS (\n"
    "    SELECT number, unanswered FROM ring_groups WHERE number <> $1\n"
    "    UNION ALL SELECT number, unanswered FROM call_queues WHERE number <> $1\n"
    "    UNION ALL SELECT number, timeout_target FROM menus WHERE number <> $1\n"
    "    UNION ALL SELECT number, invalid_target FROM menus WHERE number <> $1\n"
    "), reached (number, path) AS (\n"
    "    SELECT start, ARRAY[$1::text, start] FROM unnest($2::text[]) AS start\n"
    "    UNION ALL\n"
    "    SELECT w.target, r.path || w.target FROM reached r JOIN ways w ON w.source = r.number\n"
    "    WHERE r.number <> $1 AND (w.target = $1 OR NOT w.target = ANY(r.path))\n"
    ")\n"
    "SELECT array_to_string(path, ' → ') AS circle FROM reached WHERE number = $1 LIMIT 1";

}  // namespace

std::optional<std::string> unanswered_argument(const Arguments& args, std::string_view name) {
    if (args.raw(name).is_null()) return std::nullopt;
    return args.text(name);
}

namespace {

Result<std::string> check_unanswered(Reader& reader, Language language, std::string_view given,
                                     std::string_view own_number) {
    const asterisk::UnansweredWay way = asterisk::read_unanswered_way(given);
    switch (way.kind) {
        case asterisk::UnansweredKind::first_mailbox:
        case asterisk::UnansweredKind::hang_up:
            return asterisk::unanswered_text(way);
        case asterisk::UnansweredKind::mailbox: {
            auto taken = number_taken(reader, extension_kind, way.number);
            if (!taken) return taken.error();
            if (!taken->has_value()) {
                return Error::sentence(say(language,
                                           "There is no extension {extension}, so no mailbox of it can take the calls "
                                           "nobody answered.",
                                           {{"extension", way.number}}));
            }
            return asterisk::unanswered_text(way);
        }
        case asterisk::UnansweredKind::number:
            break;
    }
    if (way.number == own_number) {
        return Error::sentence(say(language,
                                   "{target} is this one itself: a call nobody answered would ring it again and again. "
                                   "Pick another place, or hang up.",
                                   {{"target", way.number}}));
    }
    if (auto target = check_target(reader, language, way.number); !target) return target.error();
    return asterisk::unanswered_text(way);
}

}  // namespace

std::optional<ActionOutcome> settle_unanswered(const ActionContext& c, Reader& reader, std::string& way,
                                               std::string_view own_number) {
    auto checked = check_unanswered(reader, c.language(), way, own_number);
    if (!checked) return refused(checked.error());
    way = std::move(*checked);
    const asterisk::UnansweredWay read = asterisk::read_unanswered_way(way);
    if (read.kind == asterisk::UnansweredKind::number) {
        if (auto circle = refuse_circle(c, reader, own_number, {read.number})) return circle;
    }
    return std::nullopt;
}

std::optional<ActionOutcome> refuse_circle(const ActionContext& c, Reader& reader, std::string_view own_number,
                                           const std::vector<std::string>& targets) {
    std::vector<std::string> named;
    for (const auto& target : targets) {
        if (!target.empty()) named.push_back(target);
    }
    if (named.empty()) return std::nullopt;
    auto circle = try_statement([&] {
        // Every write that checks ways took this guard already, before it held any row (an add
        // with the number space's, an update alone); taking it again holds.
        reader.exec_params(ways_lock_sql, static_cast<std::int64_t>(Guard::ways));
        auto rows = reader.exec_params(circle_sql, std::string(own_number), text_array_literal(named));
        return rows.empty() ? std::string() : rows[0]["circle"].as<std::string>();
    });
    if (!circle) return refused(circle.error());
    if (circle->empty()) return std::nullopt;
    return c.refuse("A call nobody takes would go round in a circle: {circle}. Pick another place.",
                    {{"circle", *circle}});
}

}  // namespace quolix
