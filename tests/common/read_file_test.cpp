// Reading an input whole, up to a maximum size, and into a buffer laid out for its user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include "common/errors.hpp"
#include "common/files.hpp"
#include "support/support.hpp"

using namespace common;
using testing_support::TempDir;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A named pipe that `bytes` bytes (all of them 'p') go into, or an endless stream when
// `bytes` is negative; the writer stops when the reader has gone.
class Pipe {
public:
    explicit Pipe(long long bytes) {
        ::mkfifo(kName, 0600);
        // Read and write at once: the pipe never waits for a partner, and always has a writer
        // until the writer closes it.
        fd_ = ::open(kName, O_RDWR | O_NONBLOCK);
        writer_ = std::thread([this, bytes] {
            char buf[65536];
            std::memset(buf, 'p', sizeof buf);
            long long left = bytes;
            while (!stop_ && left != 0) {
                std::size_t want = left < 0 ? sizeof buf : std::min<std::size_t>(sizeof buf, left);
                ssize_t n = ::write(fd_, buf, want);
                if (n > 0 && left > 0) left -= n;
                if (n < 0) std::this_thread::yield();
            }
            // Wait until the pipe is empty, then let the reader see its end.
            int queued = 1;
            while (!stop_ && ::ioctl(fd_, FIONREAD, &queued) == 0 && queued > 0) std::this_thread::yield();
            ::close(fd_);
            closed_ = true;
        });
    }
    ~Pipe() {
        stop_ = true;
        writer_.join();
        ::unlink(kName);
    }
    static constexpr const char* kName = "pipe";

private:
    int fd_ = -1;
    std::atomic<bool> stop_{false}, closed_{false};
    std::thread writer_;
};

Layout odd_layout(std::size_t n) {
    return {n / 3 + 7, 5};  // a room that changes with the size
}

}  // namespace

TEST(ReadFile, StopsPastTheMaximum) {
    TempDir dir;
    try {
        read_file("/dev/zero", kMiB);
        FAIL() << "/dev/zero was read whole";
    } catch (const TooLargeError& e) {
        EXPECT_NE(std::string(e.what()).find("1 MiB"), std::string::npos) << e.what();
    }
    {
        Pipe endless(-1);
        EXPECT_THROW(read_file(Pipe::kName, 2 * kMiB), TooLargeError);
    }
    testing_support::write("file.bin", std::string(kMiB, 'f'));
    EXPECT_EQ(read_file("file.bin", kMiB).size(), kMiB) << "exactly the maximum is read";
    EXPECT_THROW(read_file("file.bin", kMiB - 1), TooLargeError);
    for (std::size_t bytes : {kMiB, kMiB + 1}) {
        Pipe pipe(static_cast<long long>(bytes));
        if (bytes == kMiB)
            EXPECT_EQ(read_file(Pipe::kName, kMiB), std::string(kMiB, 'p'));
        else
            EXPECT_THROW(read_file(Pipe::kName, kMiB), TooLargeError);
    }
}

TEST(ReadFile, KeepsItsOtherBehaviour) {
    TempDir dir;
    ::mkdir("folder", 0700);
    try {
        read_file("folder", kMiB);
        FAIL();
    } catch (const TooLargeError&) {
        FAIL() << "a folder is no large input";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find(std::strerror(EISDIR)), std::string::npos) << e.what();
    }
    EXPECT_THROW(read_file("missing", kMiB), FileError);
    // A pipe with nobody writing opens at once and reads as empty.
    ::mkfifo("lonely", 0600);
    EXPECT_EQ(read_file("lonely", kMiB), "");
}

TEST(ReadFile, LaysTheBytesOutForTheirSize) {
    TempDir dir;
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    testing_support::write("file.bin", bytes);
    Placed file = read_file("file.bin", kMiB, odd_layout);
    EXPECT_EQ(file.offset, odd_layout(bytes.size()).before);
    EXPECT_EQ(file.buffer.size(), file.offset + bytes.size() + 5);
    EXPECT_TRUE(file.view() == bytes);

    // The size of a pipe is not known before it is read: the layout is mended after.
    for (long long n : {0LL, 1LL, 70000LL, 300000LL}) {
        Pipe pipe(n);
        Placed piped = read_file(Pipe::kName, kMiB, odd_layout);
        EXPECT_EQ(piped.size, static_cast<std::size_t>(n));
        EXPECT_EQ(piped.offset, odd_layout(n).before) << n;
        EXPECT_EQ(piped.buffer.size(), piped.offset + n + 5) << n;
        EXPECT_TRUE(piped.view() == std::string(n, 'p')) << n;
    }
}

// Running out of memory part-way (here: the layout throws as an allocation would) must not
// leave the file open: every "Not enough memory" box would cost a descriptor.
TEST(ReadFile, ClosesTheFileWhenMemoryRunsOut) {
    TempDir dir;
    std::string path = dir.path() + "/in.bin";
    testing_support::write(path, std::string(1000, 'x'));
    auto open_descriptors = [] {
        int n = 0;
        for (int fd = 0; fd < 1024; ++fd) n += ::fcntl(fd, F_GETFD) != -1;
        return n;
    };
    int before = open_descriptors();
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(read_file(path, 1 << 20, [](std::size_t) -> Layout { throw std::bad_alloc(); }), std::bad_alloc);
    EXPECT_EQ(open_descriptors(), before);
}
