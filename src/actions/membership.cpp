#include "actions/membership.hpp"

namespace quolix {
namespace {

enum class Wanted { in, out, toggled };

Wanted read_switch(std::string_view text) {
    if (text == "yes") return Wanted::in;
    if (text == "no") return Wanted::out;
    return Wanted::toggled;
}

// Puts the extension in; the answer says whether it worked. Any failure of the insert (no such
// group, no such extension, a member already) is the one refusal of the kind.
Task<ActionOutcome> insert_member(ActionContext& c, const Membership& kind, const std::string& group,
                                  const std::string& extension) {
    auto inserted = co_await c.state.db->run([sql = kind.insert_sql, group, extension](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        work.exec_params(sql, group, extension);
    });
    if (!inserted) co_return c.refuse(kind.either_missing, {{kind.group_word, group}, {"extension", extension}});
    co_return c.done(kind.added, {{"extension", extension}, {kind.group_word, group}});
}

}  // namespace

Task<ActionOutcome> change_membership(ActionContext& c, const Membership& kind) {
    const auto group = c.args.text(kind.group_argument);
    auto extension = c.args.text(kind.extension_argument);
    if (extension.empty() && !kind.extension_fallback.empty()) extension = c.args.text(kind.extension_fallback);
    const auto wanted = read_switch(c.args.text(kind.switch_argument));

    if (group.empty() || extension.empty()) co_return c.refuse(kind.nothing_to_change);
    DbClient& db = *c.state.db;

    if (wanted == Wanted::in) {
        // A count that cannot be read counts as not a member: the insert then tells.
        auto counted = co_await db.run([sql = kind.count_sql, group, extension](pqxx::connection& connection) {
            pqxx::nontransaction work(connection);
            return work.exec_params1(sql, group, extension)[0].as<long long>();
        });
        if (counted && *counted > 0) {
            co_return c.done(kind.already_in, {{"extension", extension}, {kind.group_word, group}});
        }
        co_return co_await insert_member(c, kind, group, extension);
    }

    // Taking out comes first, also for a toggle: a delete that removed the member ends it. Of the
    // toggle's two statements only one ever changes a row, so they need no transaction.
    auto deleted = co_await db.run([sql = kind.delete_sql, group, extension](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        return work.exec_params(sql, group, extension).affected_rows();
    });
    // A delete that failed says nothing about the membership: neither "was not in" nor a reason
    // to put the extension in.
    if (!deleted) co_return c.refuse(kind.could_not, {{"number", group}, {"error", deleted.error().text()}});
    if (*deleted > 0) co_return c.done(kind.taken_out, {{"extension", extension}, {kind.group_word, group}});
    if (wanted == Wanted::out) co_return c.done(kind.was_not_in, {{"extension", extension}, {kind.group_word, group}});
    co_return co_await insert_member(c, kind, group, extension);
}

}  // namespace quolix
