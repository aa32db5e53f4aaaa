#pragma once
// A small tmpfs mounted for one test and filled to its last block, so that writes into it
// fail with ENOSPC as on a full disk. Mounting needs root; `error()` says why it failed.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace testing_support {

class FullDisk {
public:
    explicit FullDisk(std::string folder) : folder_(std::move(folder)) {
        ::mkdir(folder_.c_str(), 0755);
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
            error_ = "cannot mount a tmpfs at " + folder_ + ": " + std::strerror(errno);
    }
    ~FullDisk() {
        if (!mounted()) return;
        // A working directory inside would keep the file system busy.
        std::error_code ec;
        if (std::filesystem::current_path(ec).string().rfind(folder_, 0) == 0)
            std::filesystem::current_path(std::filesystem::path(folder_).parent_path(), ec);
        if (::umount(folder_.c_str()) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool mounted() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    std::string file(const std::string& name) const { return folder_ + "/" + name; }

    // Takes every free block; after it not even one byte more can be written.
    void fill() const {
        int fd = ::open(file(kFiller).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return;
        const std::string chunk(4096, 'f');
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        ::close(fd);
    }

    // The names in the folder, the filler's among them.
    std::set<std::string> names() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder_)) out.insert(e.path().filename().string());
        return out;
    }

    static constexpr const char* kFiller = "filler";

private:
    std::string folder_, error_;
};

}  // namespace testing_support
