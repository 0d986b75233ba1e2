#pragma once
// A 3CX backup: a zip whose configuration is one XML member named a number and "Db.xml" at its
// root, with the recordings beside it. It is read in memory within fixed limits, whatever the
// archive declares, and never extracted. Blocking file reads: call these through the blocking
// pool. Every failure is an English sentence.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "moving/archive_members.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// The configuration at most 200 MiB once unpacked, one recording at most 20 MiB.
inline constexpr std::size_t configuration_limit = std::size_t{200} << 20;
inline constexpr std::size_t recording_limit = std::size_t{20} << 20;

struct Backup3cx {
    std::string configuration;          // the configuration member's text, UTF-8
    std::vector<std::string> member_names;  // in the archive's order, none under "Certificates/"
    // The unpacked size each member declares, by name (the first of a name); none where it
    // declares none.
    std::map<std::string, std::uint64_t, std::less<>> declared_sizes;
};

// The sentences name the backup by its file name alone: where the service keeps it is its own.

// The archive at the path, read as a zip: "could not read {}: {}" when the file cannot be opened,
// "{} is not a zip: {}" when it is no zip.
Result<std::unique_ptr<ArchiveMembers>> open_zip(const std::string& path);

// The content of the member the archive stands at, `name` being its name: refused with "{} is
// more than {} MB once unpacked, which is not a 3CX backup this can read" when it declares more
// than `limit` bytes or unpacks to more; "could not read {}: {}" when unpacking fails.
Result<std::string> read_limited_member(ArchiveMembers& archive, const MemberHeader& member, std::size_t limit);

// The configuration (the first member named one or more ASCII digits and "Db.xml") and the
// member names of the backup at the path.
Result<Backup3cx> open_3cx_backup(const std::string& path);

// The bytes of the member named exactly `member` in the backup at the path; a name under
// "Certificates/" is refused without opening anything.
Result<std::string> read_backup_recording(const std::string& path, const std::string& member);

// Leaves behind, with a note, every recording of the plan that the backup declares larger than a
// recording may be: it would be refused when the move is carried over, after minutes of reading.
void leave_oversized_recordings(Plan& plan, const Backup3cx& backup);

}  // namespace quolix::moving
