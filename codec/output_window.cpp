// The dictionary decoders' output window.
#include "codec/output_window.h"

#include <new>

#include "base/log_base.h"

bool OutputWindow::allocate() {
    buffer_.reset(new (std::nothrow) std::uint8_t[kSize]);
    if (!buffer_) {
        log_.LogMemoryFailure("decoder output window", kSize);
        return false;
    }
    return true;
}

bool OutputWindow::flush() {
    if (pos_ > start_ && !od::codec::writeDecoded(out_, buffer_.get() + start_, pos_ - start_, io_, log_)) {
        return false;
    }
    flushed_ += pos_ - start_;
    const std::size_t keep = pos_ < kHistory ? pos_ : kHistory;
    std::memmove(buffer_.get(), buffer_.get() + pos_ - keep, keep);
    pos_ = start_ = keep;
    return true;
}
