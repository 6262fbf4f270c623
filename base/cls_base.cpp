// ClsBase: method log start and result lines.
#include "base/cls_base.h"

#include <bit>

ClsBase::~ClsBase() { marker_ = 0; }

const char* od::build::architecture() {
    constexpr bool little = std::endian::native == std::endian::little;
    if constexpr (sizeof(void*) == 8) {
        return little ? "Little Endian; 64-bit" : "Big Endian; 64-bit";
    } else {
        return little ? "Little Endian; 32-bit" : "Big Endian; 32-bit";
    }
}

void ClsBase::enterContextBase(const char* methodName) {
    log_.ClearLog();
    log_.EnterContext(methodName, true);
    log_.LogData("DllDate", od::build::kDllDate);
    log_.LogData("TarnwelVersion", od::build::kVersion);
    log_.LogData("Architecture", od::build::architecture());
    log_.LogDataLong("VerboseLogging", log_.verbose() ? 1 : 0);
    log_.clearAbortRequest();
}

void ClsBase::logSuccessFailure(bool ok) {
    if (ok) {
        log_.LogInfo("Success.");
    } else {
        log_.LogError("Failed.");
    }
}
