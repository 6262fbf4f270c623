// InflateState: a resumable DEFLATE / Deflate64 decoder (RFC 1951), with the
// optional zlib wrapper (RFC 1950). It is fed input chunk by chunk, of any
// size, and writes what it decodes to an output sink; splitting the input
// differently never changes the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "codec/inflate_tables.h"

class LogBase;
class _twOutput;
struct _twIoParams;

namespace od::inflate {
struct FastLoop;
}

class InflateState {
public:
    // Decode error numbers, logged as "decodeErrNum".
    enum DecodeError : int {
        kNoError = 0,
        kBadZlibHeader = 1,
        kBadCodeLengthSymbol = 2,
        kBadLiteralLengthSymbol = 3,
        kLiteralWriteFailed = 4,
        kBadDistanceSymbol = 5,
        kMatchWriteFailed = 6,
        kStoredLengthMismatch = 7,
        kStoredWriteFailed = 8,
        kDistanceTooFarBack = 9,      // reaches before the first byte produced
        kDistanceSymbolNotDeflate = 10,  // distance symbol 30 or 31 in a 32 KiB stream
        kReservedBlockType = 11,
        kOverSubscribedCode = 12,     // code lengths that make no prefix code
    };

    static constexpr std::uint32_t kDeflateWindowSize = 32768;
    static constexpr std::uint32_t kDeflate64WindowSize = 65536;

    // zlibFormat: the stream starts with a zlib header and ends with the
    // Adler-32 trailer; otherwise it is a raw stream.
    InflateState(bool deflate64, bool zlibFormat);
    virtual ~InflateState();
    InflateState(const InflateState&) = delete;
    InflateState& operator=(const InflateState&) = delete;

    // Decodes one chunk of input. Everything decodable is written to the sink
    // before returning. Once the stream's end is reached, unconsumed tells how
    // many of the bytes handed in so far lie behind it (it may exceed this
    // chunk's count: up to seven bytes of earlier chunks can still be held in
    // the bit buffer); before the end it is 0. A decode error logs
    // "decodeErrNum" and "inflate decode error."; the state then stays failed.
    bool inflateChunk(const std::uint8_t* data, std::size_t count, std::size_t* unconsumed,
                      _twOutput& out, _twIoParams& io, LogBase& log);

    bool isDone() const { return mode_ == Mode::done; }
    bool zlibHeaderSeen() const { return zlibSeen_; }
    std::uint32_t trailerAdler32() const { return trailerAdler32_; }
    std::uint32_t windowSize() const { return windowSize_; }
    int decodeError() const { return error_; }

private:
    enum class Mode {
        zlibHeader,
        blockHeader,
        storedLength,
        storedData,
        dynamicHeader,
        codeLengthLengths,
        codeLengths,
        literal,
        distance,
        matchCopy,
        zlibTrailer,
        done,
        failed,
    };

    struct Input {
        const std::uint8_t* next;
        const std::uint8_t* end;
        std::size_t remaining() const { return static_cast<std::size_t>(end - next); }
    };
    struct Sink {
        _twOutput& out;
        _twIoParams& io;
        LogBase& log;
    };

    // The decoding loop returns one of these or a DecodeError.
    static constexpr int kNeedInput = -1;
    static constexpr int kStreamEnd = -2;

    template <class Traits> int run(Input& in, Sink& sink);
    template <class Traits> int decodeBlockData(Input& in, Sink& sink);
    int readZlibHeader(Sink& sink);
    int readBlockHeader();
    int readStoredLength();
    int copyStored(Input& in, Sink& sink);
    int readDynamicHeader();
    int readCodeLengthLengths();
    int readCodeLengths();
    int readDistance();
    int copyMatch(Sink& sink);
    int readZlibTrailer();
    void endBlock();
    void enterFastLoop(od::inflate::FastLoop& f, const Input& in);
    void leaveFastLoop(const od::inflate::FastLoop& f, Input& in);

    void refill(Input& in);
    void dropBits(unsigned n) {
        bitBuffer_ >>= n;
        bitCount_ -= n;
    }
    void alignToByte() { dropBits(bitCount_ & 7); }
    bool flushWindow(Sink& sink);
    bool makeRoom(Sink& sink);

    Mode mode_;
    bool deflate64_;
    bool zlibSeen_ = false;
    bool lastBlock_ = false;
    int error_ = kNoError;
    std::uint32_t windowSize_;
    std::uint32_t trailerAdler32_ = 0;

    // Bits taken LSB first from the input; bits above bitCount_ are zero.
    std::uint64_t bitBuffer_ = 0;
    unsigned bitCount_ = 0;

    // Dynamic header and pending work.
    unsigned hlit_ = 0, hdist_ = 0, hclen_ = 0, index_ = 0;
    unsigned matchLength_ = 0, matchDistance_ = 0;
    std::uint32_t storedRemaining_ = 0;
    std::uint8_t codeLengthLengths_[od::inflate::kNumCodeLenSymbols] = {};
    std::uint8_t lengths_[od::inflate::kNumLitLenSymbols + od::inflate::kNumDistSymbols] = {};

    // The current block's codes: the shared fixed tables or our own.
    const od::inflate::TableEntry* litLen_ = nullptr;
    const od::inflate::TableEntry* dist_ = nullptr;
    od::inflate::TableEntry litLenTable_[od::inflate::kLitLenTableSize];
    od::inflate::TableEntry distTable_[od::inflate::kDistTableSize];
    od::inflate::TableEntry codeLenTable_[od::inflate::kCodeLenTableSize];

    // History and output staging: bytes [0, windowPos_) are the output so far
    // (the last windowSize_ of them once it has slid); [flushedPos_,
    // windowPos_) are not yet written to the sink. When the buffer fills, the
    // unwritten bytes go to the sink and the last windowSize_ bytes move to the
    // front, so a match never has to wrap.
    std::unique_ptr<std::uint8_t[]> window_;
    std::uint32_t windowCapacity_;
    std::uint32_t windowPos_ = 0;
    std::uint32_t flushedPos_ = 0;
};
