#pragma once
// Shared test fixtures: a temporary working directory and recorders that stand in for
// the toolkit's modal boxes and file dialogs.
#include <gtest/gtest.h>

#include <deque>
#include <ios>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// The project's source folder (for img/ and tests/fixtures/).
std::string source_dir();
std::string fixture(const std::string& name);  // contents of tests/fixtures/<name>

// Makes a fresh temporary directory and makes it the working directory; the earlier
// working directory comes back and the folder is removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void copy_flags() const;  // img/*.png of the project into this directory

private:
    std::string path_;
    std::string previous_;
};

void write(const std::string& path, const std::string& data);
std::string read(const std::string& path);
bool exists(const std::string& path);

// The bytes a string of hexadecimal digits names.
std::string unhex(const std::string& hex);
// Large byte strings compared without printing them: a failure tells their lengths, or
// how many bytes differ and where the first one is.
::testing::AssertionResult same_bytes(std::string_view got, std::string_view wanted);

// While it lives, writes past `bytes` fail with EFBIG, as on a full disk (root is not
// exempt from this limit, as it is from permission bits). The limit holds for the test's
// own output too when that goes to a file: the standard streams it leaves failed get their
// earlier state back at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long old_limit_;
    void (*old_handler_)(int);
    std::ios::iostate old_states_[3];  // std::cout, std::cerr, std::clog
};

// Replaces a command of the current interpreter (tk_messageBox, tk_getSaveFile …) by a
// recorder of its options; each call answers with the next scripted answer, or "".
struct Call {
    std::map<std::string, std::string> options;
    std::string operator[](const std::string& option) const;
};
class Recorder {
public:
    explicit Recorder(const std::string& command);
    std::vector<Call> calls;
    std::deque<std::string> answers;
};

}  // namespace testing_support
