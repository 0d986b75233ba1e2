#include "moving/3cx_backup.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix::moving {
namespace {

constexpr std::string_view certificates_folder = "Certificates/";
constexpr std::string_view configuration_suffix = "Db.xml";

bool is_certificate(std::string_view name) { return starts_with(name, certificates_folder); }

// One or more ASCII digits, then exactly "Db.xml": a name in a folder never is one.
bool is_configuration_name(std::string_view name) {
    if (!ends_with(name, configuration_suffix)) return false;
    return is_ascii_digits(name.substr(0, name.size() - configuration_suffix.size()));
}

// The file name of the path, which the sentences show.
std::string_view shown(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string too_big(std::string_view name, std::size_t limit) {
    return fmt::format("{} is more than {} MB once unpacked, which is not a 3CX backup this can read", name,
                       limit >> 20);
}

}  // namespace

Result<std::unique_ptr<ArchiveMembers>> open_zip(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return Error::sentence(fmt::format("could not read {}: {}", shown(path), std::strerror(errno)));
    }
    auto archive = ArchiveMembers::from_file(descriptor, ArchiveFormat::zip);
    if (!archive) return Error::sentence(fmt::format("{} is not a zip: {}", shown(path), archive.error().text()));
    return archive;
}

Result<std::string> read_limited_member(ArchiveMembers& archive, const MemberHeader& member, std::size_t limit) {
    if (member.declared_size && *member.declared_size > limit) return Error::sentence(too_big(member.name, limit));
    // A member is read no further than one byte past what it declares, which tells a member that
    // holds more than it says: a zip of a few hundred kilobytes cannot have the service unpack
    // hundreds of megabytes on the word of a size it gave.
    const std::size_t most = member.declared_size ? static_cast<std::size_t>(*member.declared_size) : limit;
    auto content = archive.read(most + 1, member.declared_size ? most + 1 : 0);
    if (!content) return Error::sentence(fmt::format("could not read {}: {}", member.name, content.error().text()));
    if (content->size() > most) {
        if (!member.declared_size) return Error::sentence(too_big(member.name, limit));
        return Error::sentence(fmt::format(
            "{} unpacks to more than the {} bytes the zip declares for it, so the zip is damaged or made to mislead, "
            "and it is not a 3CX backup this can read",
            member.name, most));
    }
    return content;
}

Result<Backup3cx> open_3cx_backup(const std::string& path) {
    auto archive = open_zip(path);
    if (!archive) return archive.error();
    Backup3cx backup;
    std::optional<std::string> configuration_name;
    for (;;) {
        auto member = (*archive)->next();
        if (!member) return Error::sentence(fmt::format("could not read {}: {}", shown(path), member.error().text()));
        if (!*member) break;
        if (is_certificate((*member)->name)) continue;
        // The first configuration is read where the walk stands; later ones are only names.
        if (!configuration_name && is_configuration_name((*member)->name)) {
            auto content = read_limited_member(**archive, **member, configuration_limit);
            if (!content) return content.error();
            if (!is_valid_utf8(*content)) {
                return Error::sentence(fmt::format("{} is not text, so it is not the configuration", (*member)->name));
            }
            configuration_name = (*member)->name;
            backup.configuration = std::move(*content);
        }
        if ((*member)->declared_size) backup.declared_sizes.try_emplace((*member)->name, *(*member)->declared_size);
        backup.member_names.push_back(std::move((*member)->name));
    }
    if (!configuration_name) {
        return Error::sentence(fmt::format(
            "{} has no <digits>Db.xml at its root, so it is not a 3CX backup with the configuration in it", shown(path)));
    }
    return backup;
}

Result<std::string> read_backup_recording(const std::string& path, const std::string& member) {
    if (is_certificate(member)) return Error::sentence("that is a certificate, not a recording");
    auto archive = open_zip(path);
    if (!archive) return archive.error();
    for (;;) {
        auto header = (*archive)->next();
        if (!header) {
            return Error::sentence(fmt::format("{} is not in {}: {}", member, shown(path), header.error().text()));
        }
        if (!*header) {
            return Error::sentence(fmt::format("{} is not in {}: {}", member, shown(path), "no member has that name"));
        }
        if ((*header)->name == member) return read_limited_member(**archive, **header, recording_limit);
    }
}

void leave_oversized_recordings(Plan& plan, const Backup3cx& backup) {
    std::vector<PlanSound> kept;
    for (PlanSound& sound : plan.sounds) {
        const auto size = backup.declared_sizes.find(sound.path);
        if (size == backup.declared_sizes.end() || size->second <= recording_limit) {
            kept.push_back(std::move(sound));
            continue;
        }
        plan.skipped.push_back(fmt::format(
            "recording {} is {} MB in the backup once unpacked, more than the {} MB a recording may be, so it does not "
            "come over: what plays it plays nothing until a shorter one is added under Coming in",
            sound.name, (size->second + (std::uint64_t{1} << 20) - 1) >> 20, recording_limit >> 20));
    }
    plan.sounds = std::move(kept);
    plan.sound_index = {};
}

}  // namespace quolix::moving
