// The one-line progress bar of extract on standard error.
#pragma once

#include <cstdint>
#include <cstdio>

#include "base/progress_event.h"

namespace odzip {

// A bar over the bytes of the whole archive; the entry being decoded reports
// its own percentage.
class ProgressBar : public TwProgressCallback {
public:
    ProgressBar(std::uint64_t totalBytes, int entries) : total_(totalBytes ? totalBytes : 1), entries_(entries) {}

    void startEntry(int index, std::uint64_t size) {
        index_ = index;
        entrySize_ = size;
        draw(0);
    }
    void endEntry() {
        done_ += entrySize_;
        entrySize_ = 0;
    }
    void finish() {
        draw(0);
        std::fputc('\n', stderr);
    }
    void PercentDone(int pct, bool& abort) override {
        abort = false;
        draw(pct);
    }

private:
    void draw(int entryPercent) {
        const std::uint64_t bytes = done_ + entrySize_ * static_cast<std::uint64_t>(entryPercent) / 100;
        const int percent = static_cast<int>(bytes * 100 / total_);
        if (percent == shown_ && index_ == shownIndex_) return;
        shown_ = percent;
        shownIndex_ = index_;
        constexpr int kWidth = 40;
        char bar[kWidth + 1];
        for (int i = 0; i < kWidth; ++i) bar[i] = i < percent * kWidth / 100 ? '#' : ' ';
        bar[kWidth] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%%  %d/%d", bar, percent, index_, entries_);
        std::fflush(stderr);
    }

    std::uint64_t total_;
    int entries_;
    std::uint64_t done_ = 0;
    std::uint64_t entrySize_ = 0;
    int index_ = 0;
    int shown_ = -1;
    int shownIndex_ = -1;
};

}  // namespace odzip
