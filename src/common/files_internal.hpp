#pragma once
// For the tests only: what write_file_replacing does where the file system lacks unnamed
// temporary files.
#include <atomic>

namespace common::files_internal {

// While true, write_file_replacing writes through a named temporary file, as it does on
// a file system without O_TMPFILE.
extern std::atomic<bool> force_named_temporary;

}  // namespace common::files_internal
