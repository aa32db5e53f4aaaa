#pragma once
// For the tests only: what write_file_replacing does where the file system lacks unnamed
// temporary files, where a signal comes at a bad moment, or where a call fails.
#include <atomic>

namespace common::files_internal {

// While true, write_file_replacing writes through a named temporary file, as it does on
// a file system without O_TMPFILE.
extern std::atomic<bool> force_named_temporary;

// When set, runs while a temporary file is being given its name, with the signals that
// remove it held off in the writing thread: a test sends itself a signal there.
extern void (*while_naming)();

// When set, runs in the removal handler between taking the file's name and removing it:
// a test raises a second signal there.
extern void (*while_removing)();

// When set, asked before each step named here; what it returns is the error that step then
// fails with (0: none). Steps: "write" (a write of the temporary file), "write in place"
// (a write into the target itself), "close" (the temporary file's close), "folder fsync".
extern int (*fault)(const char* step);

}  // namespace common::files_internal
