// ClsBase: common base of the component's implementation objects: the lock
// and reference count it inherits, its error log, the progress settings
// handed to each long call, the validity marker and lastMethodSuccess.
#pragma once

#include <cstdint>

#include "base/ref_counted.h"
#include "base/tw_logger.h"

class ClsBase : public RefCountedObject {
public:
    static constexpr std::uint32_t kMarker = 0x991144AA;

    ClsBase() = default;
    ~ClsBase() override;

    bool isValidClsBase() const { return marker_ == kMarker; }
    _twLogger& log() { return log_; }

    // Starts the log of a public method: clears it, opens the method's
    // context, writes the standard lines and clears any abort request.
    void enterContextBase(const char* methodName);
    // "Success." or "Failed." at the current level.
    void logSuccessFailure(bool ok);

    std::uint32_t heartbeatMs() const { return heartbeatMs_; }
    void setHeartbeatMs(std::uint32_t ms) { heartbeatMs_ = ms; }
    std::uint32_t percentDoneScale() const { return percentDoneScale_; }
    void setPercentDoneScale(std::uint32_t scale) { percentDoneScale_ = scale; }

    bool lastMethodSuccess() const { return lastMethodSuccess_; }
    void setLastMethodSuccess(bool ok) { lastMethodSuccess_ = ok; }

private:
    _twLogger log_;
    std::uint32_t heartbeatMs_ = 0;  // 0 = no heartbeats
    std::uint32_t percentDoneScale_ = 100;
    std::uint32_t marker_ = kMarker;
    bool lastMethodSuccess_ = true;
};

// The standard lines' values, exposed for the code that checks them.
namespace od::build {
inline constexpr const char* kDllDate = "Jul 24 2019";
inline constexpr const char* kVersion = "9.5.0.79";
// "Little Endian; 32-bit" and the like, for the running build.
const char* architecture();
}  // namespace od::build
