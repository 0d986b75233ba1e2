#include "backup/archive_writer.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "backup/archive_reader.hpp"
#include "backup/member_sums.hpp"
#include "backup/progress.hpp"
#include "backup/psql.hpp"
#include "core/clock.hpp"
#include "core/env.hpp"
#include "core/files.hpp"
#include "core/folder.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "core/new_file.hpp"
#include "snapshot/backup_facts.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t copy_chunk = 64 * 1024;
// An environment file is a few dozen lines.
constexpr std::size_t env_file_limit = 1024 * 1024;

Error system_error(int code) { return Error::io(std::strerror(code)); }

// The tar writer on a gzip writer (level 6) on the working file, and the reader of the file
// system that gives each file of the trees its metadata (mode, owner and group with their names,
// modification time).
class TarWriter {
public:
    TarWriter() : out_(archive_write_new()), disk_(archive_read_disk_new()) {}
    ~TarWriter() {
        archive_write_free(out_);
        archive_read_free(disk_);
    }
    TarWriter(const TarWriter&) = delete;
    TarWriter& operator=(const TarWriter&) = delete;

    Status open(int fd) {
        if (out_ == nullptr || disk_ == nullptr) return Error::io("out of memory");
        archive_read_disk_set_standard_lookup(disk_);
        if (archive_write_set_format_gnutar(out_) != ARCHIVE_OK || archive_write_add_filter_gzip(out_) != ARCHIVE_OK ||
            archive_write_set_filter_option(out_, "gzip", "compression-level", "6") != ARCHIVE_OK ||
            archive_write_open_fd(out_, fd) != ARCHIVE_OK) {
            return failure(out_);
        }
        return Ok{};
    }

    // A regular file member made here: its content, mode and modification time.
    Status add_member(const std::string& name, const std::string& content, int mode, std::int64_t mtime) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), static_cast<mode_t>(mode));
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(content.size()));
        archive_entry_set_mtime(entry.get(), mtime, 0);
        if (archive_write_header(out_, entry.get()) != ARCHIVE_OK) return failure(out_);
        if (!content.empty() && archive_write_data(out_, content.data(), content.size()) < 0) return failure(out_);
        sha_.feed(content.data(), content.size());
        sums_ += sums_line(sha_.finish(), name);
        return Ok{};
    }

    // A tree whose directory is not there: the bare directory member, so that it comes back empty.
    Status add_empty_tree(const std::string& name, std::int64_t mtime) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        archive_entry_set_mtime(entry.get(), mtime, 0);
        if (archive_write_header(out_, entry.get()) != ARCHIVE_OK) return failure(out_);
        return Ok{};
    }

    // The checksums of every regular file member written so far, as the last member.
    Status add_sums(std::int64_t mtime) {
        std::string sums = std::move(sums_);
        return add_member(std::string(sums_member), sums, 0644, mtime);
    }

    // The directory and everything below it, under `name`, walked through folder handles: a link
    // anywhere below it is left out and named through `left_out`, and so are sockets, devices and
    // named pipes (without a word: they hold no data to keep).
    Status add_tree(const fs::path& directory, const std::string& name,
                    const std::function<void(const fs::path&)>& left_out) {
        Result<Folder> folder = Folder::open(directory);
        if (!folder) return folder.error();
        left_out_ = &left_out;
        return add_directory(*folder, name);
    }

    Status finish() {
        if (archive_write_close(out_) != ARCHIVE_OK) return failure(out_);
        return Ok{};
    }

    // The progress the bytes of the trees' files are counted on from now on; none counts nothing.
    void count_on(Progress* progress) { progress_ = progress; }

private:
    static Error failure(struct archive* handle) {
        const char* text = archive_error_string(handle);
        return Error::io(text != nullptr ? text : "the archive cannot be written");
    }

    Status write_header(const fs::path& path, const std::string& name, int fd, const struct stat& info,
                        std::unique_ptr<archive_entry, decltype(&archive_entry_free)>& entry) {
        archive_entry_copy_pathname(entry.get(), name.c_str());
        archive_entry_copy_sourcepath(entry.get(), path.c_str());
        if (archive_read_disk_entry_from_file(disk_, entry.get(), fd, &info) < ARCHIVE_WARN) return failure(disk_);
        if (archive_write_header(out_, entry.get()) != ARCHIVE_OK) return failure(out_);
        return Ok{};
    }

    Status add_directory(const Folder& folder, const std::string& name) {
        const struct stat info = folder.info();
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        if (auto written = write_header(folder.path(), name, folder.fd(), info, entry); !written) return written;
        Result<std::vector<FolderEntry>> children = folder.entries();
        if (!children) return children.error();
        std::sort(children->begin(), children->end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
        for (const FolderEntry& child : *children) {
            const std::string member = name + "/" + child.name;
            if (child.kind == EntryKind::link) {
                (*left_out_)(folder / child.name);
            } else if (child.kind == EntryKind::folder) {
                Result<Folder> inner = folder.enter(child.name);
                // Gone since the folder was listed (a recording swept away) is no error.
                if (!inner && !folder.look(child.name)) continue;
                if (!inner) return inner.error();
                if (auto added = add_directory(*inner, member); !added) return added;
            } else if (child.kind == EntryKind::file) {
                if (auto added = add_file(folder, child.name, member); !added) return added;
            }
        }
        return Ok{};
    }

    Status add_file(const Folder& folder, const std::string& file, const std::string& name) {
        // Never through a link, and without blocking, so that a named pipe put there since the
        // listing cannot stall the backup.
        Result<Descriptor> opened = folder.open_file(file);
        if (!opened) {
            const std::optional<struct stat> now = folder.look(file);
            if (!now) return Ok{};  // gone since the listing
            if (S_ISLNK(now->st_mode)) {
                (*left_out_)(folder / file);
                return Ok{};
            }
            if (!S_ISREG(now->st_mode)) return Ok{};
            return Error::io(fmt::format("{}: {}", (folder / file).string(), opened.error().text()));
        }
        const int fd = opened->get();
        struct stat info {};
        if (::fstat(fd, &info) != 0) return system_error(errno);
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        if (auto written = write_header(folder / file, name, fd, info, entry); !written) return written;
        // The size in the header is what the file had when it was opened: a file that grows
        // meanwhile is cut there, one that shrinks is padded by the writer.
        std::string buffer(copy_chunk, '\0');
        auto left = static_cast<std::uint64_t>(info.st_size);
        while (left > 0) {
            ssize_t n = ::read(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), left));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return system_error(errno);
            if (n == 0) break;
            if (archive_write_data(out_, buffer.data(), static_cast<std::size_t>(n)) < 0) return failure(out_);
            sha_.feed(buffer.data(), static_cast<std::size_t>(n));
            if (progress_ != nullptr) progress_->add(static_cast<std::uint64_t>(n));
            left -= static_cast<std::uint64_t>(n);
        }
        // The writer pads a file that shrank with zero bytes, and the member reads back with them.
        std::fill(buffer.begin(), buffer.end(), '\0');
        while (left > 0) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left));
            sha_.feed(buffer.data(), size);
            left -= size;
        }
        sums_ += sums_line(sha_.finish(), name);
        return Ok{};
    }

    struct archive* out_;
    struct archive* disk_;
    const std::function<void(const fs::path&)>* left_out_ = nullptr;
    Sha256 sha_;
    std::string sums_;
    Progress* progress_ = nullptr;
};

// The bytes of the regular files below the folder, found as add_tree finds them (no link
// followed): the total a tree's progress counts to.
std::uint64_t tree_bytes(const Folder& folder) {
    Result<std::vector<FolderEntry>> children = folder.entries();
    if (!children) return 0;
    std::uint64_t total = 0;
    for (const FolderEntry& child : *children) {
        if (child.kind == EntryKind::folder) {
            if (Result<Folder> inner = folder.enter(child.name)) total += tree_bytes(*inner);
        } else if (child.kind == EntryKind::file) {
            if (auto info = folder.look(child.name)) total += static_cast<std::uint64_t>(info->st_size);
        }
    }
    return total;
}

// The collected standard output of pg_dump for the database.
Result<std::string> dump_database(const std::string& conninfo, Language language) {
    Result<ToolLogin> login = split_login(conninfo);
    if (!login) return Error::sentence(fmt::format("running pg_dump: {}", login.error().text()));
    ChildRun run = tool_run("pg_dump", {"--no-owner", "--no-privileges"}, *login);
    run.errors = ChildErrors::pass;
    Result<ChildOutcome> dumped = run_child(run);
    if (!dumped) return dumped.error();
    if (!dumped->succeeded) return Error::sentence(std::string(translate(language, "pg_dump failed, and said why above")));
    return std::move(dumped->out);
}

// The environment file whole; none when it does not exist. A pipe or anything else that is no
// plain file there is an error, and is never waited on.
Result<std::optional<std::string>> read_env_file(const std::string& path) {
    if (struct stat info {}; ::stat(path.c_str(), &info) != 0 && errno == ENOENT) return std::optional<std::string>();
    Result<std::string> content = read_whole_file(path, env_file_limit);
    if (!content) return content.error();
    return std::optional<std::string>(std::move(*content));
}

Status write_members(TarWriter& tar, const std::string& version, const std::string& dump,
                     const BackupSources& sources, Language language) {
    const std::int64_t now = unix_now();
    std::string manifest = fmt::format("quolix {}\ndate {}\n", version, format_now());
    if (auto added = tar.add_member("manifest.txt", manifest, 0644, now); !added) return added;
    if (auto added = tar.add_member("database.sql", dump, 0600, now); !added) return added;
    print_out(member_line("database", say(language, "{bytes} bytes from pg_dump",
                                          {{"bytes", std::to_string(dump.size())}})));

    const std::string* directories[] = {&sources.recordings, &sources.voicemail, &sources.sounds};
    for (std::size_t i = 0; i < std::size(tree_members); ++i) {
        const std::string& directory = *directories[i];
        // A directory that is not there at all (a new machine's spool before its first message)
        // holds nothing, and goes in as an empty tree. A link to nowhere may be a disk that is not
        // mounted, and is refused with what is there but not a directory.
        if (struct stat info {}; ::lstat(directory.c_str(), &info) != 0 && errno == ENOENT) {
            if (auto added = tar.add_empty_tree(tree_members[i], now); !added) return added;
            print_out(member_line(tree_members[i], say(language, "{folder} is not there yet, so it goes in empty",
                                                       {{"folder", directory}})));
            continue;
        }
        std::error_code ignored;
        if (!fs::is_directory(directory, ignored)) {
            return Error::sentence(fmt::format(
                "{}: {} is not a directory. A backup that leaves one out would empty it on the way back, so none "
                "was written.",
                tree_members[i], directory));
        }
        std::optional<Progress> progress;
        if (progress_wanted()) {
            Result<Folder> folder = Folder::open(directory);
            progress.emplace(tree_members[i], folder ? tree_bytes(*folder) : 0);
            tar.count_on(&*progress);
        }
        // A link in a tree may name anything on the machine, root's own files included: it is
        // left out, and said.
        const std::function<void(const fs::path&)> left_out = [&](const fs::path& link) {
            print_out(member_line(tree_members[i], say(language, "{path} is a link, so it was left out",
                                                       {{"path", link.string()}})));
        };
        Status added = tar.add_tree(directory, tree_members[i], left_out);
        tar.count_on(nullptr);
        progress.reset();
        if (!added) return added;
        print_out(member_line(tree_members[i], directory));
    }

    Result<std::optional<std::string>> env = read_env_file(sources.env_file);
    if (!env) {
        return Error::sentence(fmt::format(
            "quolix.env: {} cannot be read ({}). It holds the only copy of the database password and the trunk "
            "credentials, so no backup was written. It belongs to the user the service runs as, mode 600.",
            sources.env_file, env.error().text()));
    }
    if (*env) {
        if (auto added = tar.add_member("quolix.env", **env, 0600, now); !added) return added;
        print_out(member_line("quolix.env", sources.env_file));
    } else {
        print_out(member_line("quolix.env", say(language, "{file} is not there, so there is none in this archive",
                                                {{"file", sources.env_file}})));
    }
    return tar.add_sums(now);
}

// The sentence for a working file that is there already, saying what it is and what to do; none
// when nothing is there.
std::optional<std::string> working_file_there(const fs::path& target, Language language) {
    const fs::path part = target.parent_path() / (target.filename().string() + ".part");
    struct stat info {};
    if (::lstat(part.c_str(), &info) != 0) return std::nullopt;
    std::string_view what = "something that is no file";
    if (S_ISREG(info.st_mode)) what = "a file";
    if (S_ISLNK(info.st_mode)) what = "a link";
    if (S_ISDIR(info.st_mode)) what = "a folder";
    return say(language,
               "{part} is there already ({what}), so no backup was written: a backup writes its archive into a file "
               "of that name that it makes itself, and never into one somebody else made. Another backup may be "
               "writing it now, or one was cut short: when no backup runs, remove {part} and back up again (a "
               "backup takes one older than a day away itself).",
               {{"part", part.string()}, {"what", translate(language, what)}});
}

}  // namespace

std::string member_line(std::string_view member, std::string_view text) {
    return fmt::format("{:<11} {}", member, text);
}

Status write_archive(const std::string& archive, const std::string& version, const BackupSources& sources) {
    const Language language = configured_language();
    Result<std::string> dump = dump_database(sources.db, language);
    if (!dump) return dump.error();

    // "{archive}.part", made afresh: one that is there already, whoever made it, is never
    // written into.
    const fs::path target(archive);
    Result<NewFile> working = NewFile::create(target, target.filename().string() + ".part");
    if (!working) {
        if (auto refusal = working_file_there(target, language)) return Error::sentence(*refusal);
        return working.error();
    }
    {
        TarWriter tar;
        if (auto opened = tar.open(working->fd()); !opened) return opened;
        if (auto written = write_members(tar, version, *dump, sources, language); !written) return written;
        if (auto finished = tar.finish(); !finished) return finished;
    }
    if (auto closed = working->close(); !closed) return closed;
    if (auto read = verify_archive(working->working().string()); !read) {
        return Error::sentence(fmt::format(
            "the archive could not be read back to its end ({}), so it was not kept. Something was being written "
            "into while it was made.",
            read.error().text()));
    }
    if (auto renamed = working->finish(); !renamed) return renamed;
    print_out(say(language, "wrote {archive}", {{"archive", archive}}));
    return Ok{};
}

}  // namespace quolix
