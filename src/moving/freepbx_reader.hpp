#pragma once
// The FreePBX reader: the tables of a FreePBX database dump, and the text of that installation's
// hand-written extensions_custom.conf, read into the plan of a move. It builds what the sections
// share, runs them in a fixed order and puts the plan in order. Pure, and it never refuses: what
// cannot be carried over becomes a note.

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "moving/sql_dump.hpp"
#include "snapshot/move.hpp"

namespace quolix::moving {

// The numbers the office a move goes into has already; the menus the reader numbers itself pass
// over them.
using TakenNumbers = std::set<std::string, std::less<>>;

// The plan of the dump; `custom_text` is the empty text when no custom file was given. The
// result type leaves room for a refusal, which this reader never gives. Every row a section does
// not take, and every table no section reads, is named in the notes.
Result<Plan> read_freepbx_tables(const SqlDump& tables, std::string_view custom_text,
                                 const TakenNumbers& taken_here = {});

// The plan of a dump and custom file as uploaded. Bytes that are not UTF-8 are read as
// Windows-1252, the Latin-1 older MySQL dumps are written in, and the plan's first note says so;
// no letter is ever replaced. A dump that ends inside a statement was cut short and is refused,
// saying where.
Result<Plan> read_freepbx_dump(std::string_view dump_bytes, std::string_view custom_bytes,
                               const TakenNumbers& taken_here = {});

// The bytes as Windows-1252, written as UTF-8. The five bytes the code page leaves undefined
// stand for the control characters of the same value.
std::string windows_1252_to_utf8(std::string_view bytes);

}  // namespace quolix::moving
