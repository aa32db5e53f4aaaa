// The file-mode path of Encrypt and Decrypt without the window, as bench/compare times it:
//   file_path encrypt IN OUT.vqx   read, encrypt_filebin, build the package, write
//   file_path decrypt IN.vqx OUT   read, split, decrypt_filebin, write
// Prints the peak resident memory in KiB on standard error, and with VELQORIN_PHASES=1 the
// seconds of each phase: read, engine, write (fsync excluded) and fsync.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "common/base64.hpp"
#include "common/files.hpp"
#include "engine/functions.hpp"
#include "engine/limits.hpp"
#include "workflows/package.hpp"

namespace {

using Clock = std::chrono::steady_clock;
double g_fsync_seconds = 0;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// The writer's fsync calls come here, so that the time the disk takes shows apart from
// the time of writing.
extern "C" int fsync(int fd) {
    auto start = Clock::now();
    int result = static_cast<int>(::syscall(SYS_fsync, fd));
    g_fsync_seconds += since(start);
    return result;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: file_path encrypt|decrypt IN OUT\n");
        return 2;
    }
    const std::string mode = argv[1], q[6] = {"q1", "q2", "q3", "q4", "q5", "q6"},
                      a[6] = {"a1", "a2", "a3", "a4", "a5", "a6"};
    // Declared out here: the big buffers go with the process, freeing them would only cost time.
    std::string package, body, head;
    common::Placed plain;
    std::optional<std::string> back;
    double read = 0, engine = 0, write = 0;
    try {
        auto start = Clock::now();
        if (mode == "encrypt") {
            plain = common::read_file(argv[2], functions::max_plaintext_size(), functions::plaintext_layout);
            read = since(start);
            start = Clock::now();
            body = functions::encrypt_filebin(std::move(plain), q[0], q[1], q[2], q[3], q[4], q[5], a[0], a[1], a[2],
                                              a[3], a[4], a[5]);
            head = common::base64_encode(workflows::join_questions(q)) + ":";
            engine = since(start);
            start = Clock::now();
            common::write_file_replacing(argv[3], {head, body});
            write = since(start);
        } else {
            package = common::read_file(argv[2], functions::max_package_file_size());
            read = since(start);
            start = Clock::now();
            std::string_view b = workflows::split_package_file(package).body_part;
            back = functions::decrypt_filebin_checked(b, q[0], q[1], q[2], q[3], q[4], q[5], a[0], a[1], a[2], a[3],
                                                      a[4], a[5]);
            engine = since(start);
            if (!back) return 1;
            // As Decrypt lets go of its copy of the body before it writes: the pages come
            // back for the plaintext's write.
            package = std::string();
            start = Clock::now();
            common::write_file_replacing(argv[3], *back);
            write = since(start);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "file_path: %s\n", e.what());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const char* phases = std::getenv("VELQORIN_PHASES");
    if (phases && *phases == '1')
        std::fprintf(stderr, "phases read %.3f engine %.3f write %.3f fsync %.3f\n", read, engine,
                     write - g_fsync_seconds, g_fsync_seconds);
    std::fprintf(stderr, "peak_rss_kib %ld\n", usage.ru_maxrss);
    std::fflush(stderr);
    std::_Exit(0);
}
