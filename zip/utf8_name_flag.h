// Marking the entry names of an archive held in memory as UTF-8: bit 11 of
// the general-purpose flags, set in the central and the local header. A
// reader that takes unflagged names in some fixed code page then reads them
// as they were written. Nothing else changes (data, sizes and CRCs stay).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LogBase;

namespace od {

enum class NameFlagState {
    kAlreadyUtf8,        // flagged, and the stored bytes are UTF-8
    kMarked,             // unflagged UTF-8 (plain ASCII included): flagged now
    kUnicodePathField,   // unflagged, not UTF-8, named by its Unicode path field
    kUtf16Le,            // unflagged UTF-16LE text (zero bytes give it away), no Unicode path field
    kNotUtf8,            // unflagged, neither UTF-8 nor UTF-16LE, no Unicode path field
    kFlaggedNotUtf8,     // flagged, but the stored bytes are not UTF-8
};

struct EntryNameFlag {
    std::string storedName;  // the central header's name bytes
    std::string name;        // UTF-8, as a reader using `codePage` sees it afterwards
    NameFlagState state = NameFlagState::kAlreadyUtf8;
};

// Sets the UTF-8 flag of every unflagged entry whose stored name is UTF-8,
// and reports each entry in central directory order with the name a reader
// that decodes unflagged names in `codePage` gets afterwards. False (logged),
// with the bytes unchanged, when the central directory cannot be read or an
// entry's local header is not where its central header says.
bool markUtf8Names(std::vector<std::uint8_t>& archive, std::uint32_t codePage, std::vector<EntryNameFlag>& entries,
                   LogBase& log);

}  // namespace od
