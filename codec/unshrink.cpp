// The unshrink decoder.
//
// The dictionary maps each code above 256 to a prefix code and a last byte.
// Free codes are handed out lowest first: at the start 257 and up, after a
// partial clear the codes it freed. A code read before the entry it names is
// complete is the one being defined by this very step (the LZW "KwKwK"
// case): the previous string plus its own first byte. A partial clear can
// leave entries whose prefix was freed, or that name themselves; they are
// kept as the compressor keeps them, and reading one fails.
#include "codec/unshrink.h"

#include <array>
#include <memory>
#include <new>

#include "base/log_base.h"
#include "codec/lsb_bit_reader.h"
#include "codec/output_window.h"

namespace {

constexpr unsigned kMinCodeSize = 9;
constexpr unsigned kMaxCodeSize = 13;
constexpr unsigned kCodes = 1u << kMaxCodeSize;
constexpr std::uint16_t kControl = 256;  // followed by 1 (code size + 1) or 2 (partial clear)
constexpr std::uint16_t kFirstFree = 257;
constexpr std::uint16_t kUnused = 0xFFFF;  // prefix of a code with no entry
constexpr int kNoCode = -1;
static_assert(kCodes <= OutputWindow::kMaxPut, "a whole string fits the window");

class Dictionary {
public:
    Dictionary() {
        for (unsigned c = 0; c < kCodes; ++c) {
            prefix_[c] = kUnused;
            suffix_[c] = static_cast<std::uint8_t>(c);
        }
        freeCount_ = 0;
        for (unsigned c = kFirstFree; c < kCodes; ++c) free_[freeCount_++] = static_cast<std::uint16_t>(c);
    }

    bool defined(unsigned code) const { return code < kControl || prefix_[code] != kUnused; }
    int nextFree() const { return freeNext_ < freeCount_ ? free_[freeNext_] : kNoCode; }

    void define(unsigned code, unsigned prefix, std::uint8_t last) {
        prefix_[code] = static_cast<std::uint16_t>(prefix);
        suffix_[code] = last;
    }
    // Gives the next free code the string prefix + last; nothing when the
    // dictionary is full.
    void add(unsigned prefix, std::uint8_t last) {
        if (freeNext_ < freeCount_) define(free_[freeNext_++], prefix, last);
    }

    // Frees every code that is no other code's prefix.
    void partialClear() {
        std::array<bool, kCodes> isPrefix{};
        for (unsigned c = kFirstFree; c < kCodes; ++c) {
            if (prefix_[c] != kUnused) isPrefix[prefix_[c]] = true;
        }
        freeCount_ = freeNext_ = 0;
        for (unsigned c = kFirstFree; c < kCodes; ++c) {
            if (isPrefix[c]) continue;
            prefix_[c] = kUnused;
            free_[freeCount_++] = static_cast<std::uint16_t>(c);
        }
    }

    // The string of a defined code, written backwards to the end of stack;
    // its length, or 0 when the chain breaks (a freed prefix) or loops.
    unsigned spell(unsigned code, std::array<std::uint8_t, kCodes>& stack) const {
        unsigned depth = 0;
        while (code >= kControl) {
            if (depth == kCodes - 1 || prefix_[code] == kUnused) return 0;
            stack[kCodes - 1 - depth++] = suffix_[code];
            code = prefix_[code];
        }
        stack[kCodes - 1 - depth++] = static_cast<std::uint8_t>(code);
        return depth;
    }

private:
    std::array<std::uint16_t, kCodes> prefix_;
    std::array<std::uint8_t, kCodes> suffix_;
    std::array<std::uint16_t, kCodes> free_;
    unsigned freeCount_ = 0;
    unsigned freeNext_ = 0;
};

struct Tables {
    Dictionary dictionary;
    std::array<std::uint8_t, kCodes> stack;
};

}  // namespace

bool Unshrink::decode(ByteSource& source, std::uint64_t outputSize, _twOutput& out, _twIoParams& io, LogBase& log) {
    StreamInput input(source);
    OutputWindow window(out, io, log);
    std::unique_ptr<Tables> tables(new (std::nothrow) Tables);
    if (!tables) {
        log.LogMemoryFailure("unshrink tables", sizeof(Tables));
        return false;
    }
    if (!input.allocate(StreamInput::kDefaultSize, log) || !window.allocate()) return false;
    Dictionary& dictionary = tables->dictionary;
    LsbBitReader bits(input);

    unsigned codeSize = kMinCodeSize;
    int previous = kNoCode;
    std::uint8_t previousFirst = 0;
    while (window.total() < outputSize) {
        if (!bits.need(codeSize, io, log)) break;
        const unsigned code = bits.take(codeSize);
        if (code == kControl) {
            if (!bits.need(codeSize, io, log)) break;
            const unsigned what = bits.take(codeSize);
            if (what == 1 && codeSize < kMaxCodeSize) {
                ++codeSize;
            } else if (what == 2) {
                dictionary.partialClear();
            } else {
                log.LogError("Shrunk data holds an invalid control code.");
                log.LogDataUint32("controlCode", what);
                return false;
            }
            continue;
        }
        if (!dictionary.defined(code)) {
            if (previous == kNoCode || static_cast<int>(code) != dictionary.nextFree()) {
                log.LogError("Shrunk data holds an undefined code.");
                log.LogDataUint32("code", code);
                return false;
            }
            dictionary.define(code, static_cast<unsigned>(previous), previousFirst);
        }
        const unsigned length = dictionary.spell(code, tables->stack);
        if (length == 0) {
            log.LogError("Shrunk data holds a code whose string was cleared.");
            log.LogDataUint32("code", code);
            return false;
        }
        const std::uint8_t* string = tables->stack.data() + kCodes - length;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(length, outputSize - window.total()));
        if (!window.makeRoom(wanted)) return false;
        window.append(string, wanted);
        if (previous != kNoCode) dictionary.add(static_cast<unsigned>(previous), string[0]);
        previous = static_cast<int>(code);
        previousFirst = string[0];
    }
    if (bits.failed()) return false;
    if (window.total() < outputSize) {
        log.LogError("Shrunk data ended before the entry's uncompressed size.");
        log.LogDataInt64("bytesDecoded", static_cast<std::int64_t>(window.total()));
        return false;
    }
    return window.flush();
}
