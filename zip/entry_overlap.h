// The overlap check: before the first entry of an archive is decoded, the
// bytes each entry occupies (local header and data) are compared with every
// other entry's and with the central directory. Entries that share bytes are
// marked; the dispatch refuses them. Honest archives never overlap, while a
// few kilobytes of data referenced by many entries is how the smallest
// archives claim gigabytes.
#pragma once

class LogBase;
class ZipSystem;

namespace od {

// Marks the overlapping entries of the archive once (later calls return at
// once). Entries whose headers cannot be read, and entries without data,
// take no part. Sorted once: O(n log n) in the number of entries.
void checkEntryOverlaps(ZipSystem& zip, LogBase& log);

}  // namespace od
