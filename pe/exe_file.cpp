// Failure lines shared by the Win32 and POSIX file views.
#include "pe/exe_file.h"

#include "base/log_base.h"
#include "base/system.h"

namespace od::detail {

void logOpenFailure(LogBase& log, const std::string& pathUtf8, std::uint32_t osError) {
    log.LogError("Failed to open file (3)");
    log.LogDataStr("utf8Filename", pathUtf8);
    log.LogDataStr("osErrorInfo", std::to_string(osError) + ": " + od::sys::errorMessage(osError));
}

void logMappingFailure(LogBase& log, const char* line, const std::string& pathUtf8) {
    log.LogError(line);
    log.LogDataStr("filename", pathUtf8);
}

void logFileTooLarge(LogBase& log, const std::string& pathUtf8, std::uint64_t size) {
    log.LogError("File is too large to map");
    log.LogDataStr("filename", pathUtf8);
    log.LogDataInt64("fileSize", static_cast<std::int64_t>(size));
}

}  // namespace od::detail
