// Test helpers for the DEFLATE decoder: a bit writer that builds streams from
// a readable description, memory sinks, a log that records its lines, and a
// driver that feeds a stream in chunks of a given size.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log_base.h"
#include "codec/adler32.h"
#include "codec/inflate_fast.h"
#include "codec/inflate_state.h"
#include "codec/output.h"
#include "text/text_test_helpers.h"  // RecordingLog

namespace od::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Runs check once with each build of the decoder's fast loop: the one for
// BMI2 (where the processor has it) and the plain one.
template <class Check>
void withEachFastLoop(Check check) {
    for (const bool bmi2 : {true, false}) {
        SCOPED_TRACE(bmi2 ? "fast loop: BMI2 where present" : "fast loop: plain");
        od::inflate::allowBmi2(bmi2);
        check();
    }
    od::inflate::allowBmi2(true);
}

// Writes a DEFLATE bit stream: fields LSB first, Huffman codes MSB first.
class BitWriter {
public:
    BitWriter& bits(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
        return *this;
    }
    BitWriter& code(std::uint32_t value, unsigned count) {
        for (unsigned i = count; i-- > 0;) put((value >> i) & 1);
        return *this;
    }
    BitWriter& alignToByte() {
        while (used_ != 0) put(0);
        return *this;
    }
    BitWriter& raw(const Bytes& data) {
        alignToByte();
        out_.insert(out_.end(), data.begin(), data.end());
        return *this;
    }
    Bytes finish() {
        alignToByte();
        return out_;
    }

private:
    void put(unsigned bit) {
        if (used_ == 0) out_.push_back(0);
        out_.back() |= static_cast<std::uint8_t>(bit << used_);
        used_ = (used_ + 1) & 7;
    }
    Bytes out_;
    unsigned used_ = 0;
};

// A symbol with the extra bits that follow it.
struct SymbolWithExtra {
    unsigned symbol;
    unsigned extraBits;
    unsigned extraValue;
};

// Length and distance symbols by RFC 1951 3.2.5 (and Deflate64's 285, 30, 31).
inline SymbolWithExtra lengthSymbol(unsigned length, bool deflate64) {
    static const unsigned base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const unsigned extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    if (deflate64 && length > 258) return {285, 16, length - 3};
    unsigned i = 28;
    while (base[i] > length || (deflate64 && i == 28)) --i;
    return {257 + i, extra[i], length - base[i]};
}

inline SymbolWithExtra distanceSymbol(unsigned distance) {
    unsigned symbol = 0, base = 1;
    for (;; ++symbol) {
        const unsigned extra = symbol < 4 ? 0 : symbol / 2 - 1;
        if (distance < base + (1u << extra)) return {symbol, extra, distance - base};
        base += 1u << extra;
    }
}

// Codes of the fixed Huffman code (block type 1).
inline void fixedLitLen(BitWriter& w, unsigned symbol) {
    if (symbol < 144) w.code(0x30 + symbol, 8);
    else if (symbol < 256) w.code(0x190 + symbol - 144, 9);
    else if (symbol < 280) w.code(symbol - 256, 7);
    else w.code(0xC0 + symbol - 280, 8);
}

// Canonical codes for a set of lengths (RFC 1951 3.2.2).
inline std::vector<std::uint32_t> canonicalCodes(const std::vector<std::uint8_t>& lengths) {
    unsigned countOfLength[16] = {};
    for (auto len : lengths) ++countOfLength[len];
    countOfLength[0] = 0;
    std::uint32_t next[16] = {};
    std::uint32_t code = 0;
    for (unsigned len = 1; len < 16; ++len) {
        code = (code + countOfLength[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size());
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
    }
    return codes;
}

// A Huffman code given by its lengths, able to write its symbols.
struct HuffmanCode {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint32_t> codes;

    explicit HuffmanCode(std::vector<std::uint8_t> l) : lengths(std::move(l)), codes(canonicalCodes(lengths)) {}
    void write(BitWriter& w, unsigned symbol) const {
        if (lengths.at(symbol) == 0) throw std::logic_error("symbol without a code: " + std::to_string(symbol));
        w.code(codes[symbol], lengths[symbol]);
    }
};

// The fixed code as a HuffmanCode, to write matches with the helpers below.
inline HuffmanCode fixedLitLenCode() {
    std::vector<std::uint8_t> l(288);
    for (unsigned s = 0; s < 288; ++s) l[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    return HuffmanCode(l);
}
inline HuffmanCode fixedDistCode() { return HuffmanCode(std::vector<std::uint8_t>(32, 5)); }

inline void writeMatch(BitWriter& w, const HuffmanCode& litLen, const HuffmanCode& dist, unsigned length,
                       unsigned distance, bool deflate64 = false) {
    const SymbolWithExtra l = lengthSymbol(length, deflate64);
    litLen.write(w, l.symbol);
    w.bits(l.extraValue, l.extraBits);
    const SymbolWithExtra d = distanceSymbol(distance);
    dist.write(w, d.symbol);
    w.bits(d.extraValue, d.extraBits);
}

// A dynamic block header (BTYPE 2, after BFINAL) for the given code lengths.
// The code-length code is complete: symbols 0-12 get 4 bits, 13-18 get 5.
// Runs are written with symbols 16 (repeat), 17 and 18 (zeros).
inline void writeDynamicHeader(BitWriter& w, const std::vector<std::uint8_t>& litLenLengths,
                               const std::vector<std::uint8_t>& distLengths) {
    static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<std::uint8_t> preLengths(19);
    for (unsigned s = 0; s < 19; ++s) preLengths[s] = s <= 12 ? 4 : 5;
    const HuffmanCode pre(preLengths);
    w.bits(2, 2);                                                        // BTYPE 2
    w.bits(static_cast<std::uint32_t>(litLenLengths.size() - 257), 5);  // HLIT
    w.bits(static_cast<std::uint32_t>(distLengths.size() - 1), 5);      // HDIST
    w.bits(19 - 4, 4);                                                   // HCLEN
    for (unsigned i = 0; i < 19; ++i) w.bits(preLengths[order[i]], 3);
    std::vector<std::uint8_t> all(litLenLengths);
    all.insert(all.end(), distLengths.begin(), distLengths.end());
    for (std::size_t i = 0; i < all.size();) {
        std::size_t run = 1;
        while (i + run < all.size() && all[i + run] == all[i]) ++run;
        if (all[i] == 0 && run >= 11) {
            run = std::min<std::size_t>(run, 138);
            pre.write(w, 18);
            w.bits(static_cast<std::uint32_t>(run - 11), 7);
        } else if (all[i] == 0 && run >= 3) {
            run = std::min<std::size_t>(run, 10);
            pre.write(w, 17);
            w.bits(static_cast<std::uint32_t>(run - 3), 3);
        } else if (i > 0 && all[i] == all[i - 1] && run >= 3) {
            run = std::min<std::size_t>(run, 6);
            pre.write(w, 16);
            w.bits(static_cast<std::uint32_t>(run - 3), 2);
        } else {
            run = 1;
            pre.write(w, all[i]);
        }
        i += run;
    }
}

// Builds a stream block by block and, alongside, the output it must decode
// to (matches expanded naively, byte by byte).
class StreamBuilder {
public:
    explicit StreamBuilder(bool deflate64 = false)
        : deflate64_(deflate64), litLen_(fixedLitLenCode()), dist_(fixedDistCode()) {}

    StreamBuilder& stored(const Bytes& data, bool final) {
        w_.bits(final, 1).bits(0, 2).alignToByte();  // BFINAL, BTYPE 0, pad to a byte
        const auto len = static_cast<std::uint32_t>(data.size());
        w_.bits(len, 16).bits(len ^ 0xFFFF, 16).raw(data);  // LEN, NLEN, bytes
        expected.insert(expected.end(), data.begin(), data.end());
        return *this;
    }
    StreamBuilder& fixedBlock(bool final) {
        w_.bits(final, 1).bits(1, 2);  // BFINAL, BTYPE 1
        litLen_ = fixedLitLenCode();
        dist_ = fixedDistCode();
        return *this;
    }
    StreamBuilder& dynamicBlock(bool final, const std::vector<std::uint8_t>& litLenLengths,
                                const std::vector<std::uint8_t>& distLengths) {
        w_.bits(final, 1);
        writeDynamicHeader(w_, litLenLengths, distLengths);
        litLen_ = HuffmanCode(litLenLengths);
        dist_ = HuffmanCode(distLengths);
        return *this;
    }
    StreamBuilder& literals(const Bytes& data) {
        for (auto b : data) {
            litLen_.write(w_, b);
            expected.push_back(b);
        }
        return *this;
    }
    StreamBuilder& literals(const std::string& text) { return literals(bytesOf(text)); }
    StreamBuilder& match(unsigned length, unsigned distance) {
        writeMatch(w_, litLen_, dist_, length, distance, deflate64_);
        for (unsigned i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
        return *this;
    }
    StreamBuilder& endBlock() {
        litLen_.write(w_, 256);
        return *this;
    }
    BitWriter& writer() { return w_; }
    Bytes stream() { return w_.finish(); }

    Bytes expected;

private:
    bool deflate64_;
    BitWriter w_;
    HuffmanCode litLen_;
    HuffmanCode dist_;
};

// Deterministic bytes that do not compress.
inline Bytes pseudoRandomBytes(std::size_t count, std::uint32_t seed) {
    Bytes out(count);
    std::uint32_t x = seed | 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

// Wraps a raw stream in a zlib header (78 9C) and the Adler-32 trailer of
// the given output.
inline Bytes zlibWrapped(const Bytes& raw, const Bytes& output) {
    const std::uint32_t adler = adler32Update(kAdler32Initial, output.data(), output.size());
    Bytes out;
    out.reserve(raw.size() + 6);
    out.push_back(0x78);
    out.push_back(0x9C);
    out.insert(out.end(), raw.begin(), raw.end());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
    return out;
}

// Appends everything to a byte vector.
class VectorOutput : public _twOutput {
public:
    bool writeRaw(const void* data, std::size_t count, _twIoParams&, LogBase&) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
        return true;
    }
    Bytes bytes;
};

// Refuses every write.
class FailingOutput : public _twOutput {
public:
    bool writeRaw(const void*, std::size_t, _twIoParams&, LogBase&) override { return false; }
};

// One decoder fed by hand, chunk by chunk.
struct Feeder {
    Feeder(bool deflate64, bool zlibFormat) : state(deflate64, zlibFormat) {}
    bool feed(const Bytes& chunk, _twOutput& out) {
        return state.inflateChunk(chunk.data(), chunk.size(), &unconsumed, out, io, log);
    }
    InflateState state;
    RecordingLog log;
    _twIoParams io;
    std::size_t unconsumed = 0;
};

struct DecodeResult {
    bool ok = false;
    bool done = false;
    int error = 0;
    Bytes output;
    std::size_t unconsumed = 0;
    std::size_t trailing = 0;  // bytes behind the stream's end: unconsumed plus never fed
};

// Feeds stream to one InflateState in chunks of chunkSize bytes (0: whole).
inline DecodeResult decodeInChunks(const Bytes& stream, std::size_t chunkSize, bool deflate64,
                                   bool zlibFormat, _twOutput* sink = nullptr, LogBase* log = nullptr) {
    InflateState state(deflate64, zlibFormat);
    VectorOutput collected;
    _twOutput& out = sink ? *sink : collected;
    LogNull quiet;
    LogBase& l = log ? *log : quiet;
    _twIoParams io;
    DecodeResult r;
    r.ok = true;
    const std::size_t step = chunkSize == 0 ? std::max<std::size_t>(stream.size(), 1) : chunkSize;
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min(step, stream.size() - pos);
        r.ok = state.inflateChunk(stream.data() + pos, n, &r.unconsumed, out, io, l);
        pos += n;
    } while (r.ok && !state.isDone() && pos < stream.size());
    r.done = state.isDone();
    r.trailing = r.unconsumed + (stream.size() - pos);
    r.error = state.decodeError();
    r.output = collected.bytes;
    return r;
}

}  // namespace od::test
