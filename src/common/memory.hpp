#pragma once
// Large buffers without the cost of touching every page from one thread.
#include <cstddef>
#include <string>

namespace common {

// Resizes `s` to `n` bytes without writing the new bytes (their value is unspecified
// until the caller writes them); the new pages are touched by several threads at once,
// which is several times faster than a zero-fill on large buffers.
void resize_for_overwrite(std::string& s, std::size_t n);

// Runs f(begin, end) over [0, n) split into pieces on up to eight threads (one thread
// below `serial_below`); each piece's bounds are multiples of `align`.
template <typename F>
void parallel_pieces(std::size_t n, std::size_t align, std::size_t serial_below, F f);

unsigned worker_threads(std::size_t n, std::size_t serial_below);

}  // namespace common

#include <algorithm>
#include <thread>
#include <vector>

namespace common {

template <typename F>
void parallel_pieces(std::size_t n, std::size_t align, std::size_t serial_below, F f) {
    unsigned workers = worker_threads(n, serial_below);
    std::size_t piece = (n / workers) / align * align;
    if (workers == 1 || piece == 0) {
        f(std::size_t{0}, n);
        return;
    }
    std::vector<std::thread> threads;
    for (unsigned w = 0; w + 1 < workers; ++w) threads.emplace_back(f, w * piece, (w + 1) * piece);
    f((workers - 1) * piece, n);
    for (auto& t : threads) t.join();
}

}  // namespace common
