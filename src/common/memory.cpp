// Built as C++23 for std::string::resize_and_overwrite, which C++20 lacks; the string's
// layout is the same in both.
#include "common/memory.hpp"

#include <atomic>
#include <cerrno>
#include <mutex>

namespace common {

namespace {

std::atomic<long> g_thread_starts_left{-1};

std::atomic<bool> g_counts_scripted{false};
std::mutex g_counts_mutex;
std::vector<unsigned> g_counts;  // the scripted counts still to come, the last kept
std::size_t g_counts_next = 0;
std::vector<CountRead> g_count_reads;

unsigned processor_count(std::size_t n) {
    if (g_counts_scripted.load(std::memory_order_acquire)) {
        std::lock_guard lock(g_counts_mutex);
        if (!g_counts.empty()) {
            unsigned count = g_counts[g_counts_next];
            if (g_counts_next + 1 < g_counts.size()) ++g_counts_next;
            g_count_reads.push_back({n, count});
            return count;
        }
    }
    return std::thread::hardware_concurrency();
}

}  // namespace

void check_thread_start() {
    long left = g_thread_starts_left.load();
    while (left >= 0) {
        if (left == 0) throw std::system_error(EAGAIN, std::generic_category(), "cannot start a thread");
        if (g_thread_starts_left.compare_exchange_weak(left, left - 1)) return;
    }
}

void set_thread_start_budget(long n) {
    g_thread_starts_left.store(n < 0 ? -1 : n);
}

void set_processor_counts(std::vector<unsigned> counts) {
    std::lock_guard lock(g_counts_mutex);
    g_counts = std::move(counts);
    g_counts_next = 0;
    g_count_reads.clear();
    g_counts_scripted.store(!g_counts.empty(), std::memory_order_release);
}

unsigned worker_threads(std::size_t n, std::size_t serial_below) {
    if (n < serial_below) return 1;
    return std::clamp(processor_count(n), 1u, 8u);
}

std::vector<CountRead> processor_count_reads() {
    std::lock_guard lock(g_counts_mutex);
    return g_count_reads;
}

void resize_for_overwrite(std::string& s, std::size_t n) {
    std::size_t old = s.size();
    // The size passed to the operation can be the grown capacity (GCC 12), so the
    // requested size is returned as it was asked.
    s.resize_and_overwrite(n, [n](char*, std::size_t) { return n; });
    if (n <= old) return;
    char* p = s.data() + old;
    constexpr std::size_t kPage = 4096;
    parallel_pieces(n - old, kPage, std::size_t{16} << 20, [p](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; i += kPage) p[i] = 0;
    });
}

}  // namespace common
