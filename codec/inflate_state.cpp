// The decoder's state machine. Each state consumes one element of the stream
// and resumes exactly where it stopped when a chunk runs out:
//
//   zlibHeader -> blockHeader -> storedLength -> storedData -> blockHeader
//                             -> dynamicHeader -> codeLengthLengths -> codeLengths -> literal
//                             -> literal (fixed code)
//   literal -> distance -> matchCopy -> literal;  literal -> blockHeader (end of block)
//   blockHeader (after the last block) -> zlibTrailer -> done, or -> done
//
// A state only consumes bits once everything it needs is in the bit buffer,
// so a symbol together with its extra bits is taken whole or not at all. In
// the literal state the fast loop (inflate_fast) takes over whenever enough
// input remains.
#include "codec/inflate_state.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/log_base.h"
#include "base/byte_order.h"
#include "codec/inflate_fast.h"
#include "codec/output.h"

using namespace od::inflate;

namespace {

// Order in which the code-length code's lengths are stored (RFC 1951 3.2.7).
constexpr std::uint8_t kCodeLengthOrder[kNumCodeLenSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

// Output staging beyond the history: the window buffer holds this many
// windows, so the history moves to the front once per three windows of output.
constexpr std::uint32_t kWindowsPerBuffer = 4;

// A table lookup as the state machine does it: the entry a symbol resolves
// to, whether the bit buffer holds all of its bits, and how many bits lie
// before it (a sub-table's primary bits).
struct Lookup {
    TableEntry entry;
    unsigned prefixBits;
    bool complete;
    unsigned totalBits() const { return prefixBits + entryBits(entry); }
};

Lookup lookup(const TableEntry* table, unsigned tableBits, std::uint64_t bits, unsigned count) {
    TableEntry e = table[bits & ((1u << tableBits) - 1)];
    unsigned prefix = 0;
    if (entryKind(e) == kSubTable) {
        prefix = entryBits(e);
        e = table[(e >> 16) + ((bits >> prefix) & ((1u << entryCodeBits(e)) - 1))];
    }
    return {e, prefix, prefix + entryBits(e) <= count};
}

}  // namespace

InflateState::InflateState(bool deflate64, bool zlibFormat)
    : mode_(zlibFormat ? Mode::zlibHeader : Mode::blockHeader),
      deflate64_(deflate64),
      windowSize_(deflate64 ? kDeflate64WindowSize : kDeflateWindowSize),
      windowCapacity_(windowSize_ * kWindowsPerBuffer) {}

namespace {
// One window per thread kept between streams: a stream of a few bytes then
// costs no fresh pages.
struct SpareWindow {
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint32_t capacity = 0;
};
thread_local SpareWindow spare;
}  // namespace

InflateState::~InflateState() {
    if (window_ && !spare.buffer) {
        spare.buffer = std::move(window_);
        spare.capacity = windowCapacity_;
    }
}

bool InflateState::inflateChunk(const std::uint8_t* data, std::size_t count, std::size_t* unconsumed,
                                _twOutput& out, _twIoParams& io, LogBase& log) {
    *unconsumed = 0;
    if (!window_ && spare.buffer && spare.capacity == windowCapacity_) {
        window_ = std::move(spare.buffer);
    }
    if (!window_) {
        window_.reset(new (std::nothrow) std::uint8_t[windowCapacity_ + kCopyOverrun]);
        if (!window_) {
            log.LogMemoryFailure("inflateWindow", windowCapacity_ + kCopyOverrun);
            return false;
        }
    }
    Input in{data, data + count};
    Sink sink{out, io, log};
    int result = error_;
    if (mode_ != Mode::failed) {
        result = deflate64_ ? run<Deflate64Traits>(in, sink) : run<DeflateTraits>(in, sink);
    }
    if (result > 0) {
        error_ = result;
        mode_ = Mode::failed;
        log.LogDataLong("decodeErrNum", result);
        log.LogError("inflate decode error.");
        return false;
    }
    if (!flushWindow(sink)) {
        log.LogError("Failed to flush to output.");
        return false;
    }
    if (mode_ == Mode::done) *unconsumed = bitCount_ / 8 + in.remaining();
    return true;
}

template <class Traits>
int InflateState::run(Input& in, Sink& sink) {
    for (;;) {
        // Stored data and block data take their input themselves.
        if (mode_ != Mode::storedData && mode_ != Mode::literal) refill(in);
        int r = kNoError;
        switch (mode_) {
            case Mode::zlibHeader: r = readZlibHeader(sink); break;
            case Mode::blockHeader: r = readBlockHeader(); break;
            case Mode::storedLength: r = readStoredLength(); break;
            case Mode::storedData: r = copyStored(in, sink); break;
            case Mode::dynamicHeader: r = readDynamicHeader(); break;
            case Mode::codeLengthLengths: r = readCodeLengthLengths(); break;
            case Mode::codeLengths: r = readCodeLengths(); break;
            case Mode::literal: r = decodeBlockData<Traits>(in, sink); break;
            case Mode::distance: r = readDistance(); break;
            case Mode::matchCopy: r = copyMatch(sink); break;
            case Mode::zlibTrailer: r = readZlibTrailer(); break;
            case Mode::done: return kStreamEnd;
            case Mode::failed: return error_;
        }
        // A state that found too few bits while input remains has used up
        // the bit buffer's room and goes on after the next refill.
        if (r == kNeedInput && in.remaining() > 0) continue;
        if (r != kNoError) return r;
    }
}

// Whole bytes up to 56..63 bits, eight at once while eight remain.
void InflateState::refill(Input& in) {
    if (in.remaining() >= 8) {
        const unsigned bytes = (63 - bitCount_) / 8;
        bitBuffer_ |= od::loadLe64(in.next) << bitCount_;
        in.next += bytes;
        bitCount_ += 8 * bytes;
        bitBuffer_ &= (std::uint64_t{1} << bitCount_) - 1;
        return;
    }
    while (bitCount_ < 56 && in.next < in.end) {
        bitBuffer_ |= std::uint64_t{*in.next++} << bitCount_;
        bitCount_ += 8;
    }
}

int InflateState::readZlibHeader(Sink& sink) {
    if (bitCount_ < 16) return kNeedInput;
    const unsigned cmf = bitBuffer_ & 0xFF;
    const unsigned flg = (bitBuffer_ >> 8) & 0xFF;
    dropBits(16);
    const bool deflateMethod = (cmf & 0x0F) == 8;
    const bool windowOk = (cmf >> 4) <= 7;
    const bool presetDictionary = (flg & 0x20) != 0;
    if (!deflateMethod || !windowOk || presetDictionary || (cmf * 256 + flg) % 31 != 0) {
        sink.log.LogDataHex("zlib_header", cmf << 8 | flg);
        return kBadZlibHeader;
    }
    zlibSeen_ = true;
    mode_ = Mode::blockHeader;
    return kNoError;
}

int InflateState::readBlockHeader() {
    if (bitCount_ < 3) return kNeedInput;
    lastBlock_ = bitBuffer_ & 1;
    const unsigned type = (bitBuffer_ >> 1) & 3;
    dropBits(3);
    switch (type) {
        case 0:
            alignToByte();
            mode_ = Mode::storedLength;
            return kNoError;
        case 1: {
            const FixedTables& fixed = fixedTables(deflate64_);
            litLen_ = fixed.litLen;
            dist_ = fixed.dist;
            mode_ = Mode::literal;
            return kNoError;
        }
        case 2:
            mode_ = Mode::dynamicHeader;
            return kNoError;
        default:
            return kReservedBlockType;
    }
}

void InflateState::endBlock() {
    mode_ = !lastBlock_ ? Mode::blockHeader : zlibSeen_ ? Mode::zlibTrailer : Mode::done;
}

int InflateState::readStoredLength() {
    if (bitCount_ < 32) return kNeedInput;
    const std::uint32_t len = bitBuffer_ & 0xFFFF;
    const std::uint32_t nlen = (bitBuffer_ >> 16) & 0xFFFF;
    dropBits(32);
    if (len != (nlen ^ 0xFFFF)) return kStoredLengthMismatch;
    storedRemaining_ = len;
    mode_ = Mode::storedData;
    return kNoError;
}

// Stored bytes come first from the (byte-aligned) bit buffer, then straight
// from the input chunk.
int InflateState::copyStored(Input& in, Sink& sink) {
    while (storedRemaining_ > 0) {
        if (windowPos_ == windowCapacity_ && !makeRoom(sink)) return kStoredWriteFailed;
        if (bitCount_ >= 8) {
            window_[windowPos_++] = static_cast<std::uint8_t>(bitBuffer_);
            dropBits(8);
            --storedRemaining_;
            continue;
        }
        const std::size_t n = std::min<std::size_t>(
            {storedRemaining_, windowCapacity_ - windowPos_, in.remaining()});
        if (n == 0) return kNeedInput;
        std::memcpy(&window_[windowPos_], in.next, n);
        in.next += n;
        windowPos_ += static_cast<std::uint32_t>(n);
        storedRemaining_ -= static_cast<std::uint32_t>(n);
    }
    endBlock();
    return kNoError;
}

int InflateState::readDynamicHeader() {
    if (bitCount_ < 14) return kNeedInput;
    hlit_ = (bitBuffer_ & 0x1F) + 257;
    hdist_ = ((bitBuffer_ >> 5) & 0x1F) + 1;
    hclen_ = ((bitBuffer_ >> 10) & 0x0F) + 4;
    dropBits(14);
    std::fill(std::begin(codeLengthLengths_), std::end(codeLengthLengths_), 0);
    index_ = 0;
    mode_ = Mode::codeLengthLengths;
    return kNoError;
}

// The 3-bit lengths come from the bits already buffered; run() refills.
int InflateState::readCodeLengthLengths() {
    for (; index_ < hclen_; ++index_) {
        if (bitCount_ < 3) return kNeedInput;
        codeLengthLengths_[kCodeLengthOrder[index_]] = bitBuffer_ & 7;
        dropBits(3);
    }
    if (buildTable(codeLenTable_, kCodeLenTableSize, kCodeLenTableBits, codeLengthLengths_,
                   kNumCodeLenSymbols, codeLenDescriptors()) != BuildResult::ok) {
        return kOverSubscribedCode;
    }
    index_ = 0;
    mode_ = Mode::codeLengths;
    return kNoError;
}

int InflateState::readCodeLengths() {
    const unsigned total = hlit_ + hdist_;
    while (index_ < total) {
        const Lookup s = lookup(codeLenTable_, kCodeLenTableBits, bitBuffer_, bitCount_);
        if (!s.complete) return kNeedInput;
        const TableEntry e = s.entry;
        if (e & kExceptional) return kBadCodeLengthSymbol;
        const unsigned value = entryValue(e, bitBuffer_);
        dropBits(s.totalBits());
        if (entryKind(e) == 0) {
            lengths_[index_++] = static_cast<std::uint8_t>(value);
            continue;
        }
        const std::uint8_t repeated =
            entryKind(e) == kRepeatPrevious && index_ > 0 ? lengths_[index_ - 1] : 0;
        const unsigned end = std::min(index_ + value, total);  // repeats past the end are cut off
        while (index_ < end) lengths_[index_++] = repeated;
    }
    if (buildTable(litLenTable_, kLitLenTableSize, kLitLenTableBits, lengths_, hlit_,
                   litLenDescriptors(deflate64_)) != BuildResult::ok ||
        buildTable(distTable_, kDistTableSize, kDistTableBits, lengths_ + hlit_, hdist_,
                   distDescriptors(deflate64_)) != BuildResult::ok) {
        return kOverSubscribedCode;
    }
    litLen_ = litLenTable_;
    dist_ = distTable_;
    mode_ = Mode::literal;
    return kNoError;
}

template <class Traits>
int InflateState::decodeBlockData(Input& in, Sink& sink) {
    for (;;) {
        // The fast loop runs while more than its margins remain.
        if (in.remaining() > kFastInputMargin) {
            if (windowCapacity_ - windowPos_ <= kFastOutputMargin && !makeRoom(sink)) {
                return kLiteralWriteFailed;
            }
            FastLoop f;
            enterFastLoop(f, in);
            const FastExit exit = runFastLoop<Traits>(f);
            leaveFastLoop(f, in);
            switch (exit) {
                case FastExit::margin:
                    if (in.remaining() > kFastInputMargin) continue;  // the window was full
                    break;
                case FastExit::endOfBlock:
                    endBlock();
                    return kNoError;
                case FastExit::longMatch:
                    matchLength_ = f.matchLength;
                    matchDistance_ = f.matchDistance;
                    mode_ = Mode::matchCopy;
                    return kNoError;
                case FastExit::error:
                    return f.error;
            }
        }
        refill(in);
        const Lookup s = lookup(litLen_, kLitLenTableBits, bitBuffer_, bitCount_);
        if (!s.complete) return kNeedInput;
        const TableEntry e = s.entry;
        if (e & kLiteral) {
            if (windowPos_ == windowCapacity_ && !makeRoom(sink)) return kLiteralWriteFailed;
            window_[windowPos_++] = entryLiteral(e);
            dropBits(s.totalBits());
            continue;
        }
        if (e & kExceptional) {
            if (entryKind(e) != kEndOfBlock) return kBadLiteralLengthSymbol;
            dropBits(s.totalBits());
            endBlock();
            return kNoError;
        }
        matchLength_ = entryValue(e, bitBuffer_ >> s.prefixBits);
        dropBits(s.totalBits());
        mode_ = Mode::distance;
        return kNoError;
    }
}

int InflateState::readDistance() {
    const Lookup s = lookup(dist_, kDistTableBits, bitBuffer_, bitCount_);
    if (!s.complete) return kNeedInput;
    const TableEntry e = s.entry;
    if (e & kExceptional) {
        return entryKind(e) == kBadDistance ? kDistanceSymbolNotDeflate : kBadDistanceSymbol;
    }
    matchDistance_ = entryValue(e, bitBuffer_ >> s.prefixBits);
    dropBits(s.totalBits());
    // Only bytes produced so far may be copied; the window holds exactly those
    // (or, once it has slid, at least windowSize_ of them).
    if (matchDistance_ > windowPos_) return kDistanceTooFarBack;
    mode_ = Mode::matchCopy;
    return kNoError;
}

// A match in pieces as the window allows, byte by byte because source and
// destination may overlap.
int InflateState::copyMatch(Sink& sink) {
    while (matchLength_ > 0) {
        if (windowPos_ == windowCapacity_ && !makeRoom(sink)) return kMatchWriteFailed;
        const std::uint32_t n = std::min(matchLength_, windowCapacity_ - windowPos_);
        std::uint8_t* dst = &window_[windowPos_];
        const std::uint8_t* src = dst - matchDistance_;
        for (std::uint32_t i = 0; i < n; ++i) dst[i] = src[i];
        windowPos_ += n;
        matchLength_ -= n;
    }
    mode_ = Mode::literal;
    return kNoError;
}

int InflateState::readZlibTrailer() {
    alignToByte();
    if (bitCount_ < 32) return kNeedInput;
    const std::uint32_t stored = static_cast<std::uint32_t>(bitBuffer_);
    dropBits(32);
    // The Adler-32 is stored most significant byte first.
    trailerAdler32_ = (stored >> 24) | ((stored >> 8) & 0xFF00) | ((stored << 8) & 0xFF0000) |
                      (stored << 24);
    mode_ = Mode::done;
    return kNoError;
}

void InflateState::enterFastLoop(FastLoop& f, const Input& in) {
    f.bitBuffer = bitBuffer_;
    f.bitCount = bitCount_;
    f.in = in.next;
    f.inEnd = in.end;
    f.outBegin = window_.get();
    f.out = f.outBegin + windowPos_;
    f.outEnd = f.outBegin + windowCapacity_;
    f.litLen = litLen_;
    f.dist = dist_;
}

void InflateState::leaveFastLoop(const FastLoop& f, Input& in) {
    bitBuffer_ = f.bitBuffer;
    bitCount_ = f.bitCount;
    in.next = f.in;
    windowPos_ = static_cast<std::uint32_t>(f.out - f.outBegin);
}

bool InflateState::flushWindow(Sink& sink) {
    if (windowPos_ == flushedPos_) return true;
    const std::uint32_t from = flushedPos_;
    flushedPos_ = windowPos_;
    return sink.out.writeBytes(&window_[from], windowPos_ - from, sink.io, sink.log);
}

// Writes what is pending and keeps only the last windowSize_ bytes, at the
// front of the buffer.
bool InflateState::makeRoom(Sink& sink) {
    if (!flushWindow(sink)) return false;
    if (windowPos_ > windowSize_) {
        std::memmove(window_.get(), &window_[windowPos_ - windowSize_], windowSize_);
        windowPos_ = flushedPos_ = windowSize_;
    }
    return true;
}
