// One piece of work run on every entry of an archive, on one thread or on
// several, with each entry's outcome reported in the archive's order.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "entry_options.h"

class TwZip;
class TwZipEntry;

namespace odzip {

class ProgressBar;

// What a command does with one entry; true on success. Called on several
// threads at once when more than one job runs.
using EntryWork = std::function<bool(TwZipEntry&)>;

// Runs work on every entry of zip (opened with options) and returns how many
// failed. A failing entry prints "odzip COMMAND: failed: NAME" and its log to
// standard error; with --verbose-log every other entry prints its log. With
// jobs > 1 that many threads decode entries at the same time, each over its
// own archive object opened like zip, and the reports and the bar still come
// in entry order, exactly as one job would print them.
int runEntries(TwZip& zip, const EntryOptions& options, const char* command, unsigned jobs, ProgressBar* bar,
               const EntryWork& work);

// The uncompressed size of every entry, in the archive's order.
std::vector<std::uint64_t> entrySizes(TwZip& zip);

// True when extracting the entries in any order gives what extracting them
// in the archive's order gives: no two entries write the same output path,
// and no file is written where another entry needs a folder. Paths are
// compared without case, any character outside ASCII matching any other, so
// that a doubt counts as a clash.
bool outputPathsIndependent(TwZip& zip);

}  // namespace odzip
