#pragma once
// For the tests only: what write_file_replacing does where the file system lacks unnamed
// temporary files.
#include <atomic>

namespace common::files_internal {

// While true, write_file_replacing writes through a named temporary file, as it does on
// a file system without O_TMPFILE.
extern std::atomic<bool> force_named_temporary;

// When set, runs while a temporary file is being given its name, with the signals that
// remove it held off in the writing thread: a test sends itself a signal there.
extern void (*while_naming)();

}  // namespace common::files_internal
