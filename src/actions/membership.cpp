#include "actions/membership.hpp"

#include "actions/transaction.hpp"

namespace quolix {
namespace {

enum class Wanted { in, out, toggled };

Wanted read_switch(std::string_view text) {
    if (text == "yes") return Wanted::in;
    if (text == "no") return Wanted::out;
    return Wanted::toggled;
}

// Whether the insert put the extension in, found it in already, or found no such group or
// extension.
enum class Inserted { added, already_in, either_missing };

// Puts the extension in with one statement, so that two adds of one member at once are one add
// and one "already": nothing is read before the write.
Task<ActionOutcome> insert_member(ActionContext& c, const Membership& kind, const std::string& group,
                                  const std::string& extension) {
    auto inserted = co_await run_lone_write(*c.state.db, [sql = kind.insert_sql, group,
                                                           extension](pqxx::nontransaction& work) {
        try {
            return work.exec_params(sql, group, extension).affected_rows() == 0 ? Inserted::already_in
                                                                                : Inserted::added;
        } catch (const pqxx::foreign_key_violation&) {
            return Inserted::either_missing;
        }
    });
    if (!inserted) {
        co_return lone_write_failed(inserted.error(), [&](const std::string& error) {
            return c.refuse(kind.could_not, {{"number", group}, {"error", error}});
        });
    }
    const std::initializer_list<Placeholder> names{{"extension", extension}, {kind.group_word, group}};
    switch (*inserted) {
        case Inserted::added: co_return c.done(kind.added, names);
        case Inserted::already_in: co_return c.done(kind.already_in, names);
        case Inserted::either_missing: break;
    }
    co_return c.refuse(kind.either_missing, {{kind.group_word, group}, {"extension", extension}});
}

}  // namespace

Task<ActionOutcome> change_membership(ActionContext& c, const Membership& kind) {
    const auto group = c.args.text(kind.group_argument);
    auto extension = c.args.text(kind.extension_argument);
    if (!kind.extension_fallback.empty()) {
        if (auto twice = c.refuse_two_names(kind.extension_argument, kind.extension_fallback, !extension.empty())) {
            co_return std::move(*twice);
        }
        if (extension.empty()) extension = c.args.text(kind.extension_fallback);
    }
    const auto wanted = read_switch(c.args.text(kind.switch_argument));

    if (group.empty() || extension.empty()) co_return c.refuse(kind.nothing_to_change);
    DbClient& db = *c.state.db;

    if (wanted == Wanted::in) co_return co_await insert_member(c, kind, group, extension);

    // Taking out comes first, also for a toggle: a delete that removed the member ends it. Of the
    // toggle's two statements only one ever changes a row, so they need no transaction.
    auto deleted = co_await run_lone_write(db, [sql = kind.delete_sql, group, extension](pqxx::nontransaction& work) {
        return work.exec_params(sql, group, extension).affected_rows();
    });
    // A delete that failed says nothing about the membership: neither "was not in" nor a reason
    // to put the extension in.
    if (!deleted) {
        co_return lone_write_failed(deleted.error(), [&](const std::string& error) {
            return c.refuse(kind.could_not, {{"number", group}, {"error", error}});
        });
    }
    if (*deleted > 0) co_return c.done(kind.taken_out, {{"extension", extension}, {kind.group_word, group}});
    if (wanted == Wanted::out) co_return c.done(kind.was_not_in, {{"extension", extension}, {kind.group_word, group}});
    co_return co_await insert_member(c, kind, group, extension);
}

}  // namespace quolix
