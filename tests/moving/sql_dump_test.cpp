/*
 * Feeds short MySQL dump texts to read_sql_dump and compares what comes out with tables written by
 * hand. tables_of copies a SqlDump into a map of plain Table values, so one comparison covers
 * names, columns, rows and NULLs, and PrintTo makes a mismatch readable. The later tests look at
 * the result through table_rows and rows_of, which pair values with column names, and at the
 * limits on tables and bytes.
 */
#include "moving/sql_dump.hpp"

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "core/text.hpp"
#include "moving/dump_rows.hpp"

namespace quolix::moving {
namespace {

using Value = std::optional<std::string>;
using Row = std::vector<Value>;
// The absent value, standing for SQL NULL in the expected rows; an empty text or the quoted text
// 'NULL' compares unequal to it.
const Value null;

// A table as plain values, to compare whole.
struct Table {
    std::vector<std::string> columns;
    std::vector<Row> rows;
    bool operator==(const Table&) const = default;
};

// GoogleTest finds this through the namespace of Table when a comparison fails, so the two have to
// stay in the same namespace.
void PrintTo(const Table& table, std::ostream* out) {
    *out << "columns [";
    for (const auto& column : table.columns) *out << column << ";";
    *out << "] rows [";
    for (const auto& row : table.rows) {
        *out << "(";
        for (const auto& value : row) *out << (value ? "'" + *value + "'" : "NULL") << ",";
        *out << ")";
    }
    *out << "]";
}

using Tables = std::map<std::string, Table>;

Tables tables_of(const SqlDump& dump) {
    Tables tables;
    for (const auto& [name, table] : dump.tables) {
        // Indexing adds the entry before any column or row is copied, so a table without rows
        // still counts in the comparison.
        Table& plain = tables[name];
        for (std::size_t i = 0; i < table.columns().size(); ++i) plain.columns.emplace_back(table.columns()[i]);
        for (std::size_t r = 0; r < table.row_count(); ++r) {
            Row& row = plain.rows.emplace_back();
            for (std::size_t v = 0; v < table.value_count(r); ++v) {
                auto value = table.value(r, v);
                row.push_back(value ? Value(std::string(*value)) : null);
            }
        }
    }
    return tables;
}

std::string with_crlf(const std::string& text) { return replace_all(text, "\n", "\r\n"); }

// The text as UTF-16 with its byte-order mark, as some editors save a dump.
std::string as_utf16(std::string_view ascii) {
    // The mark FF FE announces low byte first, so each ASCII character is followed by its zero
    // high byte: 'I' becomes 49 00.
    std::string out = "\xff\xfe";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Ends between statements, so a case can append its own inserts. Of these lines only the two
// column definitions show up in the expected tables; the primary key and the other statements
// leave nothing behind.
const std::string users_create =
    "-- MySQL dump 10.13\n"
    "/*!40101 SET NAMES utf8 */;\n"
    "DROP TABLE IF EXISTS `users`;\n"
    "CREATE TABLE `users` (\n"
    "  `extension` varchar(20) NOT NULL DEFAULT '',\n"
    "  `name` varchar(50) DEFAULT NULL,\n"
    "  PRIMARY KEY (`extension`)\n"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8;\n"
    "\n"
    "LOCK TABLES `users` WRITE;\n";

// The expected tables fix rules that are easy to break. Lines of one insert are joined with a
// space, so a value cut as open, newline, end reads as "open end". An empty place is an empty
// text: () is a row of one empty value and (1,) a row of two. Only NULL in capitals and without
// quotes is absent. A later insert that names its columns in another order changes neither the
// column list nor the order of its values, so 'Office' ends up under extension.
TEST(ReadSqlDump, ReadsTablesAndRowsAsTheDumpToolWritesThem) {
    struct Case {
        const char* name;
        std::string dump;
        Tables want;
    } cases[] = {
        {"a table with its columns and two rows",
         users_create + "INSERT INTO `users` VALUES (1,'a'),(2,'b');\nUNLOCK TABLES;\n",
         {{"users", {{"extension", "name"}, {{"1", "a"}, {"2", "b"}}}}}},
        {"line ends with carriage returns",
         with_crlf(users_create + "INSERT INTO `users` VALUES (1,'a'),\n(2,'b');\n"),
         {{"users", {{"extension", "name"}, {{"1", "a"}, {"2", "b"}}}}}},
        {"an insert over three lines ending in );",
         "INSERT INTO t (a, b) VALUES\n(1,'x'),\n(2,'y');\nINSERT INTO u VALUES (3);",
         {{"t", {{"a", "b"}, {{"1", "x"}, {"2", "y"}}}}, {"u", {{}, {{"3"}}}}}},
        {"an insert whose last line ends in ) ; and blanks",
         "INSERT INTO t (a) VALUES\n('x')\n\n   \n) ;   \nINSERT INTO u VALUES (3);\n",
         {{"t", {{"a"}, {{"x"}}}}, {"u", {{}, {{"3"}}}}}},
        {"a quote at a line's end in a value ends the insert there",
         "INSERT INTO t VALUES ('a;\nb');\n", {{"t", {{}, {{"a;"}}}}}},
        {"quotes and backslashes",
         R"(INSERT INTO t VALUES ('it''s','it\'s','a\nb','C:\\x','\q','\r\t\0','\"',''''),(''))",
         {{"t", {{}, {{"it's", "it's", "a\nb", "C:\\x", "q", std::string("\r\t\0", 3), "\"", "'"}, {""}}}}}},
        {"NULL, 'NULL' and null",
         "INSERT INTO t VALUES (NULL,'NULL',null, NULL ,NULLx);",
         {{"t", {{}, {{null, "NULL", "null", null, "NULLx"}}}}}},
        {"values that are not quoted stay text as written",
         "INSERT INTO t VALUES ( 42 , -1,0.5,,  ),(),(1,);",
         {{"t", {{}, {{"42", "-1", "0.5", "", ""}, {""}, {"1", ""}}}}}},
        {"what follows a closing quote other than a comma ends the row",
         "INSERT INTO t VALUES ('a' x 'b', 'c'),('d' ,  'e'  );",
         {{"t", {{}, {{"a"}, {"d", "e"}}}}}},
        {"an unterminated quote keeps what it read",
         "INSERT INTO t VALUES (1,'open\nend", {{"t", {{}, {{"1", "open end"}}}}}},
        {"a backslash at the very end ends the value", "INSERT INTO t VALUES ('ab\\",
         {{"t", {{}, {{"ab"}}}}}},
        {"a row cut off after a value", "INSERT INTO t VALUES (1,2", {{"t", {{}, {{"1", "2"}}}}}},
        {"VALUES in lower case is not read", "INSERT INTO `t` values (1);\n", {}},
        {"VALUES after a tab is not read", "INSERT INTO t\tVALUES (1);\n", {}},
        {"VALUES right after a column list",
         "INSERT INTO `t`(a) VALUES (1);\n", {{"t", {{"a"}, {{"1"}}}}}},
        {"columns of an insert, kept by a later insert, replaced by a later CREATE TABLE",
         "INSERT INTO users (extension, name) VALUES ('100','Reception');\n"
         "INSERT INTO users (name, extension) VALUES ('Office','101');\n" +
             users_create + "INSERT INTO users VALUES ('102','Lab');\n",
         {{"users", {{"extension", "name"}, {{"100", "Reception"}, {"Office", "101"}, {"102", "Lab"}}}}}},
        {"a column list with backquotes, brackets and empty pieces",
         "INSERT INTO t ((`a`, ,`b` )) VALUES (1,2,3);",
         {{"t", {{"a", "b"}, {{"1", "2", "3"}}}}}},
        {"CREATE TABLE IF NOT EXISTS keeps the words in the name",
         "CREATE TABLE IF NOT EXISTS t (\n  `a` int\n);\n", {{"IF NOT EXISTS t", {{"a"}, {}}}}},
        {"a CREATE TABLE that never closes has no effect; inserts are still read",
         "CREATE TABLE `t` (\n  `a` int,\nINSERT INTO t VALUES (1);\n", {{"t", {{}, {{"1"}}}}}},
        {"a CREATE TABLE with its bracket attached and an empty column name",
         "CREATE TABLE `t`(\n  `` int,\n  `b\n  `c` int\n)\n", {{"t", {{"", "c"}, {}}}}},
        {"table names are exact",
         "INSERT INTO T VALUES (1);\nINSERT INTO t VALUES (2);\n", {{"T", {{}, {{"1"}}}}, {"t", {{}, {{"2"}}}}}},
        {"other statements are passed over",
         "SET x = 1;\nselect 1;\nINSERT  INTO t VALUES (1);\ninsert into t VALUES (1);\n", {}},
        {"UTF-16 holds nothing",
         as_utf16("INSERT INTO t VALUES (1);\n"),
         {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(tables_of(read_sql_dump(c.dump)), c.want) << c.name;
}

TEST(TableRows, PairsValuesWithColumns) {
    // The column id stands at places 0 and 2, and the rows have three, two, one and four values.
    // In the first row place 2 holds 2, which wins over 1; the second row ends before place 2, so
    // id falls back to 3 from place 0. The fourth value of the last row has no column, so no name
    // finds it.
    const SqlDump dump = read_sql_dump(
        "INSERT INTO t (id, name, id) VALUES (1,'a',2),(3,NULL),(4),(5,'b',6,'beyond');\n"
        "CREATE TABLE `empty` (\n  `x` int\n);\n");
    const RowMaps rows = table_rows(dump, "t");
    // The cases below index rows up to 3, so a wrong count has to stop the test here.
    ASSERT_EQ(rows.size(), 4u);
    struct Case {
        std::size_t row;
        std::string_view column;
        std::optional<std::string_view> want;
    } cases[] = {
        {0, "id", "2"},         // the later of two equal names wins
        {0, "name", "a"},
        {1, "id", "3"},         // the later id has no value in this row
        {1, "name", ""},        // NULL reads as the empty text, and the column is there
        {2, "name", std::nullopt},
        {3, "id", "6"},
        {3, "beyond", std::nullopt},
        {0, "ID", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rows[c.row].find(c.column), c.want) << c.row << " " << c.column;
    // text gives the empty text both for the NULL in row 1 and for the value row 2 lacks; contains
    // tells the two apart.
    EXPECT_EQ(rows[2].text("name"), "");
    EXPECT_TRUE(rows[1].contains("name"));
    EXPECT_FALSE(rows[2].contains("name"));

    std::vector<std::string> names;
    for (const RowMap row : rows) names.emplace_back(row.text("name"));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "", "", "b"}));

    EXPECT_TRUE(table_rows(dump, "missing").empty());
    EXPECT_TRUE(table_rows(dump, "empty").empty());
    // table_rows is empty both for a missing table and for one without rows, so find has to show
    // that the created table is there.
    ASSERT_NE(dump.find("empty"), nullptr);
    EXPECT_EQ(rows_of(*dump.find("t")).size(), 4u);
}

TEST(ReadSqlDump, KeepsWithinItsLimits) {
    // Each insert is 26 bytes with its newline. A limit of 50 therefore leaves 24 bytes of the
    // second one, up to the bracket after the 2, and its row is whole although the semicolon is
    // gone.
    const std::string dump = "INSERT INTO a VALUES (1);\nINSERT INTO b VALUES (2);\nINSERT INTO c VALUES (3);\n"
                             "INSERT INTO a VALUES (4);\n";
    // Table c would be the third and is dropped, while the last insert still reaches a, which was
    // there before the limit was met.
    EXPECT_EQ(tables_of(read_sql_dump(dump, {.max_tables = 2})),
              (Tables{{"a", {{}, {{"1"}, {"4"}}}}, {"b", {{}, {{"2"}}}}}));
    // Past the byte limit the dump reads as if it ended there.
    EXPECT_EQ(tables_of(read_sql_dump(dump, {.max_bytes = 50})),
              (Tables{{"a", {{}, {{"1"}}}}, {"b", {{}, {{"2"}}}}}));
    // Here 22 bytes of the second insert remain, ending in the opening bracket, which reads as a
    // row with one empty value.
    EXPECT_EQ(tables_of(read_sql_dump(dump, {.max_bytes = 48})),
              (Tables{{"a", {{}, {{"1"}}}}, {"b", {{}, {{""}}}}}));
}

}  // namespace
}  // namespace quolix::moving
