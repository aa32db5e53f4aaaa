// The built program run as a user starts it: in a working directory of its own, with
// every top-level window it maps recorded, closed from outside with the close box.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "common/base64.hpp"
#include "common/crypto.hpp"
#include "support/window_fixture.hpp"

using testing_support::TempDir;

namespace {

// A settings file of any bytes under any pass phrase.
std::string file_of(const std::string& bytes, const std::string& password = config::settings_passphrase()) {
    // The 16 characters are one AES block, the size CBC needs for its IV. They go in front of the
    // ciphertext, and SHA-256 turns a pass phrase of any length into the 32-byte key AES-256
    // needs.
    std::string iv = "0123456789abcdef";
    return common::base64_encode(iv +
                                 common::aes256_cbc_encrypt(common::sha256(password), iv, common::pkcs7_pad(bytes)));
}

// config::tr takes no language, so the global is switched for the one lookup and put back, which
// keeps the caller's language as it was.
std::string text_in(const std::string& code, const std::string& key) {
    auto saved = config::lang;
    config::lang = code;
    std::string text = config::tr(key);
    config::lang = saved;
    return text;
}

const std::string kSettingsTitle = "Ustawienia Velqorin";
std::string main_title(const std::string& code) {
    return "Velqorin - " + text_in(code, "H1_text");
}

// One line of the map report, in the order its fields stand there.
struct Mapped {
    std::string id, geometry, title;
};

// Runs a helper tool to its end; its exit status.
int run_tool(const std::vector<std::string>& args) {
    // The child leaves through _exit, so a failed exec runs none of the test program's exit
    // handlers and does not flush its copied output buffers a second time. Status 127 then tells
    // the caller that the tool did not start.
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One run of velqorin in `workdir` under xmapwatch; standard error and the map report go
// to `capture`.
class ProgramRun {
public:
    ProgramRun(const std::string& workdir, const std::string& capture)
        : report_(capture + "/maps.txt"), err_(capture + "/stderr.txt") {
        pid_ = fork();
        if (pid_ == 0) {
            // Parent and child both set the group, since either may run first. The destructor's
            // kill(-pid_) needs the group to exist, and through it reaches the program that
            // xmapwatch starts as well.
            setpgid(0, 0);
            int fd = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 2) < 0 || chdir(workdir.c_str()) != 0) _exit(126);
            // execl takes a variable argument list, so the null that ends it has to be cast to a
            // pointer type. The report path is used after the chdir, so a relative one would be
            // looked up in workdir.
            execl(XMAPWATCH_BINARY, "xmapwatch", report_.c_str(), VELQORIN_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(pid_, pid_);
    }
    ~ProgramRun() {
        // finish sets pid_ to -1 once it has the exit status, so only a run that is still going,
        // or was never waited for, is killed here. The waitpid keeps it from staying behind as a
        // zombie.
        if (pid_ > 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Reads the whole report afresh on each call, so a later call sees windows mapped since. A
    // report that does not exist yet gives an empty list.
    std::vector<Mapped> mapped() const {
        std::vector<Mapped> out;
        std::ifstream in(report_);
        std::string line;
        while (std::getline(in, line)) {
            Mapped m;
            std::istringstream words(line);
            words >> m.id >> m.geometry;
            // Takes the rest of the line, because titles contain spaces. The blank after the
            // geometry is still in front, so "7 460x130+5+5 My title" first gives " My title" and
            // the next line drops that one blank.
            std::getline(words, m.title);
            if (!m.title.empty() && m.title[0] == ' ') m.title.erase(0, 1);
            out.push_back(m);
        }
        return out;
    }
    // Polls the report until a line has exactly this title, and gives up with nullopt after
    // `seconds`. A window that was mapped earlier counts too, even if it has been closed since.
    std::optional<Mapped> wait_for(const std::string& title, double seconds = 10) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            for (const Mapped& m : mapped())
                if (m.title == title) return m;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
    // The exit status, or -1 when the run had to be killed.
    int finish(double seconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        // With WNOHANG, waitpid returns 0 as long as the child runs. The status collected is that
        // of xmapwatch, so the tests depend on it handing on the program's own.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) return -1;  // the destructor kills it
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The id may be given to another process once the child has been reaped, so the destructor
        // must no longer signal it.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string err() const { return testing_support::read(err_); }

private:
    pid_t pid_ = -1;
    std::string report_, err_;
};

// What config.ini is, to tell that a run left it as it was.
std::string settings_file_state() {
    // lstat looks at the name itself and does not follow a link. The "file: " prefix keeps a file
    // whose text is "missing" apart from no file at all.
    struct stat st;
    if (::lstat(config::kSettingsFile, &st) != 0) return "missing";
    if (S_ISDIR(st.st_mode)) return "directory";
    return "file: " + testing_support::read(config::kSettingsFile);
}

void close_box(const std::string& title) {
    EXPECT_EQ(run_tool({XCLOSE_BINARY, title, "5"}), 0) << title;
}

// Centre of a widget relative to its top-level window, in the layout this build makes.
std::string centre(const std::string& widget) {
    // winfo gives screen coordinates, so the window's own corner is subtracted. A widget at x 110
    // and 20 wide, in a window at 100, has its centre at 10 + 10 = 20. The result "x y" is the
    // form click puts after xdotool's mousemove.
    auto num = [](std::initializer_list<tk::Word> w) { return std::stoi(tk::call(w)); };
    int x = num({"winfo", "rootx", widget}) - num({"winfo", "rootx", "."}) + num({"winfo", "width", widget}) / 2;
    int y = num({"winfo", "rooty", widget}) - num({"winfo", "rooty", "."}) + num({"winfo", "height", widget}) / 2;
    return std::to_string(x) + " " + std::to_string(y);
}

// Clicks at each point of the window in turn, as a user's mouse would. A window is mapped
// before all its widgets are: give them a moment first.
void click(const std::string& window, const std::vector<std::string>& points) {
    // All clicks go into one xdotool command. Window 7 and point "20 30" add " mousemove --window
    // 7 20 30 click 1 sleep 0.2", and that pause gives the program time to react before the next
    // click.
    std::string command = "xdotool sleep 0.3";
    for (const auto& p : points) command += " mousemove --window " + window + " " + p + " click 1 sleep 0.2";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

enum class Shows { Nothing, SettingsWindow, MainWindow };

// One way to start the program: what to put in the working directory, the window expected and the
// exit status once that window is closed. `name` becomes part of the test's name, so it keeps to
// letters, digits and underscores.
struct Start {
    const char* name;
    std::function<void()> prepare;  // runs in the working directory, which holds img/
    Shows shows;
    int status;
};
// GoogleTest finds this by its name and uses it to show the parameter in messages. Without it the
// struct would be printed as raw bytes.
void PrintTo(const Start& s, std::ostream* os) {
    *os << s.name;
}

void settings(const std::string& content) {
    testing_support::write(config::kSettingsFile, content);
}
// Goes through config's own encoder, whereas file_of can wrap contents that build_config would not
// produce.
std::string written(const std::string& code) {
    return config::encode_config(config::build_config(code), config::settings_passphrase());
}

// Window and status are separate expectations: an empty file still brings up the settings window
// but the run ends with 1, while "lang:EN" brings it up and ends with 0. "abc" is not a whole
// group of four base64 characters; "abcd" is, but decodes to just 3 bytes, fewer than the 16 of
// the IV.
const Start kStarts[] = {
    {"no_settings_file", [] {}, Shows::SettingsWindow, 0},
    {"settings_file_is_a_directory", [] { ::mkdir(config::kSettingsFile, 0755); }, Shows::SettingsWindow, 0},
    {"empty_settings_file", [] { settings(""); }, Shows::SettingsWindow, 1},
    {"incomplete_base64", [] { settings("abc"); }, Shows::SettingsWindow, 1},
    {"upper_case_language", [] { settings(file_of("lang:EN")); }, Shows::SettingsWindow, 0},
    {"non_ascii", [] { settings(written("de").insert(20, "é")); }, Shows::Nothing, 1},
    {"too_short", [] { settings("abcd"); }, Shows::Nothing, 1},
    {"other_pass_phrase", [] { settings(file_of("lang:de", "AnotherPassPhrase123abcdefgh")); }, Shows::Nothing, 1},
    {"no_lang_entry", [] { settings(file_of("colour:red")); }, Shows::Nothing, 1},
    {"trailing_line_break", [] { settings(file_of("lang:de\n")); }, Shows::Nothing, 1},
    {"missing_flag_picture",
     [] {
         // The language is de, so the picture removed is not that of the current flag. The run is
         // still expected to end before it shows a window.
         settings(written("de"));
         std::filesystem::remove("img/cn.png");
     },
     Shows::Nothing, 1},
    {"missing_flag_picture_no_settings", [] { std::filesystem::remove("img/cn.png"); }, Shows::Nothing, 1},
    {"usable_settings", [] { settings(written("de")); }, Shows::MainWindow, 0},
};

class StartupProcess : public ::testing::TestWithParam<Start> {};

TEST_P(StartupProcess, EndsWithItsStatusAndShowsOnlyItsWindow) {
    const Start& s = GetParam();
    TempDir capture;
    TempDir work;
    work.copy_flags();
    // prepare uses relative paths such as img/cn.png, so the working directory and its flags must
    // be in place first. The state is recorded after it, so that only changes made by the run
    // itself count.
    s.prepare();
    std::string before = settings_file_state();

    ProgramRun run(work.path(), capture.path());
    std::string title = s.shows == Shows::SettingsWindow ? kSettingsTitle
                        : s.shows == Shows::MainWindow   ? main_title("de")
                                                         : "";
    if (!title.empty()) {
        auto window = run.wait_for(title);
        ASSERT_TRUE(window) << "no window titled " << title << "; stderr: " << run.err();
        // rfind with position 0 matches only at the start. The position is left open, as it
        // depends on the screen, and the "+" makes sure the height ends there.
        const char* size = s.shows == Shows::MainWindow ? "1040x650+" : "460x130+";
        EXPECT_EQ(window->geometry.rfind(size, 0), 0u) << window->geometry;
        close_box(title);
    }
    // Waiting for the end comes before reading the report and standard error, so both are complete
    // when they are checked.
    EXPECT_EQ(run.finish(), s.status);

    auto mapped = run.mapped();
    if (title.empty()) {
        // The message is evaluated only when the check fails, and then the list has an element for
        // front().
        EXPECT_TRUE(mapped.empty()) << "mapped: " << mapped.front().title;
    } else {
        // Exactly one entry means that no second window appeared at any time, not even after the
        // first was closed.
        ASSERT_EQ(mapped.size(), 1u);
        EXPECT_EQ(mapped[0].title, title);
    }
    std::string err = run.err();
    if (s.status == 0) {
        EXPECT_EQ(err, "");
    } else {
        // A failure has to be reported as a single line that starts with the program's name.
        EXPECT_EQ(err.rfind("velqorin: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    EXPECT_EQ(settings_file_state(), before);
}

INSTANTIATE_TEST_SUITE_P(SettingsFiles, StartupProcess, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartupProcessClicks, SaveInTheSettingsWindowOpensTheMainWindowInThatLanguage) {
    TempDir capture;
    TempDir work;
    work.copy_flags();
    std::string flag, save;
    {
        // Builds the same window inside the test to learn where its widgets lie. The update is
        // needed because Tk works out sizes and positions only when it handles its pending layout
        // work. The block ends the interpreter before the program starts.
        tk::Interp interp;
        config::build_settings_window();
        tk::update();
        flag = centre(".flag_frame.flag_button_es");
        save = centre(".save_button");
    }

    ProgramRun run(work.path(), capture.path());
    auto window = run.wait_for(kSettingsTitle);
    ASSERT_TRUE(window) << run.err();
    // The flag must be clicked before Save, since it picks the language that Save then writes. No
    // settings file exists at this point, so the one decoded below was made by this run.
    click(window->id, {flag, save});
    ASSERT_TRUE(run.wait_for(main_title("es"))) << run.err();
    close_box(main_title("es"));
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(config::decode_config(testing_support::read(config::kSettingsFile), config::settings_passphrase()),
              "lang:es");
}

using StartupProcessLanguageChange = testing_support::WindowTest;

TEST_F(StartupProcessLanguageChange, FlagFromTheTopBarRewritesTheFileAndEndsWithStatusZero) {
    build("pl");
    int sw = std::stoi(tcl({"winfo", "screenwidth", "."}));
    int sh = std::stoi(tcl({"winfo", "screenheight", "."}));
    // The positions are measured on a window that has to lie wholly on the screen, or the mouse
    // could not reach every point.
    if (sw < 1040 || sh < 650) GTEST_SKIP() << "the main window does not fit on this screen";
    std::string change = centre(window::kFrameTop + ".settings_button");
    invoke(window::kFrameTop + ".settings_button");
    // The flag buttons exist only after Change has been pressed, so this one is measured after the
    // invoke above. The program is later clicked in the same order.
    std::string english = centre(window::state.flag_button[0]);
    // Takes the test's own window away before the program shows one with the same title.
    // GoogleTest calls TearDown again after the body, so it has to bear a second call.
    TearDown();

    TempDir capture;
    TempDir work;
    work.copy_flags();
    settings(written("pl"));
    ProgramRun run(work.path(), capture.path());
    auto window = run.wait_for(main_title("pl"));
    ASSERT_TRUE(window) << run.err();
    click(window->id, {change, english});
    ASSERT_TRUE(run.wait_for("Język zmieniony")) << "the box speaks the old language; " << run.err();
    close_box("Język zmieniony");
    // Only the message box was closed from outside, so the program must end its main window by
    // itself.
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(config::decode_config(testing_support::read(config::kSettingsFile), config::settings_passphrase()),
              "lang:en");
}

}  // namespace
