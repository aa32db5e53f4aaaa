// The Save button: what lands in the chosen file, what the dialog is asked, and what
// happens to a blank box, a cancelled dialog and a write that fails.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "support/window_fixture.hpp"

using config::tr;
using testing_support::FileSizeLimit;
using testing_support::WindowTest;

namespace {

// Every file under `dir` with its content.
std::map<std::string, std::string> files_in(const std::string& dir) {
    // Keyed by full path, so comparing two of these maps shows a file added, removed or altered
    // anywhere below the folder. Folders themselves are not recorded.
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out[e.path().string()] = testing_support::read(e.path().string());
    return out;
}

// Each test calls build itself: the TEST_F ones have no parameter, and GetParam may be called only
// from a TEST_P.
class Saving : public WindowTest, public ::testing::WithParamInterface<std::string> {
protected:
    void type_output(const std::string& text) {
        tcl({window::kTextOutput, "delete", "1.0", "end"});
        tcl({window::kTextOutput, "insert", "1.0", text});
    }
    // Saves through the dialog, which answers `answer` (a path, or "" for Cancel).
    void save_as(const std::string& answer) {
        // The answer has to be queued before the button is invoked, since the dialog is asked
        // while the button's command runs.
        save_dialog->answers.push_back(answer);
        invoke(".save_button");
    }
};

}  // namespace

TEST_F(Saving, WritesTheWholeBoxAndItsFinalLineBreak) {
    build("en");
    struct Case {
        std::string name, typed, file_name, saved;
    };
    // A Tk text widget keeps a line break of its own after the last character, and the save
    // includes it. So "abc" is saved as "abc\n", and "abc\n" as "abc\n\n".
    const std::vector<Case> cases = {
        {"one line", "abc", "out.txt", "abc\n"},
        {"ending in a line break", "abc\n", "out.txt", "abc\n\n"},
        {"nothing stripped", "  two\n\tlines  ", "out.txt", "  two\n\tlines  \n"},
        {"Chinese as UTF-8, no BOM", "你好，世界\n第二行", "中文.txt",
         "\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\n\xE7\xAC\xAC\xE4\xBA\x8C\xE8\xA1\x8C\n"},
        {"a path that is not a script", "abc", "odd [name] $x.txt", "abc\n"},
    };
    // These 42 bytes are longer than the 4 of "abc\n", so a save that overwrote without shortening
    // the file would leave a visible tail.
    testing_support::write(dir->file("out.txt"), "an earlier, longer file that gets replaced");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type_output(c.typed);
        save_as(dir->file(c.file_name));
        EXPECT_EQ(testing_support::read(dir->file(c.file_name)), c.saved);
        ASSERT_FALSE(save_dialog->calls.empty());
        // The whole map is compared, so an extra option fails the test as well as a missing or
        // changed one.
        const auto& options = save_dialog->calls.back().options;
        EXPECT_EQ(options, (std::map<std::string, std::string>{{"-defaultextension", ".txt"},
                                                               {"-filetypes", "{{Text files} *.txt}"}}))
            << "no title, initial name, folder or parent";
    }
    // One dialog for each case: no save asks twice.
    EXPECT_EQ(save_dialog->calls.size(), cases.size());
    EXPECT_TRUE(boxes->calls.empty()) << "a save is not confirmed";
}

TEST_P(Saving, BlankBoxShowsTheErrorAndNoDialog) {
    build(GetParam());
    // Blank goes beyond ASCII here: U+3000 is the ideographic space and U+00A0 the no-break space.
    const std::vector<std::string> blanks = {"", "   ", "\n\n\n", " \t\r\n ", "\u3000", "\u00a0\n"};
    for (const auto& blank : blanks) {
        // Prints the blanks as escapes, so that a failure shows which one it was.
        SCOPED_TRACE(::testing::PrintToString(blank));
        // Dropping the earlier boxes makes the count below, and index 0, refer to this blank
        // alone.
        boxes->calls.clear();
        type_output(blank);
        invoke(".save_button");
        ASSERT_EQ(boxes->calls.size(), 1u);
        EXPECT_EQ(boxes->calls[0]["-title"], tr("Error"));
        EXPECT_EQ(boxes->calls[0]["-message"], tr("Nothing_to_save") + "!");
        EXPECT_EQ(boxes->calls[0]["-icon"], "error");
    }
    EXPECT_TRUE(save_dialog->calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Languages, Saving, ::testing::Values("en", "cn"));

TEST_F(Saving, CancelledDialogWritesNothing) {
    build("en");
    testing_support::write(dir->file("keep.txt"), "untouched");
    // Taken after keep.txt is written, so the comparison covers that file and whatever else the
    // folder holds.
    auto before = files_in(dir->path());
    type_output("abc");
    save_as("");
    EXPECT_EQ(save_dialog->calls.size(), 1u);
    EXPECT_EQ(files_in(dir->path()), before);
    EXPECT_TRUE(boxes->calls.empty());
}

TEST_F(Saving, LeavesTheFileOfFileModeAlone) {
    build("en");
    const std::string chosen = dir->file("chosen.bin");
    testing_support::write(chosen, "the user's file");
    // The first press enters file mode, where the file button can be used; the second one below
    // returns to text mode.
    invoke(".mode_button");
    open_dialog->answers.push_back(chosen);
    invoke(window::state.file_button);
    invoke(".mode_button");
    ASSERT_FALSE(window::state.is_file_mode);

    type_output("abc");
    save_as(dir->file("saved.txt"));
    EXPECT_EQ(testing_support::read(dir->file("saved.txt")), "abc\n");
    // The choice made in file mode outlives both the switch back and the save, and the save goes
    // to the dialog's path, not to this one.
    EXPECT_EQ(window::state.file_path, chosen);
    EXPECT_TRUE(window::state.file_selected);
    EXPECT_EQ(testing_support::read(chosen), "the user's file");
}

TEST_F(Saving, FailedWriteKeepsTheEarlierFileAndShowsNothing) {
    build("en");
    const std::string target = dir->file("target.txt");
    testing_support::write(target, "the user's earlier content");
    auto before = files_in(dir->path());
    // Far more than the limit of 8 set below, so the write cannot complete.
    type_output(std::string(4096, 'x'));
    {
        // The inner block ends the limit's lifetime before the folder is read back and before the
        // second failure, which must come from the missing folder alone.
        FileSizeLimit limit(8);
        save_as(target);
    }
    EXPECT_EQ(files_in(dir->path()), before) << "the file whole, no temporary file left";
    EXPECT_TRUE(boxes->calls.empty());

    // A folder that does not exist: the report names no part of the text.
    ::testing::internal::CaptureStderr();
    // A distinctive text, so that finding it in the captured error output can only mean that the
    // report quoted the box.
    type_output("secret plaintext");
    save_as(dir->file("missing/out.txt"));
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.find("secret plaintext"), std::string::npos) << report;
    // The save must not create the folder to make the path work.
    EXPECT_FALSE(testing_support::exists(dir->file("missing")));
    EXPECT_TRUE(boxes->calls.empty());
}
