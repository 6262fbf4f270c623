// The methods whose decoders are still to come: they fail cleanly, with the
// method named, and write nothing.
#include "extract/other_methods.h"

#include "base/log_base.h"

namespace od {

const char* otherMethodContext(std::uint32_t method) {
    switch (method) {
        case 98: return "fromPpmd";
        case 14: return "fromLzma";
        case 12: return "fromBzip2";
        case 6: return "fromImploded";
        case 1: return "fromShrunk";
        default: return nullptr;
    }
}

bool takesWholeData(std::uint32_t method) { return method == 6 || method == 1; }

bool decodeOtherMethod(const OtherMethodInput& input, _twOutput&, _twIoParams&, LogBase& log) {
    log.LogError("No decoder for this compression method yet.");
    log.LogDataUint32("_cMethod", input.method);
    return false;
}

}  // namespace od
