#pragma once
// Large buffers without the cost of touching every page from one thread.
#include <cstddef>
#include <string>
#include <vector>

namespace common {

// Resizes `s` to `n` bytes without writing the new bytes (their value is unspecified
// until the caller writes them); the new pages are touched by several threads at once,
// which is several times faster than a zero-fill on large buffers.
void resize_for_overwrite(std::string& s, std::size_t n);

// Runs f(begin, end) over [0, n) split into pieces on up to eight threads (one thread
// below `serial_below`); each piece's bounds are multiples of `align`.
template <typename F>
void parallel_pieces(std::size_t n, std::size_t align, std::size_t serial_below, F f);

// How many threads work of `n` bytes goes on: the processor count, 1 to 8 (1 below
// `serial_below`). A caller that sizes its own pieces reads it once and hands it to
// run_pieces, since a second read can differ.
unsigned worker_threads(std::size_t n, std::size_t serial_below);

// Runs f(w * piece, (w + 1) * piece) for each w < workers - 1 at once, and on this thread
// f((workers - 1) * piece, n).
template <typename F>
void run_pieces(unsigned workers, std::size_t piece, std::size_t n, F f);

// Throws std::system_error as std::thread does when the system cannot start a thread,
// once the tests' budget of starts is spent.
void check_thread_start();
// Tests: every thread start after the next `n` fails (negative: none fails).
void set_thread_start_budget(long n);
// Tests: the next reads of the processor count give `counts` in turn, then the last of
// them for good (none: the system's own count again).
void set_processor_counts(std::vector<unsigned> counts);
// Tests: the reads of the processor count since set_processor_counts scripted them, in
// order: the size of the work each was read for, and the count it gave.
struct CountRead {
    std::size_t n;
    unsigned count;
};
std::vector<CountRead> processor_count_reads();

}  // namespace common

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace common {

// Helper threads, joined however the scope that holds them ends. A piece of work whose
// thread cannot be started (no threads or memory left) runs on the calling thread
// instead, at once: slower, but the same result.
class Helpers {
public:
    explicit Helpers(std::size_t most) { threads_.reserve(most); }
    ~Helpers() { join(); }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    template <typename F>
    void run(F f) {
        if (threads_.size() < threads_.capacity()) {
            try {
                check_thread_start();
                threads_.emplace_back(f);
                return;
            } catch (const std::exception&) {  // std::system_error, or no memory for the thread
            }
        }
        f();
    }
    void join() {
        for (auto& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

private:
    std::vector<std::thread> threads_;
};

template <typename F>
void run_pieces(unsigned workers, std::size_t piece, std::size_t n, F f) {
    if (workers <= 1) {
        f(std::size_t{0}, n);
        return;
    }
    Helpers helpers(workers - 1);
    for (unsigned w = 0; w + 1 < workers; ++w) helpers.run([&f, w, piece] { f(w * piece, (w + 1) * piece); });
    f((workers - 1) * piece, n);
    helpers.join();
}

template <typename F>
void parallel_pieces(std::size_t n, std::size_t align, std::size_t serial_below, F f) {
    unsigned workers = worker_threads(n, serial_below);
    std::size_t piece = (n / workers) / align * align;
    run_pieces(piece == 0 ? 1 : workers, piece, n, f);
}

}  // namespace common
