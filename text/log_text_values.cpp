// The LogBase value helpers that record the component's text types.
#include "archive/log_base.h"
#include "text/string_buffer.h"
#include "text/xstring.h"

bool LogBase::LogDataX(const char* tag, const XString& value) {
    if (isSuppressed()) return true;
    return LogData(tag, value.getUtf8());
}

bool LogBase::LogDataSb(const char* tag, const StringBuffer& value) {
    if (isSuppressed()) return true;
    return LogData(tag, value.data());
}
