// Hostile files and places through the real window: each row does what a user could do
// with such a file or target, then checks what the user saw, what the handler reported on
// standard error, that the user's earlier files are whole, and that the same window still
// encrypts, processes and decrypts a text.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "full_disk.hpp"
#include "workflow_fixture.hpp"
#include "workflows/size_guards.hpp"

using namespace testing_support;

namespace {

const std::vector<std::string> kQ{"q1", "q2", "q3", "q4", "q5", "q6"};
const std::vector<std::string> kA{"a1", "a2", "a3", "a4", "a5", "a6"};

// Names that a script would read as commands, variables, lists or words.
const std::string kOddName = "}{ ;[x] $y Zażółć 名";

// Printable ASCII with a ":" every thousand characters or so, on one line.
std::string junk(std::size_t size) {
    std::mt19937 rng(7);
    std::string s(size, ' ');
    for (char& c : s) {
        unsigned r = rng();
        c = r % 997 == 0 ? ':' : static_cast<char>(33 + (r >> 8) % 94);
    }
    return s;
}

std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

bool is_fifo(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

class Hostile : public WorkflowTest {
public:
    void SetUp() override {
        build("en");
        in = fixture_inputs();
        fill_fields();
        set_output("earlier output");
    }
    void TearDown() override {
        disk.reset();
        WorkflowTest::TearDown();
    }

    // The rows' actions.
    void folder_chosen_for_decrypt() {
        choose_encrypted("encrypted_plain_txt.vqx");
        keep(dir->file("plain.txt"), "the user's plain.txt");
        std::filesystem::create_directory(dir->file("later.vqx"));
        choose_file(dir->file("later.vqx"));  // a folder: Process reads nothing and changes nothing
        EXPECT_EQ(questions(), in.questions);
        // The body still comes from the file processed first, and so does the name offered.
        decrypt();
        ASSERT_EQ(save_dialog->calls.size(), 1u);
        EXPECT_EQ(save_dialog->calls[0]["-initialfile"], "plain.txt");
        EXPECT_EQ(output(), "");
    }

    void file_gone_before_encrypt() {
        to_file_mode();
        write(dir->file("note.txt"), "a note");
        choose_file(dir->file("note.txt"));
        keep(dir->file("encrypted_note_txt.vqx"), "the user's earlier package");
        std::filesystem::remove(dir->file("note.txt"));
        encrypt();
        EXPECT_TRUE(save_dialog->calls.empty());
        EXPECT_EQ(output(), "earlier output");
    }

    // An encrypted file that is no package Process can read: nothing in the window changes.
    void unreadable_vqx(const std::string& data) {
        to_file_mode();
        keep(dir->file("message.vqx"), data);
        const auto q = questions(), a = answers();
        const std::string lvl = level(), body = input();
        choose_file(dir->file("message.vqx"));
        EXPECT_EQ(questions(), q);
        EXPECT_EQ(answers(), a);
        EXPECT_EQ(level(), lvl);
        EXPECT_TRUE(input() == body);
    }

    // A sound question part in front of a body that is a megabyte of "=": Process takes
    // it, Decrypt's engine cannot read the body.
    void vqx_body_of_equals() {
        to_file_mode();
        const std::string package = fixture("package-high.txt");
        keep(dir->file("message.vqx"), package.substr(0, package.find(':') + 1) + std::string(1 << 20, '='));
        choose_file(dir->file("message.vqx"));
        EXPECT_EQ(questions(), in.questions);
        set_answers(in.answers);
        decrypt();
        EXPECT_TRUE(save_dialog->calls.empty());
        EXPECT_EQ(output(), "earlier output");
    }

    // Junk of `size` bytes pasted into the input box, then Process and Decrypt. Past text
    // mode's limit both refuse it before any work; up to it, they read it and fail.
    void pasted_junk(std::size_t size) {
        // Tk lays a mapped long line out anew for seconds after each change; with the
        // window withdrawn only the handlers' own work is timed.
        tcl({"wm", "withdraw", "."});
        const std::string text = junk(size);
        set_input(text);
        process();
        EXPECT_EQ(questions(), kQ);
        EXPECT_EQ(answers(), kA);
        EXPECT_TRUE(input() == text) << "the pasted text stays as it was";
        decrypt();  // the junk taken as a cipher body
        EXPECT_EQ(output(), "earlier output");
        set_input("");
        tcl({"wm", "deiconify", "."});
        tk::update();
    }

    void device_chosen_as_input() {
        to_file_mode();
        choose_file("/dev/null");
        encrypt();
        EXPECT_TRUE(save_dialog->calls.empty());
    }

    void pipe_chosen_as_input() {
        to_file_mode();
        ASSERT_EQ(::mkfifo(dir->file("pipe.txt").c_str(), 0644), 0);
        choose_file(dir->file("pipe.txt"));
        encrypt();  // no writer at the other end: an empty file, not a window that waits
        EXPECT_TRUE(save_dialog->calls.empty());
        EXPECT_TRUE(is_fifo(dir->file("pipe.txt")));
    }

    void odd_names() {
        const std::string folder = dir->file("odd {dir} $[1];");
        std::filesystem::create_directory(folder);
        const std::string plain = "contents of " + kOddName + "\n";
        keep(folder + "/" + kOddName + ".txt", plain);
        to_file_mode();
        choose_file(folder + "/" + kOddName + ".txt");
        EXPECT_EQ(tcl({".file_info_label", "cget", "-text"}), "Selected file: " + kOddName + ".txt");
        const std::string encrypted = "encrypted_" + kOddName + "_txt.vqx";
        save_dialog->answers.push_back(folder + "/" + encrypted);
        encrypt();
        ASSERT_EQ(save_dialog->calls.size(), 1u);
        EXPECT_EQ(save_dialog->calls[0]["-initialfile"], encrypted);

        set_questions({});
        choose_file(folder + "/" + encrypted);
        EXPECT_EQ(questions(), kQ);
        set_answers(kA);
        const std::string decrypted = folder + "/wynik ]$[ ; 名.txt";
        save_dialog->answers.push_back(decrypted);
        decrypt();
        ASSERT_EQ(save_dialog->calls.size(), 2u);
        EXPECT_EQ(save_dialog->calls[1]["-initialfile"], kOddName + ".txt");
        EXPECT_EQ(read(decrypted), plain);

        set_output("saved under an odd name");
        save_dialog->answers.push_back(folder + "/" + kOddName + " zapis.txt");
        invoke(".save_button");
        EXPECT_EQ(read(folder + "/" + kOddName + " zapis.txt"), "saved under an odd name\n");
    }

    void full_disk_encrypted_file() {
        if (!mount_full_disk({{"encrypted_note_txt.vqx", "the user's earlier package"}})) return;
        to_file_mode();
        write(dir->file("note.txt"), "a note");
        encrypt_file(dir->file("note.txt"), disk->file("encrypted_note_txt.vqx"));
        EXPECT_EQ(output(), "");
        EXPECT_EQ(disk->names(), (std::set<std::string>{FullDisk::kFiller, "encrypted_note_txt.vqx"}));
    }

    void full_disk_decrypted_file() {
        choose_encrypted("encrypted_plain_txt.vqx");
        if (!mount_full_disk({{"plain.txt", "the user's plain.txt"}})) return;
        save_dialog->answers.push_back(disk->file("plain.txt"));
        decrypt();
        EXPECT_EQ(output(), "");
        EXPECT_EQ(disk->names(), (std::set<std::string>{FullDisk::kFiller, "plain.txt"}));
    }

    void full_disk_saved_output() {
        if (!mount_full_disk({{"out.txt", "the user's out.txt"}})) return;
        set_output("text to save");
        save_dialog->answers.push_back(disk->file("out.txt"));
        invoke(".save_button");
        EXPECT_EQ(disk->names(), (std::set<std::string>{FullDisk::kFiller, "out.txt"}));
    }

    void full_disk_config_ini() {
        if (!mount_full_disk({{config::kSettingsFile, read(config::kSettingsFile)}})) return;
        // The settings file is the one in the working directory.
        std::filesystem::current_path(disk->file(""));
        invoke(window::kFrameTop + ".settings_button");
        invoke(window::state.flag_button[1]);
        std::filesystem::current_path(dir->path());
        EXPECT_FALSE(window::state.quit) << "the program goes on";
        EXPECT_EQ(config::lang, "en");
        for (const std::string& flag : window::state.flag_button) EXPECT_TRUE(mapped(flag));
        EXPECT_EQ(disk->names(), (std::set<std::string>{FullDisk::kFiller, config::kSettingsFile}));
    }

    // Targets that are symbolic links: each link stays, the file it names is replaced or made.
    void link_targets() {
        std::filesystem::create_directory(dir->file("real"));
        write(dir->file("real/target.vqx"), "the package the link names");
        std::filesystem::create_symlink("real/target.vqx", dir->file("link.vqx"));
        std::filesystem::create_symlink(dir->file("real/plain-out.txt"), dir->file("out.txt"));  // names no file yet
        write(dir->file("real/saved.txt"), "the file the link names");
        std::filesystem::create_symlink("real/saved.txt", dir->file("saved.txt"));
        keep(dir->file("note.txt"), "a note");

        to_file_mode();
        encrypt_file(dir->file("note.txt"), dir->file("link.vqx"));
        choose_file(dir->file("link.vqx"));
        EXPECT_EQ(questions(), kQ);
        set_answers(kA);
        save_dialog->answers.push_back(dir->file("out.txt"));
        decrypt();
        set_output("saved through a link");
        save_dialog->answers.push_back(dir->file("saved.txt"));
        invoke(".save_button");

        EXPECT_EQ(std::filesystem::read_symlink(dir->file("link.vqx")), "real/target.vqx");
        EXPECT_EQ(std::filesystem::read_symlink(dir->file("out.txt")), dir->file("real/plain-out.txt"));
        EXPECT_EQ(std::filesystem::read_symlink(dir->file("saved.txt")), "real/saved.txt");
        const std::string package = read(dir->file("real/target.vqx"));
        EXPECT_EQ(std::count(package.begin(), package.end(), ':'), 1) << package;
        EXPECT_EQ(read(dir->file("real/plain-out.txt")), "a note");
        EXPECT_EQ(read(dir->file("real/saved.txt")), "saved through a link\n");
        EXPECT_EQ(names_in(dir->file("real")), (std::set<std::string>{"plain-out.txt", "saved.txt", "target.vqx"}));
        EXPECT_EQ(names_in(dir->path()),
                  (std::set<std::string>{"config.ini", "img", "link.vqx", "note.txt", "out.txt", "real", "saved.txt"}));
    }

    // /dev/null as every target: written as it is, never renamed over.
    void device_targets() {
        keep(dir->file("note.txt"), "a note");
        to_file_mode();
        encrypt_file(dir->file("note.txt"), "/dev/null");
        choose_encrypted("encrypted_plain_txt.vqx");
        save_dialog->answers.push_back("/dev/null");
        decrypt();
        set_output("discarded");
        save_dialog->answers.push_back("/dev/null");
        invoke(".save_button");
        EXPECT_EQ(save_dialog->calls.size(), 3u);
        EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
        for (const auto& name : names_in("/dev")) EXPECT_NE(name.rfind(".null.", 0), 0u) << name;
    }

    void pipe_target_without_reader() {
        choose_encrypted("encrypted_plain_txt.vqx");
        ASSERT_EQ(::mkfifo(dir->file("pipe.txt").c_str(), 0644), 0);
        save_dialog->answers.push_back(dir->file("pipe.txt"));
        decrypt();
        EXPECT_TRUE(is_fifo(dir->file("pipe.txt")));
    }

    // The reader at the other end of a pipe goes away in the middle of a save.
    void pipe_reader_leaves_early() {
        ASSERT_EQ(::mkfifo(dir->file("pipe.txt").c_str(), 0644), 0);
        int reader = ::open(dir->file("pipe.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        std::string text;
        for (int n = 0; n < 20000; ++n) text += "line " + std::to_string(n) + " of a long output box\n";
        set_output(text);
        std::thread leaves([reader] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ::close(reader);
        });
        save_dialog->answers.push_back(dir->file("pipe.txt"));
        invoke(".save_button");
        leaves.join();
        EXPECT_TRUE(is_fifo(dir->file("pipe.txt")));
    }

    // The same window, afterwards, in text mode: a text goes there and back.
    void expect_still_usable() {
        SCOPED_TRACE("the window afterwards");
        stop_answering();
        const std::size_t shown = boxes->calls.size();
        to_text_mode();
        fill_fields();
        set_input("still works: Zażółć\n");
        encrypt();
        set_input(output());
        process();
        EXPECT_EQ(questions(), kQ);
        set_answers(kA);
        decrypt();
        EXPECT_EQ(output(), "still works: Zażółć\n");
        EXPECT_EQ(boxes->calls.size(), shown) << testing::PrintToString(box_texts());
        EXPECT_EQ(tcl({"grab", "current"}), "");
        EXPECT_EQ(tcl({"winfo", "ismapped", "."}), "1");
    }

    std::map<std::string, std::string> kept;  // the user's files that must stay whole

protected:
    void fill_fields() {
        choose_level("High");
        set_questions(kQ);
        set_answers(kA);
    }
    void keep(const std::string& path, const std::string& data) {
        write(path, data);
        kept[path] = data;
    }
    // The fixture's package as an encrypted file, chosen in file mode (Process runs at
    // once), with its answers typed.
    void choose_encrypted(const std::string& name) {
        to_file_mode();
        write(dir->file(name), fixture("package-high.txt"));
        choose_file(dir->file(name));
        ASSERT_EQ(questions(), in.questions);
        set_answers(in.answers);
    }
    // A full file system at dir/full holding the user's `files`; skips the test when it
    // cannot be mounted.
    bool mount_full_disk(const std::map<std::string, std::string>& files) {
        disk = std::make_unique<FullDisk>(dir->file("full"));
        if (!disk->mounted()) {
            [this] { GTEST_SKIP() << "needs a tmpfs: " << disk->error(); }();
            return false;
        }
        for (const auto& [name, data] : files) keep(disk->file(name), data);
        disk->fill();
        return true;
    }

    Inputs in;
    std::unique_ptr<FullDisk> disk;
};

struct Row {
    std::string name;
    std::function<void(Hostile&)> act;
    // Texts as "piece*piece…", whose pieces a text must hold in this order.
    std::vector<std::string> boxes;  // one for each box shown, as "title / message"; none: nothing shown
    std::string report;              // what standard error holds; empty: nothing is written there
};
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

// Whether `text` holds the pieces of `pattern` ("piece*piece…") in this order.
bool holds(const std::string& text, const std::string& pattern) {
    std::size_t at = 0, from = 0;
    for (;;) {
        std::size_t star = pattern.find('*', from);
        std::string piece = pattern.substr(from, star == std::string::npos ? std::string::npos : star - from);
        at = text.find(piece, at);
        if (at == std::string::npos) return false;
        at += piece.size();
        if (star == std::string::npos) return true;
        from = star + 1;
    }
}

class HostileRow : public Hostile, public ::testing::WithParamInterface<Row> {};

TEST_P(HostileRow, ShowsWhatItShouldKeepsTheFilesAndLeavesTheWindowUsable) {
    const Row& row = GetParam();
    testing::internal::CaptureStderr();
    row.act(*this);
    const std::string report = testing::internal::GetCapturedStderr();
    if (IsSkipped()) return;

    const auto seen = box_texts();
    EXPECT_EQ(seen.size(), row.boxes.size()) << testing::PrintToString(seen);
    for (std::size_t i = 0; i < std::min(seen.size(), row.boxes.size()); ++i)
        EXPECT_TRUE(holds(seen[i], row.boxes[i])) << seen[i];
    if (row.report.empty())
        EXPECT_EQ(report, "");
    else
        EXPECT_TRUE(holds(report, row.report)) << report;
    for (const auto& [path, data] : kept) EXPECT_TRUE(read(path) == data) << path << " is not whole";
    expect_still_usable();
}

const std::string kNoSpace = "No space left on device";

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileRow,
    ::testing::Values(
        Row{"FolderChosenForDecrypt",
            &Hostile::folder_chosen_for_decrypt,
            {},
            "velqorin: open_file_dialog: Cannot read*Is a directory"},
        Row{"FileGoneBeforeEncrypt",
            &Hostile::file_gone_before_encrypt,
            {},
            "velqorin: encrypt_button_click: Cannot open*No such file or directory"},
        Row{"VqxWithoutColon",
            [](Hostile& t) { t.unreadable_vqx("no colon in here"); },
            {},
            "velqorin: open_file_dialog: The text holds no ':'."},
        Row{"VqxMegabyteOfColons",
            [](Hostile& t) { t.unreadable_vqx(std::string(1 << 20, ':')); },
            {},
            "velqorin: open_file_dialog: The package holds fewer than six questions."},
        Row{"VqxMegabyteOfEquals",
            [](Hostile& t) { t.unreadable_vqx(std::string(1 << 20, '=')); },
            {},
            "velqorin: open_file_dialog: The text holds no ':'."},
        Row{"VqxBodyOfAMegabyteOfEquals", &Hostile::vqx_body_of_equals, {"Error / Invalid IV size (0) for CBC."}, ""},
        Row{"PastedJunkAtTheLimit",
            [](Hostile& t) { t.pasted_junk(workflows::kMaxTextModePackage); },
            {"Error / The length of the provided data is not a multiple of the block length."},
            "velqorin: questions_button_click: The text is not valid UTF-8."},
        Row{"PastedJunk64MiB",
            [](Hostile& t) { t.pasted_junk(std::size_t{64} << 20); },
            {kPastedTooLarge, kPastedTooLarge},
            ""},
        Row{"DeviceChosenAsInput", &Hostile::device_chosen_as_input, {kFillAll}, ""},
        Row{"PipeChosenAsInput", &Hostile::pipe_chosen_as_input, {kFillAll}, ""},
        Row{"OddNames", &Hostile::odd_names, {}, ""},
        Row{"FullDiskEncryptedFile", &Hostile::full_disk_encrypted_file, {"Error / Cannot write*" + kNoSpace}, ""},
        Row{"FullDiskDecryptedFile", &Hostile::full_disk_decrypted_file, {"Error / Cannot write*" + kNoSpace}, ""},
        Row{"FullDiskSavedOutput",
            &Hostile::full_disk_saved_output,
            {},
            "velqorin: save_to_file: Cannot write*" + kNoSpace},
        Row{"FullDiskConfigIni",
            &Hostile::full_disk_config_ini,
            {},
            "velqorin: change_language: Cannot write*" + kNoSpace},
        Row{"LinkTargets", &Hostile::link_targets, {}, ""},      // each link stays, its file is replaced
        Row{"DeviceTargets", &Hostile::device_targets, {}, ""},  // /dev/null stays a device
        Row{"PipeTargetWithoutReader",
            &Hostile::pipe_target_without_reader,
            {"Error / Cannot open*No such device or address"},
            ""},
        Row{"PipeReaderLeavesEarly",
            &Hostile::pipe_reader_leaves_early,
            {},
            "velqorin: save_to_file: Cannot write*Broken pipe"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
