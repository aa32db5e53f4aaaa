// Pictures read through the real image library: a picture that decodes is used even when
// the library warns about it; one that is missing, unreadable or does not decode fails.
#include "toolkit/photo.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "settings/config.hpp"
#include "support/support.hpp"
#include "toolkit/tk.hpp"

using testing_support::TempDir;

namespace {

std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG chunk: length, type, data and the CRC over type and data.
std::string chunk(const std::string& type, const std::string& data) {
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

// The Polish flag of the project (120 x 90, white over red) with `extra` put right
// after its IHDR chunk (8 bytes of signature, 25 of IHDR).
std::string flag_with(const std::string& extra) {
    std::string png = testing_support::read(testing_support::source_dir() + "/img/pl.png");
    return png.insert(33, extra);
}

// Offset of the first byte of the first IDAT chunk's data.
std::size_t idat_data(const std::string& png) {
    return png.find("IDAT") + 4;
}

class PhotoTest : public ::testing::Test {
protected:
    TempDir dir;
    tk::Interp interp;

    void load(const std::string& name, const std::string& bytes) {
        testing_support::write(dir.file("flag.png"), bytes);
        tk::photo_from_file(name, dir.file("flag.png"), 40, 30);
    }
};

TEST_F(PhotoTest, APictureThatDecodesWithAWarningIsUsed) {
    struct Case {
        const char* what;
        std::string png;
    };
    const Case cases[] = {
        {"gAMA of 0", flag_with(chunk("gAMA", be32(0)))},
        {"gAMA far out of range", flag_with(chunk("gAMA", be32(0xFFFFFFFFu)))},
        {"sBIT deeper than the samples", flag_with(chunk("sBIT", "\x09\x09\x09"))},
    };
    load("clean", flag_with(""));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = "warned" + std::to_string(n++);
        ASSERT_NO_THROW(load(name, c.png));
        // The same pixels as the picture without the flaw: white over red.
        for (int y : {3, 26}) EXPECT_EQ(tk::call({name, "get", 20, y}), tk::call({"clean", "get", 20, y}));
    }
    EXPECT_EQ(tk::call({"clean", "get", 20, 3}), "255 255 255");
}

TEST_F(PhotoTest, APictureThatDoesNotDecodeFails) {
    std::string flag = flag_with("");
    std::string garbled = flag;
    for (std::size_t i = idat_data(flag) + 2; i < idat_data(flag) + 40; ++i) garbled[i] = '\x55';
    struct Case {
        const char* what;
        std::string png;
    };
    const Case cases[] = {
        {"empty file", ""},
        {"not a picture", "just some text\n"},
        {"signature only", flag.substr(0, 8)},
        {"cut inside its pixel data", flag.substr(0, idat_data(flag) + 20)},
        {"pixel data that does not inflate", garbled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            load("flag", c.png);
            ADD_FAILURE() << "decoded";
        } catch (const tk::TclError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot read the picture '" + dir.file("flag.png") + "'", 0), 0u)
                << e.what();
        }
    }
}

TEST_F(PhotoTest, AMissingOrUnreadablePictureFails) {
    EXPECT_THROW(tk::photo_from_file("flag", dir.file("missing.png"), 40, 30), tk::TclError);
    ASSERT_EQ(::mkdir(dir.file("folder.png").c_str(), 0755), 0);
    EXPECT_THROW(tk::photo_from_file("flag", dir.file("folder.png"), 40, 30), tk::TclError);
}

// The settings window is built from such a flag, as start-up needs it.
TEST(PhotoSettingsWindow, IsBuiltWithAFlagThatDecodesWithAWarning) {
    TempDir dir;
    dir.copy_flags();
    testing_support::write("img/cn.png", flag_with(chunk("gAMA", be32(0))));
    tk::Interp interp;
    EXPECT_NO_THROW(config::build_settings_window());
    EXPECT_EQ(tk::call({"image", "height", "img_cn_tk"}), "30");
}

}  // namespace
