#include "calls/left_mailboxes.hpp"

#include <fmt/format.h>

#include "asterisk/voicemail_spool.hpp"
#include "core/log.hpp"

namespace quolix::calls {
namespace {

constexpr const char* list_sql =
    "INSERT INTO mailboxes_leaving (extension) VALUES ($1)\n"
    "ON CONFLICT (extension) DO UPDATE SET left_at = now()";
constexpr const char* unlist_sql = "DELETE FROM mailboxes_leaving WHERE extension = $1";
// The listed mailboxes whose numbers are no extension (again).
constexpr const char* leaving_sql =
    "SELECT l.extension FROM mailboxes_leaving l\n"
    "WHERE NOT EXISTS (SELECT 1 FROM endpoints e WHERE e.extension = l.extension)";
constexpr const char* taken_again_sql =
    "DELETE FROM mailboxes_leaving l WHERE EXISTS (SELECT 1 FROM endpoints e WHERE e.extension = l.extension)";

}  // namespace

void list_leaving_mailbox(pqxx::transaction_base& work, const std::string& extension) {
    work.exec_params(list_sql, extension);
}

Result<bool> let_leaving_mailbox_go(pqxx::connection& connection, const std::filesystem::path& root,
                                    const std::string& extension, std::chrono::system_clock::time_point now) {
    Result<bool> gone = asterisk::remove_mailbox_unless_recording(root, extension, now);
    if (gone && !*gone) return false;
    // Gone, or not to be removed at all: either way it is no longer waited for.
    pqxx::nontransaction work(connection);
    work.exec_params(unlist_sql, extension);
    return gone;
}

Task<void> let_leaving_mailboxes_go(AppState& state) {
    auto done = co_await state.db->run([root = std::filesystem::path(state.voicemail)](pqxx::connection& connection) {
        std::vector<std::string> failures;
        std::vector<std::string> leaving;
        {
            pqxx::nontransaction work(connection);
            work.exec(taken_again_sql);
            for (const auto& row : work.exec(leaving_sql)) leaving.push_back(row[0].as<std::string>());
        }
        for (const std::string& extension : leaving) {
            auto gone = let_leaving_mailbox_go(connection, root, extension, std::chrono::system_clock::now());
            if (!gone) failures.push_back(fmt::format("the mailbox of removed extension {} could not be removed: {}",
                                                      extension, gone.error().text()));
        }
        return failures;
    });
    if (!done) {
        print_err(fmt::format("could not look at the mailboxes of removed extensions: {}", done.error().text()));
        co_return;
    }
    for (const std::string& failure : *done) print_err(failure);
}

}  // namespace quolix::calls
