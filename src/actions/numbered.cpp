#include "actions/numbered.hpp"

#include <algorithm>

#include "actions/checks.hpp"
#include "core/text.hpp"

namespace quolix {

std::optional<std::int32_t> read_seconds(std::string_view text, std::int32_t least) {
    auto value = parse_whole_number(text);
    if (!value || *value < least) return std::nullopt;
    return value;
}

bool is_recording_choice(std::string_view text) { return text.empty() || text == "all" || text == "none"; }

std::optional<ActionOutcome> refuse_unusable_number(const ActionContext& c, Reader& reader, const std::string& number,
                                                    std::string_view not_digits) {
    if (!is_ascii_digits(number)) return c.refuse(not_digits);
    if (auto two = check_two_digits(c.language(), number); !two) return refused(two.error());
    if (auto length = check_length(c.language(), internal_number_field, number); !length) {
        return refused(length.error());
    }

    auto on = what_is_on(reader, number);
    if (!on) return refused(on.error());
    if (on->has_value()) {
        return c.refuse(
            "{number} is already {what}. Two things on one number is a phone system where one of them silently never "
            "rings.",
            {{"number", number}, {"what", translate(c.language(), **on)}});
    }
    return std::nullopt;
}

Task<ActionOutcome> add_numbered(ActionContext& c, const std::string& number, std::string_view not_digits,
                                 std::function<std::optional<ActionOutcome>(pqxx::work&)> checks,
                                 std::function<ActionOutcome(pqxx::work&)> store, std::string_view taken) {
    // The ways' guard too, before any row is held: each thing of the number space sends callers on
    // somewhere (refuse_circle), and a change of another thing's way takes that guard first and then
    // its own row. Taken only once the checks held a target's row, the guard would close a circle
    // of waits with such a change.
    co_return co_await in_transaction(
        *c.state.db, {Guard::number_space, Guard::ways},
        [&](pqxx::work& work) {
            if (auto unusable = refuse_unusable_number(c, work, number, not_digits)) return std::move(*unusable);
            if (checks) {
                if (auto refusal = checks(work)) return std::move(*refusal);
            }
            return store(work);
        },
        TakenWording{[&] { return c.refuse(taken, {{"number", number}}); }});
}

Task<ActionOutcome> flip_active(ActionContext& c, const ActiveSwitch& words) {
    const auto number = c.args.untrimmed("number");
    auto flipped = co_await run_lone_write(*c.state.db, [sql = words.flip_sql, number](pqxx::nontransaction& work) {
        auto rows = work.exec_params(sql, number);
        return rows.empty() ? std::optional<bool>() : std::optional<bool>(rows[0][0].as<bool>());
    });
    if (!flipped) {
        co_return lone_write_failed(flipped.error(), [&](const std::string& error) {
            return c.refuse(words.could_not, {{"number", number}, {"error", error}});
        });
    }
    if (!flipped->has_value()) co_return c.refuse(words.no_such, {{"number", number}});
    co_return c.done(**flipped ? words.now_on : words.now_off, {{"number", number}});
}

}  // namespace quolix
