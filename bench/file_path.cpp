// The file-mode path of Encrypt and Decrypt without the window, as bench/compare times it:
//   file_path encrypt IN OUT.vqx   read, encrypt_filebin, build the package, write
//   file_path decrypt IN.vqx OUT   read, split, decrypt_filebin, write
// Prints the peak resident memory in KiB on standard error.
#include <sys/resource.h>

#include <iostream>

#include "common/base64.hpp"
#include "common/files.hpp"
#include "engine/functions.hpp"
#include "workflows/package.hpp"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: file_path encrypt|decrypt IN OUT\n";
        return 2;
    }
    const std::string mode = argv[1], q[6] = {"q1", "q2", "q3", "q4", "q5", "q6"},
                      a[6] = {"a1", "a2", "a3", "a4", "a5", "a6"};
    try {
        if (mode == "encrypt") {
            std::string body = functions::encrypt_filebin(common::read_file(argv[2]), q[0], q[1], q[2], q[3], q[4],
                                                          q[5], a[0], a[1], a[2], a[3], a[4], a[5]);
            std::string question_block = common::base64_encode(workflows::join_questions(q));
            common::write_file_replacing(argv[3], {question_block + ":", body});
        } else {
            std::string package = common::read_file(argv[2]);
            std::string_view body = workflows::split_package(package).body_part;
            std::string plain = functions::decrypt_filebin(body, q[0], q[1], q[2], q[3], q[4], q[5], a[0], a[1], a[2],
                                                           a[3], a[4], a[5]);
            common::write_file_replacing(argv[3], plain);
        }
    } catch (const std::exception& e) {
        std::cerr << "file_path: " << e.what() << "\n";
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cerr << "peak_rss_kib " << usage.ru_maxrss << "\n";
    return 0;
}
