// The libFuzzer entry of every target: VELQORIN_FUZZ_CHECK names the check it runs.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "checks.hpp"

namespace {

std::string g_work_dir;
int g_start_dir = -1;

void remove_work_dir() {
    std::error_code ec;
    std::filesystem::remove_all(g_work_dir, ec);
}

}  // namespace

// The config target writes config.ini in the working directory: each call runs in a
// fresh folder of its own, never in the one the fuzzer was started from, whose relative
// corpus and artifact paths libFuzzer goes on using between calls.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/velqorin-fuzz-XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) abort();
    g_work_dir = tmpl;
    atexit(remove_work_dir);
    g_start_dir = ::open(".", O_RDONLY | O_DIRECTORY);
    if (g_start_dir < 0) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (::chdir(g_work_dir.c_str()) != 0) abort();
    VELQORIN_FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(data), size));
    if (::fchdir(g_start_dir) != 0) abort();
    return 0;
}
