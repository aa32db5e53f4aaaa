#include "support/support.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "common/crypto.hpp"
#include "toolkit/tk.hpp"

namespace testing_support {

namespace {

// Every test draws its IVs from a generator seeded by its own name: a wrong answer that
// by chance leaves a valid padding (one time in 256) then fails the same way each run,
// instead of now and then.
class RepeatableIvs : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        std::string name = std::string(test.test_suite_name()) + "." + test.name();
        // The generator is shared because copies of the std::function must advance one sequence,
        // not each repeat it.
        auto rng = std::make_shared<std::mt19937_64>(std::hash<std::string>{}(name));
        common::set_random_source([rng](char* out, std::size_t size) {
            for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((*rng)());
        });
    }
    void OnTestEnd(const ::testing::TestInfo&) override { common::set_random_source(nullptr); }
};

// Initialising this constant registers the listener, and gtest then owns and deletes it.
const bool repeatable_ivs_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RepeatableIvs);
    return true;
}();

}  // namespace

std::string source_dir() {
    return VELQORIN_SOURCE_DIR;
}

std::string fixture(const std::string& name) {
    return read(source_dir() + "/tests/fixtures/" + name);
}

TempDir::TempDir() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/velqorin-test-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer.
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The working directory is restored before the folder is removed. The error codes keep the
    // destructor from throwing.
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::copy_flags() const {
    std::filesystem::create_directories(path_ + "/img");
    for (const char* name : {"gb.png", "pl.png", "de.png", "es.png", "cn.png"})
        std::filesystem::copy_file(source_dir() + "/img/" + name, path_ + "/img/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
}

void write(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

::testing::AssertionResult same_bytes(std::string_view got, std::string_view wanted) {
    if (got.size() != wanted.size())
        return ::testing::AssertionFailure() << got.size() << " bytes, not the " << wanted.size() << " expected";
    std::size_t wrong = 0, first = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != wanted[i] && wrong++ == 0) first = i;
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " wrong bytes, the first at " << first;
}

bool exists(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

namespace {
std::ostream* const kStandardStreams[] = {&std::cout, &std::cerr, &std::clog};
}  // namespace

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    for (std::size_t i = 0; i < std::size(kStandardStreams); ++i) old_states_[i] = kStandardStreams[i]->rdstate();
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    old_limit_ = limit.rlim_cur;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = old_limit_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, old_handler_);
    for (std::size_t i = 0; i < std::size(kStandardStreams); ++i) kStandardStreams[i]->clear(old_states_[i]);
}

std::string Call::operator[](const std::string& option) const {
    // find leaves the map unchanged, so asking for an absent option does not add it.
    auto it = options.find(option);
    return it == options.end() ? std::string() : it->second;
}

Recorder::Recorder(const std::string& command) {
    // The lambda holds this, so the Recorder must stay in place for as long as the command can be
    // called.
    tk::create_command(command, [this](const std::vector<std::string>& args) {
        Call call;
        // Arguments are read as option and value pairs; a last one without a value is ignored.
        for (std::size_t i = 0; i + 1 < args.size(); i += 2) call.options[args[i]] = args[i + 1];
        calls.push_back(call);
        if (answers.empty()) return std::string();
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    });
}

}  // namespace testing_support
