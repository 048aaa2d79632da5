// Text-file utilities: trimming, upper-casing, comment blocks, units and numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/test_support.hpp"
#include "text/fixed_text.hpp"
#include "text/numbers.hpp"
#include "text/units.hpp"

namespace ks = kestrelshake;

namespace {

using kestrelshake::testing::padded;

// A file of the given content in the test's temporary directory.
std::string temp_file(const std::string& name, const std::string& content) {
    // The file is left in place after the test, and a second call with the same name overwrites
    // it, so the tests here use distinct names.
    const auto path = std::filesystem::temp_directory_path() / ("ks_text_" + name);
    // The stream is a temporary that closes at the end of this statement, so the content is on
    // disk before the path is returned. Binary mode keeps the CR, LF and NUL bytes exactly as
    // given.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

struct trim_case {
    std::string in;
    std::string out;
    // Length up to the last non-blank after the shift, inner blanks included: "abc  d    " counts
    // 6. An all-blank or empty text counts 0.
    int nchar;
};

TEST(TrimC, LeftJustifiesAndReturnsContentLength) {
    // Tabs count as blanks: "  a\tb     " loses its two leading blanks, its inner tab becomes a
    // blank, and "a b" gives 3. A text of tabs and blanks alone comes back all blank.
    const trim_case cases[] = {
        {"", "", 0},
        {"          ", "          ", 0},
        {"  \t \t    ", "         ", 0},
        {"  a\tb     ", "a b       ", 3},
        {"abc  d    ", "abc  d    ", 6},
        {"   x      ", "x         ", 1},
        {"xxxxxxxxxx", "xxxxxxxxxx", 10},
        {"\tlast", "last ", 4},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        // Starting at -1 shows that trim_c sets the count itself, even where the expected value is
        // 0.
        int nchar = -1;
        ks::trim_c(text, nchar);
        EXPECT_EQ(text, c.out) << "input [" << c.in << "]";
        EXPECT_EQ(nchar, c.nchar) << "input [" << c.in << "]";
        // Trimming shifts within a fixed length: the blanks taken from the front reappear at the
        // end and the string never shrinks.
        EXPECT_EQ(text.size(), c.in.size());
    }
}

TEST(Upstr, ChangesOnlyLowerCaseAsciiLetters) {
    const std::pair<std::string, std::string> cases[] = {
        {"y", "Y"}, {"sToP", "STOP"}, {"[blank]", "[BLANK]"}, {"09/09/10 a-z{}", "09/09/10 A-Z{}"},
        {"\xe9t\xe9", "\xe9T\xe9"},
    };
    // The pair is copied, not referenced, because upstr changes its argument in place and the
    // table is const.
    for (auto [in, out] : cases) {
        ks::upstr(in);
        EXPECT_EQ(in, out);
    }
}

// get_lun gives the highest free unit number. The number is taken by opening a unit on it, as the
// step from 99 to 98 shows.
TEST(Units, GetLunCountsDownFromNinetyNine) {
    // Open units are shared by the whole program, so one left open by another test would change
    // the numbers found here.
    ks::close_all_units();
    int lun = 0;
    ks::get_lun(lun);
    EXPECT_EQ(lun, 99);
    const std::string name = temp_file("lun.txt", "a\n");
    ks::open_unit_read(99, name);
    ks::get_lun(lun);
    EXPECT_EQ(lun, 98);
    // Together with 99 this opens all 90 units from 99 down to 10. With none free, get_lun gives
    // -1 rather than a number below 10.
    for (int u = 98; u >= 10; --u) ks::open_unit_read(u, name);
    ks::get_lun(lun);
    EXPECT_EQ(lun, -1);
    ks::close_all_units();
}

TEST(Units, LineEndsAndPushBack) {
    ks::close_all_units();
    // One file mixes a CRLF end, a plain LF end, an empty line and a last line with no end. The CR
    // must not show up in the text read.
    const std::string name = temp_file("crlf.txt", "first\r\nsecond\n\nlast without end");
    ks::open_unit_read(50, name);
    std::string line;
    ASSERT_TRUE(ks::read_line(50, line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(ks::read_line(50, line));
    EXPECT_EQ(line, "second");
    // Pushing back also takes the line count back, from 2 to 1. The next read returns the same
    // line and brings the count to 2 again.
    ks::push_back_line(50);
    EXPECT_EQ(ks::unit_line_number(50), 1);
    ASSERT_TRUE(ks::read_line(50, line));
    EXPECT_EQ(line, "second");
    EXPECT_EQ(ks::unit_line_number(50), 2);
    ASSERT_TRUE(ks::read_line(50, line));
    // An empty line is a successful read of empty text; end of file is told apart by the return
    // value alone.
    EXPECT_EQ(line, "");
    ASSERT_TRUE(ks::read_line(50, line));
    EXPECT_EQ(line, "last without end");
    EXPECT_FALSE(ks::read_line(50, line));
    ks::close_unit(50);
}

TEST(Units, LongLinesAndNulBytesAreReadWhole) {
    ks::close_all_units();
    const std::string longest(5000, 'x');
    // The explicit length of 4 is needed because a string built from the bare literal would stop
    // at its first NUL. This text also ends the file without a line end, so its last NUL must
    // survive there too.
    const std::string with_nul("a\0b\0", 4);
    const std::string exact(511, 'y');
    ks::open_unit_read(51, temp_file("odd.txt", longest + "\n" + with_nul + "\n" + exact + "\n" +
                                                    exact + "\n" + with_nul));
    std::string line;
    for (const std::string& expected : {longest, with_nul, exact, exact, with_nul}) {
        ASSERT_TRUE(ks::read_line(51, line));
        EXPECT_EQ(line, expected);
    }
    EXPECT_FALSE(ks::read_line(51, line));
    ks::close_all_units();
}

// A directory exists on disk but does not count as a file, while an empty regular file does.
TEST(Units, DirectoryIsNotAFile) {
    EXPECT_FALSE(ks::file_exists(std::filesystem::temp_directory_path().string()));
    EXPECT_FALSE(ks::file_exists("no/such/file.ctl"));
    EXPECT_TRUE(ks::file_exists(temp_file("exists.txt", "")));
}

TEST(Skip, ReadsExactlyNLinesAndFailsAtEndOfFile) {
    ks::close_all_units();
    const std::string name = temp_file("skip.txt", "1\n2\n3\n");
    ks::open_unit_read(40, name);
    // Zero and negative counts read nothing: after them, skipping 2 lines still leaves "3" as the
    // next line.
    ks::skip(40, 0);
    ks::skip(40, -3);
    std::string line;
    ks::skip(40, 2);
    ASSERT_TRUE(ks::read_line(40, line));
    EXPECT_EQ(line, "3");
    // All three lines are used up, so asking for one more is a fatal error, not a silent stop.
    EXPECT_THROW(ks::skip(40, 1), ks::fatal_error);
    ks::close_all_units();
}

struct skipcmnt_case {
    std::string content;
    int ncomments;
    std::string next;  // the next line read after the block; "<eof>" at end of file
    std::vector<std::string> stored;
};

// The first line belongs to the block whatever it holds, even numbers. After it the block runs on
// while a line's first non-blank is ! or |. The line that ends it, blank ones included, is left
// for the next read, and stored lines lose their leading blanks.
TEST(Skipcmnt, SkipsFirstLineAndCommentLines) {
    const skipcmnt_case cases[] = {
        {"1.0 2.0\n3.0 4.0\n", 1, "3.0 4.0", {"1.0 2.0"}},
        {"Title\n  ! note\n\t| bar\n1 2 3\n", 3, "1 2 3", {"Title", "! note", "| bar"}},
        {"! a\n\n! b\n", 1, "", {"! a"}},
        {"! a\n   \n", 1, "   ", {"! a"}},
        {"! only\n! comments\n", 2, "<eof>", {"! only", "! comments"}},
        {"", 0, "<eof>", {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        ks::close_all_units();
        // The counter gives the cases separate files: cmnt0, cmnt1 and so on.
        ks::open_unit_read(30, temp_file("cmnt" + std::to_string(n++), c.content));
        std::vector<std::string> comment(5, ks::blank_text(79));
        int ncomments = -1;
        ks::skipcmnt(30, comment, ncomments);
        EXPECT_EQ(ncomments, c.ncomments) << c.content;
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            EXPECT_EQ(comment[i], padded(c.stored[i], 79)) << c.content;
        }
        std::string line;
        const bool more = ks::read_line(30, line);
        EXPECT_EQ(more ? line : "<eof>", c.next) << c.content;
    }
    ks::close_all_units();
}

// The block has 11 lines but the caller has room for 3. All 11 are passed over so that the next
// read gives the data, while the count reports the 3 stored.
TEST(Skipcmnt, LongBlockSkippedWholeButStoredOnlyToItsRoom) {
    ks::close_all_units();
    std::string content = "title\n";
    for (int i = 0; i < 10; ++i) content += "! " + std::string(100, 'x') + "\n";
    content += "data\n";
    ks::open_unit_read(30, temp_file("longblock", content));
    std::vector<std::string> comment(3, ks::blank_text(20));
    int ncomments = 0;
    ks::skipcmnt(30, comment, ncomments);
    EXPECT_EQ(ncomments, 3);
    // Text is cut to the entry's 20 characters: "! " and 18 of the 100 x's.
    EXPECT_EQ(comment[1], "! " + std::string(18, 'x'));
    std::string line;
    ASSERT_TRUE(ks::read_line(30, line));
    EXPECT_EQ(line, "data");
    ks::close_all_units();
}

TEST(ParseDecimal, AcceptsDecimalNumbersOnly) {
    // D is accepted as an exponent letter like E. A number too small for a float, 1e-50, reads as
    // 0, whereas 1e39, above the largest float, is refused in the list below.
    const std::pair<const char*, float> good[] = {
        {"1", 1.0f},       {"-2.5", -2.5f},   {"+.5", 0.5f},      {"3.", 3.0f},
        {"1e3", 1000.0f},  {"1.5E-2", 0.015f}, {"2d1", 20.0f},    {"-9.99D+00", -9.99f},
        {"0.010", 0.01f},  {"1e-50", 0.0f},
    };
    for (const auto& [text, value] : good) {
        float v = -1234.0f;
        EXPECT_TRUE(ks::parse_decimal(text, v)) << text;
        EXPECT_EQ(v, value) << text;
    }
    const char* bad[] = {"", "nan", "inf", "-Infinity", "0x1p3", "1e", "e5", ".", "-", "1.2.3",
                         "1e+", "3,", "1e39", "12abc", "1 2", "\x01", "\x00"};
    for (const char* text : bad) {
        float v = 0;
        EXPECT_FALSE(ks::parse_decimal(text, v)) << text;
    }
    float v = 0;
    // The view's length of 2 includes the NUL, so a number followed by a NUL byte is refused
    // rather than read as 1.
    EXPECT_FALSE(ks::parse_decimal(std::string_view("1\0", 2), v));
}

// Blanks, tabs and commas separate values, and a run such as " ,, " counts as one separator, not
// as missing values. Text after the last value needed is not looked at.
TEST(ReadValues, RecordLineNeedsAllValuesBeforeAnyText) {
    float v[3] = {0, 0, 0};
    EXPECT_TRUE(ks::read_values_from_text("1, 2,3 trailing words", v, 3));
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_TRUE(ks::read_values_from_text("\t4\t5 ,, 6", v, 3));
    EXPECT_EQ(v[0], 4.0f);
    EXPECT_EQ(v[2], 6.0f);
    EXPECT_FALSE(ks::read_values_from_text("1 2", v, 3));
    EXPECT_FALSE(ks::read_values_from_text("1 x 3", v, 3));
    EXPECT_FALSE(ks::read_values_from_text("", v, 3));
}

// Within a line every token reads as parse_decimal reads it alone: a token
// that only begins with a number is no number, and the one refused is named.
TEST(ReadValues, EachTokenOfALineAsItReadsAlone) {
    const char* tokens[] = {"1",  "-2.5", "+.5", "3.",  "2d1", "-9.99D+00", "1e-50", "1e39",
                            "1e", "nan",  "12abc", "0x1p3", "1.2.3", "inf", "7"};
    for (const char* token : tokens) {
        float alone = 0;
        // The expected outcome comes from parse_decimal itself, so the two routines are held to
        // each other and not to a second table.
        const bool number = ks::parse_decimal(token, alone);
        for (const char* separator : {" ", ",", "\t"}) {
            const std::string line = std::string("4") + separator + token + separator + "5";
            float v[3] = {0, 0, 0};
            std::string_view not_a_number;
            const int filled = ks::read_leading_values(line, v, 3, not_a_number);
            // A good token gives all three values; a refused one stops the reading after the
            // leading 4, so the count is 1.
            EXPECT_EQ(filled, number ? 3 : 1) << line;
            if (number) {
                EXPECT_EQ(v[1], alone) << line;
                EXPECT_EQ(v[2], 5.0f) << line;
            } else {
                EXPECT_EQ(not_a_number, token) << line;
            }
        }
    }
}

TEST(ReadValues, RowsRunOverLinesAndSkipBlankLines) {
    ks::close_all_units();
    // The first row takes 1 and 2, passes the blank line and takes 3; the rest of that line is
    // dropped, so the second row starts at 4. The third finds just 7 and 8 before end of file and
    // fails.
    ks::open_unit_read(20, temp_file("rows", "1 2\n\n3 ignored\n4 5 6\n7 8\n"));
    float v[3];
    ASSERT_TRUE(ks::read_values(20, v, 3));
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 3.0f);
    ASSERT_TRUE(ks::read_values(20, v, 3));
    EXPECT_EQ(v[0], 4.0f);
    EXPECT_FALSE(ks::read_values(20, v, 3));
    ks::close_all_units();
}

TEST(FreeFormat, ShortestTextThatReadsBack) {
    EXPECT_EQ(ks::free_format(10.5f), "10.5");
    // 0.01 has no exact float, yet the short form suffices because it reads back to the same
    // float.
    EXPECT_EQ(ks::free_format(0.01f), "0.01");
    EXPECT_EQ(ks::free_format(-180.0f), "-180");
}

}  // namespace
