#include "backup/load_archive.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "asterisk/taken_up.hpp"
#include "backup/archive_reader.hpp"
#include "backup/archive_writer.hpp"
#include "backup/dump_statements.hpp"
#include "backup/local_archives.hpp"
#include "backup/manifest.hpp"
#include "backup/member_paths.hpp"
#include "backup/member_sums.hpp"
#include "backup/progress.hpp"
#include "backup/psql.hpp"
#include "backup/restricted_dump.hpp"
#include "backup/schema_check.hpp"
#include "backup/staged_tree.hpp"
#include "backup/unpack_bounds.hpp"
#include "core/child_process.hpp"
#include "core/folder.hpp"
#include "core/env.hpp"
#include "core/files.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "credentials/tokens.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t manifest_limit = 64 * 1024;
constexpr std::size_t tree_count = std::size(tree_members);
constexpr std::string_view dump_member = "database.sql";
// The permission bits a restored file or folder keeps of the archive's: neither set-user, set-group
// nor sticky, and nobody but its owner and group writes it.
constexpr unsigned restored_mode_bits = 0775;
// Asterisk shares the trees with the service through the tree's group, and stores messages, their
// lock files, new mailboxes and recordings in the folders a restore puts back: each folder it
// restores is the group's to write and hands that group on to what is made in it (as the tree's
// own folders do), each file the group's to write. The archive holds the modes Asterisk gave its
// own files, for its own user, which is not the user what comes back belongs to.
constexpr unsigned shared_folder_bits = 02070;
constexpr unsigned shared_file_bits = 0060;
// A folder on a member's way that the archive holds no member of.
constexpr unsigned made_folder_mode = 0775 | shared_folder_bits;
// Whether the session's role can reach this machine or other roles from SQL: a superuser (or a
// member of one) runs programs with COPY … TO PROGRAM, whatever psql's \restrict holds back, and
// so do the members of pg_execute_server_program; pg_read_server_files and pg_write_server_files
// read and write the server's files; a role with CREATEROLE grants itself any of those. A dump of
// ours needs none of it: it makes tables in the schema its role owns.
constexpr std::string_view reaches_the_machine =
    "EXISTS (SELECT 1 FROM pg_catalog.pg_roles r WHERE (r.rolsuper OR r.rolcreaterole OR r.rolname IN "
    "('pg_execute_server_program', 'pg_read_server_files', 'pg_write_server_files')) "
    "AND pg_catalog.pg_has_role(session_user, r.oid, 'MEMBER'))";

// What lies outside the schema public that SQL run as the session's role could change, as one
// text: the role's attributes and memberships, the settings kept for roles and databases, the
// database's own attributes and the schemas there are.
constexpr std::string_view outside_the_schema =
    "pg_catalog.concat_ws(' | ', "
    "(SELECT ROW(rolsuper, rolinherit, rolcreaterole, rolcreatedb, rolcanlogin, rolreplication, rolbypassrls, "
    "rolconnlimit, rolvaliduntil)::text FROM pg_catalog.pg_roles WHERE rolname = session_user), "
    "(SELECT pg_catalog.string_agg(rolname, ',' ORDER BY rolname) FROM pg_catalog.pg_roles r "
    "WHERE pg_catalog.pg_has_role(session_user, r.oid, 'MEMBER') AND r.rolname <> 'pg_database_owner'), "
    "(SELECT pg_catalog.string_agg(ROW(setdatabase, setrole, setconfig)::text, ',' ORDER BY setdatabase, setrole) "
    "FROM pg_catalog.pg_db_role_setting s WHERE s.setrole IN (SELECT oid FROM pg_catalog.pg_roles "
    "WHERE rolname = session_user) OR s.setdatabase IN (SELECT oid FROM pg_catalog.pg_database "
    "WHERE pg_catalog.pg_has_role(session_user, datdba, 'MEMBER'))), "
    "(SELECT ROW(datdba, datconnlimit, datallowconn, datistemplate)::text FROM pg_catalog.pg_database "
    "WHERE datname = pg_catalog.current_database()), "
    "(SELECT pg_catalog.string_agg(nspname, ',' ORDER BY nspname) FROM pg_catalog.pg_namespace "
    "WHERE nspname NOT LIKE 'pg\\_temp\\_%' AND nspname NOT LIKE 'pg\\_toast\\_temp\\_%'))";

// How sending backups away went (the settings backup_away…) is this machine's own, not the
// installation's: the archive's would bring back what its machine knew when it was written, an
// error mended since or a destination this machine never sent to. The load sets this machine's
// aside before the schema goes, and puts it back in place of the archive's at its end.
constexpr std::string_view keep_sending_state =
    "DO $$DECLARE kept text := '[]'; BEGIN IF pg_catalog.to_regclass('public.settings') IS NOT NULL THEN "
    "SELECT COALESCE(pg_catalog.json_agg(pg_catalog.json_build_array(key, value))::text, '[]') INTO kept "
    "FROM public.settings WHERE key LIKE 'backup\\_away%'; END IF; "
    "PERFORM pg_catalog.set_config('quolix.sending_before', kept, true); END$$;\n";
constexpr std::string_view put_back_sending_state =
    "DO $$BEGIN IF pg_catalog.to_regclass('public.settings') IS NOT NULL THEN "
    "DELETE FROM public.settings WHERE key LIKE 'backup\\_away%'; "
    "INSERT INTO public.settings (key, value) SELECT e->>0, e->>1 FROM pg_catalog.json_array_elements("
    "pg_catalog.current_setting('quolix.sending_before', true)::json) e WHERE e->>0 LIKE 'backup\\_away%'; "
    "END IF; END$$;\n";

// The load's first statements: the way the rest is read fixed, then the role refused again, in the
// session that runs the SQL (the check before the load may have been answered by another role),
// and what lies outside the schema written down for the end of the load.
const std::string replace_schema = fmt::format(
    "SET client_encoding = 'UTF8'; SET standard_conforming_strings = on;\n"
    "DO $$BEGIN IF {} THEN RAISE EXCEPTION 'the role % may reach this machine or other roles from SQL, so no backup "
    "is loaded as it', session_user; END IF; END$$;\n"
    "DO $$BEGIN PERFORM pg_catalog.set_config('quolix.outside_before', {}, true); END$$;\n"
    "{}"
    "SET client_min_messages = warning; DROP SCHEMA public CASCADE; CREATE SCHEMA public;",
    reaches_the_machine, outside_the_schema, keep_sending_state);

// The load's last statement, in its transaction: the archive's SQL may have changed nothing
// outside the schema, the role included, or all of it is rolled back. The semicolon first ends
// whatever the dump left open.
const std::string check_outside = fmt::format(
    ";\nDO $$BEGIN IF {} OR pg_catalog.current_setting('quolix.outside_before') IS DISTINCT FROM {} THEN RAISE "
    "EXCEPTION 'the SQL of the backup changed what lies outside the schema public (the role %, its memberships, the "
    "settings of roles and databases, the database or the schemas), so all of it was rolled back', session_user; "
    "END IF; END$$;\n",
    reaches_the_machine, outside_the_schema);

// The phones' registrations are live state, not configuration: where each phone was when the
// archive was written. Loaded back, Asterisk would send calls to addresses the phones left long
// ago (and decline them) until each registered again; so the load ends by forgetting them, in its
// own transaction, and every phone registers afresh.
constexpr std::string_view forget_registrations =
    "DO $$BEGIN IF to_regclass('public.ps_contacts') IS NOT NULL THEN DELETE FROM public.ps_contacts; END IF; END$$;\n";

// What the Asterisk of the archive's machine took up of its files is no knowledge of this
// machine's Asterisk: the next apply here reloads every module again.
const std::string forget_taken_up = fmt::format(
    "DO $$BEGIN IF to_regclass('public.settings') IS NOT NULL THEN DELETE FROM public.settings WHERE key = '{}'; "
    "END IF; END$$;\n",
    asterisk::taken_up_setting);

using Staged = std::array<std::unique_ptr<StagedTree>, tree_count>;
using Counts = std::array<std::size_t, tree_count>;

std::string member_path(archive_entry* entry) {
    const char* path = archive_entry_pathname(entry);
    return path != nullptr ? path : "";
}

bool is_plain_file(archive_entry* entry) {
    return archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr;
}

bool is_dump(archive_entry* entry) { return member_path(entry) == dump_member && is_plain_file(entry); }

std::array<const std::string*, tree_count> tree_directories(const BackupSources& sources) {
    return {&sources.recordings, &sources.voicemail, &sources.sounds};
}

Result<std::string> read_manifest(const std::string& archive) {
    auto reader = ArchiveReader::open(archive);
    if (!reader) return reader.error();
    for (;;) {
        auto entry = (*reader)->next();
        if (!entry) return entry.error();
        if (*entry == nullptr) {
            return Error::sentence(fmt::format("{} has no {}: not a quolix backup", archive, "manifest.txt"));
        }
        if (member_path(*entry) != "manifest.txt") continue;
        auto text = (*reader)->read_whole(manifest_limit);
        if (!text) return text.error();
        if (!is_valid_utf8(*text)) return Error::io("manifest.txt is not UTF-8 text");
        return text;
    }
}

// The members one reading of an archive met: each name once (a directory's trailing "/" aside), and
// whether the database, the checksums and each tree were among them.
struct Holdings {
    std::set<std::string> names;
    std::optional<std::string> repeated;  // the first name met a second time
    bool dump = false;
    bool sums = false;
    std::array<bool, tree_count> trees{};

    void see(archive_entry* entry) {
        const std::string path = member_path(entry);
        std::string_view name = path;
        if (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
        if (!names.emplace(name).second && !repeated) repeated = std::string(name);
        dump = dump || is_dump(entry);
        sums = sums || (path == sums_member && is_plain_file(entry));
        if (auto components = plain_components(path)) {
            for (std::size_t i = 0; i < tree_count; ++i) trees[i] = trees[i] || components->front() == tree_members[i];
        }
    }
};

// Reads the archive back to its end and refuses what a load could not take whole: a name held
// twice (the check would read one member and the load another), an archive without the database,
// without the checksums that this version writes into every archive (`sums_written`), or without
// one of the trees that every archive holds (a tree left out would be emptied on the way back).
// A member that may not be unpacked here (UnpackBounds) is refused as its header is read.
Result<MemberDigests> read_to_end(const std::string& archive, bool sums_written, const std::string& version,
                                  UnpackBounds& bounds, Language language) {
    Holdings holdings;
    auto digests = read_archive_through(archive, [&](archive_entry* entry) -> Status {
        holdings.see(entry);
        if (auto refusal = bounds.refusal(entry, archive, language)) return Error::sentence(std::move(*refusal));
        return Ok{};
    });
    if (!digests) return digests.error();
    if (holdings.repeated) {
        return Error::sentence(say(language,
                                   "{archive} holds {member} more than once. Which of them is the backup cannot be "
                                   "told, so nothing was changed.",
                                   {{"archive", archive}, {"member", *holdings.repeated}}));
    }
    if (!holdings.dump) return Error::sentence(fmt::format("{} has no {}: not a quolix backup", archive, dump_member));
    if (sums_written && !holdings.sums) {
        return Error::sentence(say(language,
                                   "{archive} has no checksums.txt, though quolix {version} writes one into every "
                                   "backup: it was cut short or changed, so nothing was changed.",
                                   {{"archive", archive}, {"version", version}}));
    }
    for (std::size_t i = 0; i < tree_count; ++i) {
        if (holdings.trees[i]) continue;
        return Error::sentence(say(language,
                                   "{archive} has no {member}, though every backup holds it: it was cut short, so "
                                   "nothing was changed.",
                                   {{"archive", archive}, {"member", tree_members[i]}}));
    }
    return std::move(*digests);
}

// Refuses a database role that could reach this machine or other roles, naming it and the fix.
Status check_load_role(const std::string& conninfo, Language language) {
    auto role = run_psql(conninfo, {"-c", fmt::format("SELECT CASE WHEN {} THEN session_user END", reaches_the_machine)});
    if (!role) return role.error();
    if (role->empty()) return Ok{};
    return Error::sentence(say(language,
                               "{role} may reach this machine or other roles from SQL (a superuser, a role with "
                               "CREATEROLE, or a member of pg_execute_server_program, pg_read_server_files or "
                               "pg_write_server_files), so no backup is loaded as it and nothing was changed: let "
                               "QUOLIX_DB log in as the database's own role, which owns the database and is none of "
                               "these, as docs/deploying.md makes it.",
                               {{"role", *role}}));
}

// A member read again differs from what the check read: the file changed in between.
Error changed_since_checked(std::string_view name) {
    return Error::io(fmt::format("{} is not what it was when the archive was checked", name));
}

// The archive opened at its database member, and what the check found of it.
struct DumpReading {
    std::unique_ptr<ArchiveReader> reader;
    const MemberDigest* checked = nullptr;
};

Result<DumpReading> open_dump(const std::string& archive, const MemberDigests& checked) {
    auto reader = ArchiveReader::open(archive);
    if (!reader) return reader.error();
    for (;;) {
        auto entry = (*reader)->next();
        if (!entry) return entry.error();
        if (*entry == nullptr) return Error::sentence(fmt::format("{} has no {}: not a quolix backup", archive, dump_member));
        if (is_dump(*entry)) break;
    }
    const auto found = std::find_if(checked.begin(), checked.end(),
                                    [](const MemberDigest& digest) { return digest.name == dump_member; });
    if (found == checked.end()) return changed_since_checked(dump_member);
    return DumpReading{.reader = std::move(*reader), .checked = &*found};
}

// The statement as it stands in a sentence: on one line, its control characters written out, and
// cut short.
constexpr std::size_t shown_statement_length = 160;
std::string shown_statement(std::string_view text) {
    const std::string line = escape_control_characters(collapse_whitespace(to_text_lossy(text)));
    const std::string_view shown = first_characters(line, shown_statement_length);
    return shown.size() < line.size() ? std::string(shown) + "…" : line;
}

Error refused_dump(const std::string& archive, const RefusedStatement& refused, Language language) {
    return Error::sentence(say(language,
                               "{member} in {archive} holds what no backup of quolix holds, so nothing was changed: "
                               "line {line}, {statement}",
                               {{"member", dump_member},
                                {"archive", archive},
                                {"line", std::to_string(refused.line)},
                                {"statement", shown_statement(refused.text)}}));
}

// Reads the archive's SQL as psql would be given it and refuses it at the first statement that a
// dump of quolix's schema does not hold. What was read is what the check before took the digest of.
Status check_dump(const std::string& archive, const MemberDigests& checked, Language language) {
    auto dump = open_dump(archive, checked);
    if (!dump) return dump.error();
    RestrictedDump lines(generate_token());
    DumpCheck statements;
    Sha256 sha;
    for (;;) {
        auto piece = dump->reader->read_piece();
        if (!piece) return piece.error();
        if (piece->empty()) break;
        sha.feed(piece->data(), piece->size());
        statements.feed(lines.feed(*piece));
        if (auto refused = statements.refused()) return refused_dump(archive, *refused, language);
    }
    statements.feed(lines.last_line());
    if (auto refused = statements.finish()) return refused_dump(archive, *refused, language);
    if (sha.finish() != dump->checked->sha256) return changed_since_checked(dump_member);
    return Ok{};
}

// Refuses a tree's folder that a restore could not open as the folder it is (a link another user
// could have put there, a file on its way), before anything is read or said; a folder that is not
// there yet is judged by the part of its path that is.
Status check_tree_folder(const std::string& directory, Language language) {
    fs::path there = directory;
    for (struct stat info {}; ::lstat(there.c_str(), &info) != 0 && errno == ENOENT && there != there.parent_path();) {
        there = there.parent_path();
    }
    Result<Folder> folder = Folder::open(there);
    if (folder) return Ok{};
    return Error::sentence(say(language, "{folder} cannot be restored into: {why}. Nothing was changed.",
                               {{"folder", directory}, {"why", without_closing_stop(folder.error().text())}}));
}

// Steps 1 to 6: the checks, then the summary.
Result<MemberDigests> check(const std::string& archive, const std::string& this_version, const BackupSources& sources,
                            Language language) {
    if (Status psql = check_psql_restrict(language); !psql) return psql.error();
    if (Status role = check_load_role(sources.db, language); !role) return role.error();
    auto manifest = read_manifest(archive);
    if (!manifest) {
        if (manifest.error().kind() == Error::Kind::sentence) return manifest.error();
        return Error::sentence(say(language, "{archive} cannot be read: {why}",
                                   {{"archive", archive}, {"why", manifest.error().text()}}));
    }
    auto version = manifest_field(*manifest, "quolix");
    if (!version) return Error::sentence("the manifest names no quolix version");
    if (is_newer_archive_version(*version, this_version)) {
        return Error::sentence(say(language,
                                   "{archive} was written by quolix {version} and this is {this}: a newer schema cannot "
                                   "be loaded under an older binary. Update first.",
                                   {{"archive", archive}, {"version", *version}, {"this", this_version}}));
    }
    // The folders restored into, before the archive is read: a refusal of theirs comes before
    // the summary of what would be replaced.
    std::vector<std::string> directories;
    for (const std::string* directory : tree_directories(sources)) directories.push_back(*directory);
    if (auto refusal = refuse_restore_directories(directories)) return Error::sentence(*refusal);
    for (const std::string& directory : directories) {
        if (Status opened = check_tree_folder(directory, language); !opened) return opened.error();
    }
    UnpackBounds bounds = UnpackBounds::measure({directories[0], directories[1], directories[2]});
    // This version writes the checksums into every archive; one written by an older version may
    // come from before it did.
    auto checked = read_to_end(archive, *version == this_version, *version, bounds, language);
    if (!checked) {
        if (checked.error().kind() == Error::Kind::sentence) return checked.error();
        return Error::sentence(say(language, "{archive} cannot be read to its end: {why}",
                                   {{"archive", archive}, {"why", checked.error().text()}}));
    }
    if (Status statements = check_dump(archive, *checked, language); !statements) {
        if (statements.error().kind() == Error::Kind::sentence) return statements.error();
        return Error::sentence(say(language, "{archive} cannot be read: {why}",
                                   {{"archive", archive}, {"why", statements.error().text()}}));
    }

    const std::optional<std::string> date = manifest_field(*manifest, "date");
    print_out(say(language, "{archive}: written by quolix {version} on {date}",
                  {{"archive", archive},
                   {"version", *version},
                   {"date", date ? std::string_view(*date) : translate(language, "an unknown date")}}));
    print_out(std::string(translate(language, "this replaces:")));
    print_out("  " + say(language, "the database {name}, every table in schema public",
                         {{"name", database_name(sources.db)}}));
    const auto paths = tree_directories(sources);
    for (std::size_t i = 0; i < tree_count; ++i) {
        print_out("  " + member_line(tree_members[i], say(language, "everything in {folder}", {{"folder", *paths[i]}})));
    }
    print_out("  " + std::string(translate(language, "the environment file is left alone: the archive holds its own "
                                                     "as the member quolix.env")));
    return checked;
}

// Feeds `count` zero bytes through the digest: the holes of a sparse member read as zeros.
void feed_zeros(Sha256& sha, la_int64_t count) {
    static const std::array<char, 8192> zeros{};
    for (; count > 0; count -= static_cast<la_int64_t>(zeros.size())) {
        sha.feed(zeros.data(), static_cast<std::size_t>(std::min<la_int64_t>(count, zeros.size())));
    }
}

// Writes the current member's content into the file at its offsets (its blocks of zeros left as
// holes), and through the digest as the check read it.
Status copy_content(ArchiveReader& reader, int fd, Sha256& sha, la_int64_t member_size, Progress* progress) {
    la_int64_t position = 0;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int status = archive_read_data_block(reader.handle(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) {
            feed_zeros(sha, member_size - position);
            if (::ftruncate(fd, member_size) != 0) return Error::io(std::strerror(errno));
            return Ok{};
        }
        if (status != ARCHIVE_OK) return Error::io(archive_error_string(reader.handle()));
        feed_zeros(sha, offset - position);
        sha.feed(block, size);
        if (progress != nullptr) progress->add(size);
        position = offset + static_cast<la_int64_t>(size);
        // Blocks of zeros stay holes: a member of gigabytes of zeros takes no room as it is written.
        if (!write_at_leaving_holes(fd, std::string_view(static_cast<const char*>(block), size),
                                    static_cast<std::uint64_t>(offset))) {
            return Error::io(std::strerror(errno));
        }
    }
}

// Writes one member at the plain path `rest` below the tree's staging folder: each folder on the
// way entered (or made) through the folder before it, never through a link; then a directory, or a
// file made exclusively with its content, permission bits (no set-user, set-group or sticky bit)
// and modification time, never writable by everybody and always by the tree's group. Whatever is
// made is given to the owner of what a restore puts back; a member's mode is set after its owner,
// which a change of owner could take bits of.
Status write_member(ArchiveReader& reader, archive_entry* entry, const StagedTree& tree, const std::string& rest,
                    Sha256& sha, Progress* progress) {
    const std::optional<std::vector<std::string>> steps = plain_components(rest);
    if (!steps) return Error::io(fmt::format("{} is not a plain path", rest));
    const Folder* here = &tree.staging_folder();
    std::optional<Folder> entered;
    for (std::size_t i = 0; i + 1 < steps->size(); ++i) {
        Result<Folder> next = here->enter_or_make((*steps)[i], made_folder_mode);
        if (!next) return next.error();
        tree.settle(next->fd());
        entered = std::move(*next);
        here = &*entered;
    }
    const std::string& last = steps->back();
    // Nothing comes back writable by everybody, whatever the archive says: the trees are the
    // service's and Asterisk's group's.
    const auto archived = static_cast<unsigned>(archive_entry_perm(entry) & restored_mode_bits);
    if (archive_entry_filetype(entry) == AE_IFDIR) {
        const unsigned mode = archived | shared_folder_bits;
        Result<Folder> made = here->enter_or_make(last, mode);
        if (!made) return made.error();
        tree.settle(made->fd());
        if (::fchmod(made->fd(), mode) != 0) return Error::io(std::strerror(errno));
        return Ok{};
    }
    Result<Descriptor> file = here->create_file(last, 0600);
    if (!file) return file.error();
    if (auto copied = copy_content(reader, file->get(), sha, archive_entry_size(entry), progress); !copied) return copied;
    tree.settle(file->get());
    if (::fchmod(file->get(), archived | shared_file_bits) != 0) return Error::io(std::strerror(errno));
    const struct timespec times[2] = {{.tv_sec = archive_entry_mtime(entry), .tv_nsec = 0},
                                      {.tv_sec = archive_entry_mtime(entry), .tv_nsec = 0}};
    if (::futimens(file->get(), times) != 0) return Error::io(std::strerror(errno));
    return Ok{};
}

// Unpacks every member that belongs in a tree into that tree's staging directory; members
// whose names are not plain paths below a tree name, and links, devices and pipes, are passed by.
Status unpack_trees(const std::string& archive, const MemberDigests& checked, const Staged& staged, Counts& counts) {
    auto reader = ArchiveReader::open(archive);
    if (!reader) return reader.error();
    Sha256 sha;
    // On a terminal, each tree's progress: the bytes of its files the check found, counted as they
    // are written.
    std::array<std::uint64_t, tree_count> tree_totals{};
    for (const MemberDigest& digest : checked) {
        if (auto place = tree_place(digest.name)) {
            for (std::size_t i = 0; i < tree_count; ++i) {
                if (tree_members[i] == place->tree) tree_totals[i] += digest.size;
            }
        }
    }
    std::optional<Progress> progress;
    std::size_t progress_tree = tree_count;
    std::size_t file_number = 0;  // the regular file members met, as the check counted them
    for (;;) {
        auto entry = (*reader)->next();
        if (!entry) return entry.error();
        if (*entry == nullptr) break;
        const std::string path = member_path(*entry);
        const bool file = is_plain_file(*entry) && path != sums_member;
        const MemberDigest* digest = nullptr;
        if (file) {
            // The header's size is the one the check read and measured against the room left.
            if (file_number >= checked.size() || checked[file_number].name != path ||
                static_cast<std::uint64_t>(archive_entry_size(*entry)) != checked[file_number].size) {
                return changed_since_checked(path);
            }
            digest = &checked[file_number++];
        }
        auto place = tree_place(path);
        const bool directory = archive_entry_filetype(*entry) == AE_IFDIR && archive_entry_hardlink(*entry) == nullptr;
        if (!place || !(directory || file)) continue;
        std::size_t tree = 0;
        while (tree_members[tree] != place->tree) ++tree;
        if (tree != progress_tree && progress_wanted()) {
            progress.reset();
            progress.emplace(tree_members[tree], tree_totals[tree]);
            progress_tree = tree;
        }
        if (auto written = write_member(**reader, *entry, *staged[tree], place->rest, sha,
                                        progress ? &*progress : nullptr);
            !written) {
            return written;
        }
        if (directory) continue;
        if (sha.finish() != digest->sha256) return changed_since_checked(path);
        ++counts[tree];
    }
    progress.reset();
    // The stream's own CRC, at its end, as the check met it.
    return (*reader)->finish();
}

// Drops and makes the schema and runs the archive's SQL, all in one transaction of one psql,
// which refuses every meta-command the SQL holds.
Status load_database(const std::string& archive, const MemberDigests& checked, const std::string& conninfo,
                     Language language) {
    auto opened = open_dump(archive, checked);
    if (!opened) return opened.error();
    ArchiveReader& reader = *opened->reader;
    const MemberDigest& checked_dump = *opened->checked;
    Sha256 sha;
    std::optional<Progress> progress;
    if (progress_wanted()) progress.emplace("database", checked_dump.size);
    RestrictedDump dump(generate_token());
    // The statements are checked again as psql is given them: this load may not have been checked.
    DumpCheck statements;
    enum class Stage { opening, body, done } stage = Stage::opening;
    ChildInput input = [&]() -> Result<std::string> {
        while (stage != Stage::done) {
            if (stage == Stage::opening) {
                stage = Stage::body;
                return dump.opening(replace_schema);
            }
            auto piece = reader.read_piece();
            if (!piece) return piece.error();
            sha.feed(piece->data(), piece->size());
            if (progress) progress->add(piece->size());
            if (piece->empty()) {
                std::string last = dump.last_line();
                statements.feed(last);
                if (auto refused = statements.finish()) return refused_dump(archive, *refused, language);
                // The end lets psql commit: only SQL that is the SQL checked gets there.
                if (sha.finish() != checked_dump.sha256) return changed_since_checked(dump_member);
                stage = Stage::done;
                // The schema the SQL made is held against the migrations' before anything else
                // runs in it; the semicolon first ends whatever the dump left open.
                return last + dump.finish() + ";\n" +
                       schema_as_migrated_check(fmt::format("quolix_reference_{}", generate_token().substr(0, 16))) +
                       check_outside + std::string(forget_registrations) + forget_taken_up +
                       std::string(put_back_sending_state);
            }
            std::string lines = dump.feed(*piece);
            statements.feed(lines);
            if (auto refused = statements.refused()) return refused_dump(archive, *refused, language);
            if (!lines.empty()) return lines;
        }
        return std::string();
    };
    auto loaded = run_psql(conninfo, {"--single-transaction", "-f", "-"}, input);
    progress.reset();
    if (!loaded) return loaded.error();
    return Ok{};
}

// Swaps every staged tree in, now that the database holds the archive's SQL. A tree whose swap
// fails keeps what it had, and its staging directory stays for whoever reads the sentence that
// names both; the other trees are still swapped in, being the archive's like the database.
Status swap_trees(const std::string& archive, Staged& staged, Language language) {
    std::string failures;
    for (auto& tree : staged) {
        Status swapped = tree->swap_in();
        if (swapped) continue;
        tree->keep_staging();
        if (!failures.empty()) failures += ' ';
        failures += say(language,
                        "The database was loaded from {archive}, but {directory} could not take the archive's "
                        "files ({why}): the files it had are back in place, and the archive's files for it wait in "
                        "{staging}.",
                        {{"archive", archive},
                         {"directory", tree->directory().string()},
                         {"why", swapped.error().text()},
                         {"staging", tree->staging().string()}});
    }
    if (!failures.empty()) return Error::sentence(failures);
    return Ok{};
}

}  // namespace

Result<CheckedArchive> check_archive(const std::string& archive, const std::string& this_version,
                                     const BackupSources& sources) {
    CheckedArchive checked{.archive = archive,
                           .sources = sources,
                           .language = configured_language()};
    auto digests = check(archive, this_version, sources, checked.language);
    if (!digests) return digests.error();
    checked.digests = std::move(*digests);
    return checked;
}

Status load_checked_archive(const CheckedArchive& checked) {
    const std::string& archive = checked.archive;
    const BackupSources& sources = checked.sources;
    Staged staged;
    const auto paths = tree_directories(sources);
    // What comes back belongs to whom the service's files belong to: the environment file's owner.
    std::optional<uid_t> owner;
    if (auto service = service_files_owner(sources.env_file)) owner = service->uid;
    // Until the database is loaded nothing has changed: a failure is said as such, in a sentence.
    const auto nothing_changed = [&](const Error& error) {
        if (error.kind() == Error::Kind::sentence) return error;
        return Error::sentence(say(checked.language, "{archive} could not be loaded: {why}. Nothing was changed.",
                                   {{"archive", archive}, {"why", without_closing_stop(error.text())}}));
    };
    for (std::size_t i = 0; i < tree_count; ++i) {
        auto tree = StagedTree::begin(*paths[i], owner);
        if (!tree) {
            return Error::sentence(say(checked.language,
                                       "{folder} cannot be restored into: {why}. Nothing was changed.",
                                       {{"folder", *paths[i]}, {"why", without_closing_stop(tree.error().text())}}));
        }
        staged[i] = std::move(*tree);
    }
    Counts counts{};
    if (auto unpacked = unpack_trees(archive, checked.digests, staged, counts); !unpacked) {
        return nothing_changed(unpacked.error());
    }
    if (auto loaded = load_database(archive, checked.digests, sources.db, checked.language); !loaded) {
        return nothing_changed(loaded.error());
    }
    if (Status swapped = swap_trees(archive, staged, checked.language); !swapped) return swapped;

    auto tables = run_psql(sources.db, {"-c", "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"});
    if (!tables) return tables.error();
    const Language language = checked.language;
    print_out(member_line("database", say(language, "{count} tables", {{"count", *tables}})));
    for (std::size_t i = 0; i < tree_count; ++i) {
        print_out(member_line(tree_members[i], say(language, "{count} files into {folder}",
                                                   {{"count", std::to_string(counts[i])}, {"folder", *paths[i]}})));
    }
    print_out(say(language,
                  "next: restart quolix, then `quolix config write {folder}` and restart Asterisk (systemctl restart "
                  "asterisk), because the routing that came back is a dial plan only once it is rendered. The phones' "
                  "registrations did not come back with it: each phone registers again within the expiry of its "
                  "registration, and is not reached until then",
                  {{"folder", read_env_or("QUOLIX_ASTERISK_CONFIG", "/etc/asterisk")}}));
    return Ok{};
}

Status load_archive(const std::string& archive, bool go_ahead, const std::string& this_version,
                    const BackupSources& sources) {
    auto checked = check_archive(archive, this_version, sources);
    if (!checked) return checked.error();
    if (!go_ahead) {
        print_out(translate(checked->language, "run again with --yes to do it"));
        return Error::sentence(std::string(translate(checked->language, "nothing was changed")));
    }
    return load_checked_archive(*checked);
}

}  // namespace quolix
