/*
 * Wraps an update handler in a coroutine that waits for its turn, reads the stored row into JSON
 * texts by column name, lays the request's arguments over it and runs the update on a context
 * built from the result.
 */
#include "actions/named_over_stored.hpp"

#include <pqxx/pqxx>

#include "actions/transaction.hpp"
#include "core/semaphore.hpp"

namespace quolix {
namespace {

Semaphore& update_turn() {
    // The blocking pool lives as long as the process, so its executor outlives every waiter.
    static Semaphore turn(blocking_pool().get_executor(), 1);
    return turn;
}

}  // namespace

ActionHandler named_over_stored(const char* stored_sql, std::string_view no_such, ActionHandler update) {
    return [stored_sql, no_such, update = std::move(update)](ActionContext& c) -> Task<ActionOutcome> {
        // The permit lives in this coroutine's frame, so it is held until the update below has
        // finished. Wrapping an already wrapped update would wait on itself forever.
        Semaphore::Permit turn = co_await update_turn().acquire();
        const std::string key = c.args.text("key");
        auto stored = co_await read_alone(*c.state.db, [&](Reader& reader) {
            std::optional<nlohmann::json> row;
            pqxx::result rows = reader.exec_params(stored_sql, key);
            if (rows.empty()) return row;
            row = nlohmann::json::object();
            for (const auto& field : rows[0]) {
                if (!field.is_null()) (*row)[field.name()] = field.as<std::string>();
            }
            return row;
        });
        if (!stored) co_return ActionOutcome::database_failed();
        if (!stored->has_value()) co_return c.refuse(no_such, {{"key", key}});

        nlohmann::json merged = c.args.all();
        for (const auto& [name, value] : (*stored)->items()) {
            // Presence decides, not content: an argument sent as "" keeps its "" and the stored
            // value is not used.
            if (!merged.contains(name)) merged[name] = value;
        }
        ActionContext over{c.state, c.request, c.action, Arguments(nlohmann::json{{"arguments", std::move(merged)}})};
        co_return co_await update(over);
    };
}

}  // namespace quolix
