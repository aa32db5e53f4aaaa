#include "common/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "common/errors.hpp"
#include "common/files_internal.hpp"
#include "support/support.hpp"
#include "temporaries.hpp"

using namespace common;
using testing_support::FileSizeLimit;
using testing_support::TempDir;

INSTANTIATE_TEST_SUITE_P(Files, Temporaries, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

TEST_P(Temporaries, WritesReplacesAndReads) {
    TempDir dir;
    // 0666 without the bits in 027 is 0640, the mode expected below. The old mask returns right
    // after the write, so later files are not affected.
    mode_t mask = umask(027);
    write_file_replacing("out.bin", std::string("a\0b", 3));
    umask(mask);
    EXPECT_EQ(read_file("out.bin"), std::string("a\0b", 3));
    struct stat st;
    stat("out.bin", &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "a new file gets the mode the umask leaves";
    chmod("out.bin", 0604);
    write_file_replacing("out.bin", "second");
    EXPECT_EQ(read_file("out.bin"), "second");
    stat("out.bin", &st);
    EXPECT_EQ(st.st_mode & 07777, 0604u) << "an existing file keeps its permission bits";
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"out.bin"}) << "no temporary file stays";
}

TEST_P(Temporaries, AFailedWriteLeavesTheOldFileWhole) {
    TempDir dir;
    testing_support::write("target.txt", "the user's earlier content");
    {
        // The old content is written before the limit exists, and the inner block ends the limit
        // before the target is read back.
        FileSizeLimit limit(8);
        EXPECT_THROW(write_file_replacing("target.txt", std::string(4096, 'x')), FileError);
    }
    EXPECT_EQ(testing_support::read("target.txt"), "the user's earlier content");
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"target.txt"});
}

// The limit holds for a test's own output too when that goes to a file (`common_tests >
// log`): once it is gone, standard error writes again, for the tests after it.
TEST(FileSizeLimit, LeavesStandardErrorWritable) {
    TempDir dir;
    const std::string earlier = "the output so far, over eight bytes\n";
    testing_support::write("log", earlier);
    std::cerr.flush();
    int saved = ::dup(2), log = ::open("log", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(log, 0);
    ::dup2(log, 2);
    {
        FileSizeLimit limit(8);
        std::cerr << "past the limit" << std::flush;
    }
    std::cerr << "after" << std::flush;
    bool writable = std::cerr.good();
    ::dup2(saved, 2);
    ::close(saved);
    ::close(log);
    std::cerr.clear();  // even when this test fails, the ones after it report
    EXPECT_TRUE(writable);
    EXPECT_EQ(testing_support::read("log"), earlier + "after");
}

TEST_P(Temporaries, LinksAreFollowedAndDevicesWrittenDirectly) {
    TempDir dir;
    std::filesystem::create_directory("real");
    testing_support::write("real/file.txt", "old");
    std::filesystem::create_symlink("real/file.txt", "link.txt");
    write_file_replacing("link.txt", "new");
    EXPECT_TRUE(std::filesystem::is_symlink("link.txt"));
    EXPECT_EQ(testing_support::read("real/file.txt"), "new");

    // Renaming a temporary over a device would leave a regular file there, hence the check of the
    // file type.
    write_file_replacing("/dev/null", "discarded");
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    std::filesystem::create_directory("folder");
    EXPECT_THROW(write_file_replacing("folder", "x"), FileError);
    EXPECT_THROW(read_file("folder"), FileError);
    EXPECT_THROW(read_file("missing"), FileError);
}

// The last steps of a write: a close that fails comes before the target is replaced, so the
// old file stays; a folder that cannot be synced comes after, and the error says that the
// file was written.
TEST_P(Temporaries, TheLastStepsFailAsWhatTheyAre) {
    struct Case {
        const char* step;
        const char* content_after;  // the target's
        const char* message;
    };
    const Case cases[] = {
        {"close", "old", "Cannot write '"},
        {"folder fsync", "new", "was written, but its new name may not be durable yet"},
    };
    static const char* failing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        TempDir dir;
        testing_support::write("target.txt", "old");
        failing = c.step;
        files_internal::fault = [](const char* step) { return std::string_view(step) == failing ? EIO : 0; };
        std::string message;
        try {
            write_file_replacing("target.txt", "new");
        } catch (const FileError& e) {
            message = e.what();
        }
        files_internal::fault = nullptr;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find("Input/output error"), std::string::npos) << message;
        EXPECT_EQ(testing_support::read("target.txt"), c.content_after);
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"target.txt"});
    }
}
