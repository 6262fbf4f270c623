// TwZipEntry's extraction operations: the calling protocol around
// ClsZipEntry's Extract, ExtractInto and Test.
#include "archive/cls_zip_entry.h"
#include "archive/tw_zip_entry.h"
#include "text/xstring.h"

bool TwZipEntry::extractCall(const char* dirPath, bool discardPaths) {
    if (!implValid()) return false;
    impl_->setLastMethodSuccess(false);
    XString dir;
    toXString(dirPath, dir);
    const bool ok = callWithEvents([&](ProgressEvent* events) {
        return discardPaths ? impl_->ExtractInto(dir, events) : impl_->Extract(dir, events);
    });
    impl_->setLastMethodSuccess(ok);
    return ok;
}

bool TwZipEntry::Extract(const char* dirPath) { return extractCall(dirPath, false); }

bool TwZipEntry::ExtractInto(const char* dirPath) { return extractCall(dirPath, true); }

bool TwZipEntry::Test() {
    if (!implValid()) return false;
    impl_->setLastMethodSuccess(false);
    const bool ok = callWithEvents([&](ProgressEvent* events) { return impl_->Test(events); });
    impl_->setLastMethodSuccess(ok);
    return ok;
}
