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
#include "backup/member_paths.hpp"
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
#include "core/text.hpp"
#include "core/tree_walk.hpp"
#include "snapshot/backup_facts.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t copy_chunk = 64 * 1024;
// The holes a backup reads as zeros, at most, of one file: plenty for a file system that keeps runs
// of zeros as holes, and a bound for a file grown by truncate. Each file has its own allowance, so
// that one such file does not leave an ordinary file with a gap out.
constexpr std::uint64_t most_hole_bytes_per_file = std::uint64_t{256} * 1024 * 1024;
// ... and of all files together, so that many such files cannot keep a backup reading zeros for hours.
constexpr std::uint64_t most_hole_bytes = std::uint64_t{8} * 1024 * 1024 * 1024;
// An environment file is a few dozen lines.
constexpr std::size_t env_file_limit = 1024 * 1024;

Error system_error(int code) { return Error::io(std::strerror(code)); }

// A path as a line shows it: a name in a tree may hold a line feed, which must not begin a line
// of its own.
std::string shown_path(const fs::path& path) { return escape_control_characters(path.string()); }

// What the walk of a tree leaves out, each said as it is met.
struct LeftOut {
    std::function<void(const fs::path&)> link;
    std::function<void(const fs::path&)> too_deep;
    std::function<void(const fs::path&, std::uint64_t size, std::uint64_t data)> holes;
};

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

    // A regular file member made here whose content is the file open at `fd`, read from its start
    // to `size` bytes; a file that ends before is an error.
    Status add_member_from(const std::string& name, int fd, std::uint64_t size, int mode, std::int64_t mtime) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), static_cast<mode_t>(mode));
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(size));
        archive_entry_set_mtime(entry.get(), mtime, 0);
        if (archive_write_header(out_, entry.get()) != ARCHIVE_OK) return failure(out_);
        std::string buffer(copy_chunk, '\0');
        for (std::uint64_t offset = 0; offset < size;) {
            const ssize_t n = ::pread(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), size - offset),
                                      static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return system_error(errno);
            if (n == 0) return Error::io(fmt::format("{} ended before its {} bytes", name, size));
            if (archive_write_data(out_, buffer.data(), static_cast<std::size_t>(n)) < 0) return failure(out_);
            sha_.feed(buffer.data(), static_cast<std::size_t>(n));
            offset += static_cast<std::uint64_t>(n);
        }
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
    // anywhere below it, a folder deeper than any of a spool and a file with more holes than the
    // backup takes are left out and said through `left_out`; sockets, devices and named pipes are
    // left out without a word (they hold no data to keep).
    Status add_tree(const fs::path& directory, const std::string& name, const LeftOut& left_out) {
        Result<Folder> folder = Folder::open(directory);
        if (!folder) return folder.error();
        if (auto written = add_folder(*folder, name); !written) return written;
        const auto member = [&name](std::string_view path) { return fmt::format("{}/{}", name, path); };
        return walk_tree(*folder, TreeWalk{
            .most_depth = most_tree_depth,
            .entered = [&](const Folder& inner, std::string_view path) { return add_folder(inner, member(path)); },
            .met = [&](const TreeEntry& entry) -> Status {
                switch (entry.kind) {
                case EntryKind::link: left_out.link(entry.folder / entry.name); return Ok{};
                case EntryKind::folder: left_out.too_deep(entry.folder / entry.name); return Ok{};
                case EntryKind::file:
                    return add_file(entry.folder, std::string(entry.name), member(entry.path), left_out);
                case EntryKind::other: return Ok{};
                }
                return Ok{};
            }});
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

    Status add_folder(const Folder& folder, const std::string& name) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
        return write_header(folder.path(), name, folder.fd(), folder.info(), entry);
    }

    Status add_file(const Folder& folder, const std::string& file, const std::string& name, const LeftOut& left_out) {
        // Never through a link, and without blocking, so that a named pipe put there since the
        // listing cannot stall the backup.
        Result<Descriptor> opened = folder.open_file(file);
        if (!opened) {
            const std::optional<struct stat> now = folder.look(file);
            if (!now) return Ok{};  // gone since the listing
            if (S_ISLNK(now->st_mode)) {
                left_out.link(folder / file);
                return Ok{};
            }
            if (!S_ISREG(now->st_mode)) return Ok{};
            return Error::io(fmt::format("{}: {}", (folder / file).string(), opened.error().text()));
        }
        const int fd = opened->get();
        struct stat info {};
        if (::fstat(fd, &info) != 0) return system_error(errno);
        // The holes of a file are read as zeros and stored as them: a file grown by truncate to
        // terabytes takes no room on the disk and would keep the backup reading for hours. What
        // the backup takes of them is bounded; a file beyond what is left is left out.
        const auto size = static_cast<std::uint64_t>(info.st_size);
        const std::uint64_t holes = size - std::min(size, data_bytes(fd));
        if (holes > most_hole_bytes_per_file || holes > holes_left_) {
            left_out.holes(folder / file, size, size - holes);
            return Ok{};
        }
        holes_left_ -= holes;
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
    std::uint64_t holes_left_ = most_hole_bytes;
    Sha256 sha_;
    std::string sums_;
    Progress* progress_ = nullptr;
};

// The bytes of the regular files below the folder, found as add_tree finds them (no link
// followed, no folder deeper than a tree's): the total a tree's progress counts to.
std::uint64_t tree_bytes(const Folder& folder) {
    std::uint64_t total = 0;
    (void)walk_tree(folder, TreeWalk{.most_depth = most_tree_depth, .met = [&total](const TreeEntry& entry) -> Status {
                        if (entry.kind != EntryKind::file) return Ok{};
                        if (auto info = entry.folder.look(entry.name)) total += static_cast<std::uint64_t>(info->st_size);
                        return Ok{};
                    }});
    return total;
}

// The database as pg_dump gives it, in a file of the archive's folder that has no name.
struct DumpFile {
    Descriptor fd;
    std::uint64_t size = 0;
};

// pg_dump's standard output, written into an unnamed file of `folder` as it comes: a backup holds
// none of the dump in memory, however long the call history grows, and the file is gone with its
// descriptor, whatever becomes of the backup.
Result<DumpFile> dump_database(const std::string& conninfo, const Folder& folder, Language language) {
    Result<ToolLogin> login = split_login(conninfo);
    if (!login) return Error::sentence(fmt::format("running pg_dump: {}", login.error().text()));
    Result<Descriptor> file = folder.create_unnamed_file();
    if (!file) return file.error();
    DumpFile dump{.fd = std::move(*file)};
    ChildRun run = tool_run("pg_dump", {"--no-owner", "--no-privileges"}, *login);
    run.errors = ChildErrors::pass;
    run.output = [&dump, &folder](std::string_view piece) -> Status {
        if (!write_all(dump.fd.get(), piece)) {
            return Error::io(fmt::format("writing the dump into {}: {}", folder.path().string(), std::strerror(errno)));
        }
        dump.size += piece.size();
        return Ok{};
    };
    Result<ChildOutcome> dumped = run_child(run);
    if (!dumped) return dumped.error();
    if (!dumped->succeeded) return Error::sentence(std::string(translate(language, "pg_dump failed, and said why above")));
    return dump;
}

// The environment file whole; none when it does not exist. A pipe or anything else that is no
// plain file there is an error, and is never waited on.
Result<std::optional<std::string>> read_env_file(const std::string& path) {
    if (struct stat info {}; ::stat(path.c_str(), &info) != 0 && errno == ENOENT) return std::optional<std::string>();
    Result<std::string> content = read_whole_file(path, env_file_limit);
    if (!content) return content.error();
    return std::optional<std::string>(std::move(*content));
}

Status write_members(TarWriter& tar, const std::string& version, const DumpFile& dump,
                     const BackupSources& sources, Language language, std::vector<std::string>& left_out_lines) {
    const std::int64_t now = unix_now();
    std::string manifest = fmt::format("quolix {}\ndate {}\n", version, format_now());
    if (auto added = tar.add_member("manifest.txt", manifest, 0644, now); !added) return added;
    if (auto added = tar.add_member_from("database.sql", dump.fd.get(), dump.size, 0600, now); !added) return added;
    print_out(member_line("database", say(language, "{bytes} bytes from pg_dump",
                                          {{"bytes", std::to_string(dump.size)}})));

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
        // What is left out is said, each on its line, its path as it stands with its control
        // characters written out: a name may hold a line feed.
        const auto say_left_out = [&](std::string_view sentence, std::initializer_list<Placeholder> values) {
            std::string line = say(language, sentence, values);
            print_out(member_line(tree_members[i], line));
            left_out_lines.push_back(std::move(line));
        };
        const LeftOut left_out{
            // A link in a tree may name anything on the machine, root's own files included.
            .link = [&](const fs::path& link) {
                say_left_out("{path} is a link, so it was left out", {{"path", shown_path(link)}});
            },
            .too_deep = [&](const fs::path& folder) {
                say_left_out("{path} lies deeper than {depth} folders, deeper than any folder of a spool, so it was "
                             "left out with everything in it",
                             {{"path", shown_path(folder)}, {"depth", std::to_string(most_tree_depth)}});
            },
            .holes = [&](const fs::path& file, std::uint64_t size, std::uint64_t data) {
                say_left_out("{path} says it holds {size} bytes but only {data} of them are on the disk: the rest are "
                             "holes, more than a backup reads as zeros, so it was left out",
                             {{"path", shown_path(file)},
                              {"size", std::to_string(size)},
                              {"data", std::to_string(data)}});
            }};
        Status added = tar.add_tree(directory, tree_members[i], left_out);
        tar.count_on(nullptr);
        progress.reset();
        if (!added) return added;
        print_out(member_line(tree_members[i], shown_path(directory)));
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

Status write_archive(const std::string& archive, const std::string& version, const BackupSources& sources,
                     std::vector<std::string>* left_out) {
    const Language language = configured_language();
    // "{archive}.part", made afresh: one that is there already, whoever made it, is never
    // written into.
    const fs::path target(archive);
    Result<NewFile> working = NewFile::create(target, target.filename().string() + ".part");
    if (!working) {
        if (auto refusal = working_file_there(target, language)) return Error::sentence(*refusal);
        return working.error();
    }
    // The dump waits beside the working file, on the disk that holds the archive.
    Result<Folder> folder = Folder::open(target.parent_path().empty() ? fs::path(".") : target.parent_path());
    if (!folder) return folder.error();
    Result<DumpFile> dump = dump_database(sources.db, *folder, language);
    if (!dump) return dump.error();
    {
        TarWriter tar;
        if (auto opened = tar.open(working->fd()); !opened) return opened;
        std::vector<std::string> left_out_lines;
        if (auto written = write_members(tar, version, *dump, sources, language, left_out_lines); !written) {
            return written;
        }
        if (left_out != nullptr) *left_out = std::move(left_out_lines);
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
