// Inputs past the largest size the program can take back: the error box, and nothing
// written or changed. The large files are sparse, so they cost no disk and little time.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "common/base64.hpp"
#include "engine/limits.hpp"
#include "workflow_fixture.hpp"

using namespace testing_support;

namespace {

// A file of `size` bytes that begins with `head`; the rest is a hole (zero bytes). It lies
// in /dev/shm where there is one: holes of a disk's file system read ten times slower.
class SparseFile {
public:
    SparseFile(const std::string& fallback_dir, const std::string& name, const std::string& head, std::size_t size) {
        path_ = (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : fallback_dir) + "/velqorin-" +
                std::to_string(getpid()) + "-" + name;
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ok_ = fd >= 0 && ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
              ::ftruncate(fd, static_cast<off_t>(size)) == 0;
        if (fd >= 0) ::close(fd);
    }
    ~SparseFile() { ::unlink(path_.c_str()); }
    const std::string& path() const { return path_; }
    bool ok() const { return ok_; }

private:
    std::string path_;
    bool ok_ = false;
};

class LargeInput : public WorkflowTest {
protected:
    void SetUp() override {
        build();
        to_file_mode();
        set_questions({"q1", "q2", "q3", "q4", "q5", "q6"});
        set_answers({"a1", "a2", "a3", "a4", "a5", "a6"});
    }
};

TEST_F(LargeInput, EncryptRefusesAFileOneByteOverTheLimit) {
    SparseFile big(dir->path(), "big.bin", "x", functions::max_plaintext_size() + 1);
    ASSERT_TRUE(big.ok());
    std::string target = dir->file("big.vqx");
    encrypt_file(big.path(), target);
    EXPECT_EQ(box_texts(), std::vector<std::string>{
                               "Error / The file is larger than 1535 MiB, the largest this program can encrypt."});
    EXPECT_TRUE(save_dialog->calls.empty());
    EXPECT_FALSE(exists(target));
}

TEST_F(LargeInput, ProcessRefusesABodyLongerThanATclString) {
    // An unsealed package whose body is one byte over 2^31 - 1: made by encrypting a file
    // of 1536 MiB, it could never be put into the input box.
    std::string head = common::base64_encode("q1#!$#q2#!$#q3#!$#q4#!$#q5#!$#q6") + ":";
    SparseFile vqx(dir->path(), "big.vqx", head, head.size() + functions::kMaxTclString + 1);
    ASSERT_TRUE(vqx.ok());
    std::vector<std::string> before = questions();
    choose_file(vqx.path());
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Error / This encrypted file holds more than 1535 MiB, the "
                                                    "largest this program can decrypt."});
    EXPECT_EQ(questions(), before);
    EXPECT_EQ(input(), "");
}

#if !defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves terabytes of address space for itself, so an address-space cap
// cannot stand for a machine short of memory there.
TEST_F(LargeInput, RunningOutOfMemoryEndsTheActionWithABox) {
    SparseFile big(dir->path(), "big.bin", "x", std::size_t{1} << 30);
    ASSERT_TRUE(big.ok());
    std::string target = dir->file("big.vqx");
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    std::size_t used = 0;
    {
        std::ifstream statm("/proc/self/statm");
        statm >> used;
    }
    rlimit tight = old;
    tight.rlim_cur = used * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + (std::size_t{512} << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    encrypt_file(big.path(), target);
    setrlimit(RLIMIT_AS, &old);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Error / Not enough memory to finish this action."});
    EXPECT_FALSE(exists(target));
}
#endif

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// Runs the event loop one event or idle task at a time until nothing has come for
// `quiet` seconds; returns the longest single pass, which is what a user feels.
double longest_event_loop_pass(double quiet) {
    double longest = 0;
    auto last = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - last).count() < quiet) {
        auto start = Clock::now();
        bool did = Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS) != 0;
        longest = std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
        if (did)
            last = Clock::now();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return longest;
}

TEST_F(LargeInput, TheWindowAnswersAtOnceAfterALargeBodyGoesIntoTheHiddenBox) {
    // A body of 48 MiB: the hidden box, once shown at start, used to lay it out in one
    // idle pass of about half a second (several seconds on a loaded machine).
    std::string body(48u << 20, 'A');
    std::string vqx = dir->file("large.vqx");
    write(vqx, common::base64_encode("q1#!$#q2#!$#q3#!$#q4#!$#q5#!$#q6") + ":" + body);
    longest_event_loop_pass(0.2);
    open_dialog->answers.push_back(vqx);
    tcl({window::state.file_button, "invoke"});  // Process, without the fixture's update
    EXPECT_LT(longest_event_loop_pass(0.5), 0.15);
    EXPECT_EQ(input().size(), body.size());  // Decrypt still reads the body from the box
    EXPECT_EQ(box_texts(), std::vector<std::string>{});
}

}  // namespace

namespace {

// Runs the event loop for `seconds`; returns the time it spent working rather than waiting.
double busy_for(double seconds) {
    double busy = 0;
    auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (Clock::now() < end) {
        auto start = Clock::now();
        bool did = Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS) != 0;
        if (did)
            busy += std::chrono::duration<double>(Clock::now() - start).count();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return busy;
}

TEST_F(LargeInput, ALongPackageInTheOutputBoxLeavesTheWindowIdle) {
    // The package of a 100 KB text is one line of 137 KB: laid out as one stretch of text it
    // kept the window busy for seconds after Encrypt. Half a second of layout is the
    // toolkit's own.
    to_text_mode();
    std::string text;
    for (int i = 0; i < 1000; ++i) text += std::string(99, static_cast<char>('a' + i % 26)) + "\n";
    set_input(text);
    busy_for(0.5);
    tcl({".encrypt_button", "invoke"});
    // Nothing of the line's layout is left to idle work, whose passes over a long line start
    // cheap and grow to most of a second (a 1 MiB text: minutes of a slow window).
    EXPECT_EQ(tcl({window::kTextOutput, "pendingsync"}), "0");
    EXPECT_LT(busy_for(3.0), 1.5);  // about 0.5 s; laid out as one stretch, the whole 3 s
    std::string package = output();
    EXPECT_GT(package.size(), 130000u);
    EXPECT_EQ(package.find('\n'), std::string::npos);  // still one line, as it was made
    EXPECT_EQ(tcl({window::kTextOutput, "count", "-lines", "1.0", "end-1c"}), "0");
    invoke(".mode_button");  // the package processes and decrypts to the text from the box
    to_text_mode();
    set_input(package);
    process();  // the body takes the package's place in the input box
    EXPECT_EQ(tcl({window::state.text_entry, "pendingsync"}), "0");
    set_answers({"a1", "a2", "a3", "a4", "a5", "a6"});
    decrypt();
    EXPECT_EQ(output(), text);
}

}  // namespace
