#include "common/utf8.hpp"

#include <gtest/gtest.h>

using namespace common;

TEST(Utf8, StrictValidation) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ASCII text, long enough for the wide path", true},
        {"Zażółć gęślą jaźń 東京 😀", true},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"abc\xC3", false},           // cut short
        {"\x80", false},              // a lone continuation byte
        {"12345678\xFF", false},      // after a wide ASCII stretch
    };
    for (const auto& [s, ok] : cases) EXPECT_EQ(is_utf8(s), ok) << s;
}

TEST(Utf8, StripRemovesUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(strip(" \t\n\v\f\r\x1C\x1D\x1E\x1F abc \n"), "abc");
    EXPECT_EQ(strip("\xC2\x85\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\x8A"), "x");
    // Zero-width space and the byte-order mark are not white space.
    EXPECT_EQ(strip("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
    EXPECT_EQ(strip("\xEF\xBB\xBFx "), "\xEF\xBB\xBFx");
    EXPECT_EQ(strip(" \n "), "");
    EXPECT_EQ(strip("a b"), "a b");
}

TEST(Utf8, StripAsciiBytesAndDropCodePoints) {
    EXPECT_EQ(strip_ascii_bytes(" \t\r\n\v\fdata\x1C \n"), "data\x1C");
    EXPECT_EQ(strip_ascii_bytes(" \n"), "");
    EXPECT_EQ(drop_code_points_past_white_space("IZELMOQIrest", 8), "rest");
    EXPECT_EQ(drop_code_points_past_white_space("ąąąąąąąąrest", 8), "rest");
    EXPECT_EQ(drop_code_points_past_white_space("short", 8), "");
    EXPECT_EQ(drop_code_points_past_white_space(" \t\r\nIZEL\v\fMO QI\r\nrest", 8), "\r\nrest");
    EXPECT_EQ(drop_code_points_past_white_space("\x1C\xC2\x85IZELMOQI", 8), "QI") << "only ASCII white space";
    EXPECT_EQ(drop_code_points_past_white_space(" \n ", 8), "");
}
