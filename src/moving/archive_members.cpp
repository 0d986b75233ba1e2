#include "moving/archive_members.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>

#include "core/text.hpp"

namespace quolix::moving {
namespace {

constexpr std::size_t read_block = 64 * 1024;
constexpr std::size_t piece_size = 64 * 1024;

// A zip member whose name is marked as UTF-8 has a name only when the reader can convert it into
// the character set of the calling thread's locale; this process never leaves the "C" locale, in
// which "Menü.wav" has no name at all. Every call into the reader therefore runs with a UTF-8
// character set for the calling thread alone, and names come out as the UTF-8 they are.
class Utf8Names {
public:
    Utf8Names() : previous_(utf8() != locale_t{} ? ::uselocale(utf8()) : locale_t{}) {}
    ~Utf8Names() {
        if (previous_ != locale_t{}) ::uselocale(previous_);
    }
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    // Made once and kept for the life of the process; none when the C library lacks it.
    static locale_t utf8() {
        static const locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        return made;
    }
    locale_t previous_;
};

MemberHeader header_of(archive_entry* entry) {
    const char* name = archive_entry_pathname_utf8(entry);
    if (name == nullptr) name = archive_entry_pathname(entry);
    MemberHeader header{.name = to_text_lossy(name != nullptr ? name : "")};
    if (archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) >= 0) {
        header.declared_size = static_cast<std::uint64_t>(archive_entry_size(entry));
    }
    return header;
}

}  // namespace

Result<std::unique_ptr<ArchiveMembers>> ArchiveMembers::from_file(int descriptor, ArchiveFormat format) {
    const Utf8Names names;
    struct archive* handle = archive_read_new();
    if (handle == nullptr) {
        ::close(descriptor);
        return Error::io("out of memory");
    }
    std::unique_ptr<ArchiveMembers> members(new ArchiveMembers(handle, descriptor));
    if (format == ArchiveFormat::zip) {
        // Through the central directory: its order and sizes, and no member found by scanning.
        archive_read_support_format_zip_seekable(handle);
    } else {
        archive_read_support_filter_gzip(handle);
        archive_read_support_format_tar(handle);
    }
    if (archive_read_open_fd(handle, descriptor, read_block) != ARCHIVE_OK) {
        return members->failure("the archive cannot be read");
    }
    // A zip shows whether it is one only when its directory is read: at the first header.
    auto first = members->next();
    if (!first) return first.error();
    members->first_ = std::move(*first);
    members->first_pending_ = true;
    return members;
}

ArchiveMembers::~ArchiveMembers() {
    const Utf8Names names;
    archive_read_free(archive_);
    ::close(descriptor_);
}

Error ArchiveMembers::failure(const char* otherwise) const {
    const char* text = archive_error_string(archive_);
    // The reader's descriptions may end in a line break; they are quoted inside a sentence.
    return Error::io(std::string(trim(text != nullptr ? text : otherwise)));
}

Result<std::optional<MemberHeader>> ArchiveMembers::next() {
    if (first_pending_) {
        first_pending_ = false;
        return std::move(first_);
    }
    const Utf8Names names;
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(archive_, &entry);
    if (status == ARCHIVE_EOF) return std::optional<MemberHeader>{};
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return failure("the archive's member list is damaged");
    return std::optional<MemberHeader>(header_of(entry));
}

Result<std::string> ArchiveMembers::read(std::size_t most, std::size_t expected) {
    const Utf8Names names;
    std::string content;
    content.reserve(std::min(expected, most));
    std::string piece(piece_size, '\0');
    while (content.size() < most) {
        const std::size_t wanted = std::min(piece.size(), most - content.size());
        const la_ssize_t got = archive_read_data(archive_, piece.data(), wanted);
        if (got < 0) return failure("the member cannot be unpacked");
        if (got == 0) break;
        content.append(piece.data(), static_cast<std::size_t>(got));
    }
    return content;
}

}  // namespace quolix::moving
