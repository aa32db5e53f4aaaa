// Running out of memory at any allocation of a write leaves no descriptor open, and the old
// file and its folder as they were. This test program's operator new fails on demand.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <vector>

#include "common/files.hpp"
#include "support/support.hpp"
#include "temporaries.hpp"

namespace {
// Allocations left in this thread before one fails; negative: none fails.
thread_local long g_allocations_left = -1;
}  // namespace

// This operator new takes its memory from malloc, so free is its match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    if (g_allocations_left == 0) throw std::bad_alloc();
    if (g_allocations_left > 0) --g_allocations_left;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace

TEST_P(Temporaries, RunningOutOfMemoryLeavesNoDescriptorOpen) {
    testing_support::TempDir dir;
    // Descriptors numbered from 10 up, as in the program, whose toolkit holds a few open:
    // their names under /proc then no longer fit a string's own room.
    std::vector<int> held;
    while (held.empty() || held.back() < 10) held.push_back(::dup(0));
    const std::string target = dir.file("target.txt");  // long enough that copies of it allocate
    int failures = 0;
    for (long allowed = 0;; ++allowed) {
        SCOPED_TRACE(allowed);
        testing_support::write(target, "old");
        std::size_t before = open_descriptors();
        bool done = false;
        g_allocations_left = allowed;
        try {
            common::write_file_replacing(target, "new");
            done = true;
        } catch (const std::bad_alloc&) {
            ++failures;
        }
        g_allocations_left = -1;
        EXPECT_EQ(open_descriptors(), before);
        EXPECT_EQ(testing_support::read(target), done ? "new" : "old");
        EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"target.txt"});
        if (done || allowed == 1000) break;
    }
    EXPECT_GT(failures, 0) << "no allocation failed";
    for (int fd : held) ::close(fd);
}
