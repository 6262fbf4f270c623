// TwZipEntry's extraction operations: the calling protocol around
// ClsZipEntry's Extract, ExtractInto and Test.
#include "archive/cls_zip_entry.h"
#include "archive/progress_event.h"
#include "archive/tw_zip_entry.h"
#include "text/xstring.h"

bool TwZipEntry::extractCall(const char* dirPath, bool discardPaths) {
    if (!implValid()) return false;
    impl_->setLastMethodSuccess(false);
    XString dir;
    toXString(dirPath, dir);
    bool ok;
    if (TwProgressCallback* callback = GetEventCallbackObject()) {
        PevCallbackRouter router(callback, PevCallbackRouter::kKindProgressCallback);
        ok = discardPaths ? impl_->ExtractInto(dir, &router) : impl_->Extract(dir, &router);
    } else {
        ok = discardPaths ? impl_->ExtractInto(dir, nullptr) : impl_->Extract(dir, nullptr);
    }
    impl_->setLastMethodSuccess(ok);
    return ok;
}

bool TwZipEntry::Extract(const char* dirPath) { return extractCall(dirPath, false); }

bool TwZipEntry::ExtractInto(const char* dirPath) { return extractCall(dirPath, true); }

bool TwZipEntry::Test() {
    if (!implValid()) return false;
    impl_->setLastMethodSuccess(false);
    bool ok;
    if (TwProgressCallback* callback = GetEventCallbackObject()) {
        PevCallbackRouter router(callback, PevCallbackRouter::kKindProgressCallback);
        ok = impl_->Test(&router);
    } else {
        ok = impl_->Test(nullptr);
    }
    impl_->setLastMethodSuccess(ok);
    return ok;
}
