// TwZip: the public archive object. Open an archive, count and walk its
// entries, and read what went wrong. The caller owns the object and every
// entry object it hands out; entry objects stay safe to use after the
// archive object is gone (their operations then fail).
#pragma once

#include <cstdint>

#include "archive/tw_multibyte.h"

class ClsZip;
class TwZipEntry;

class TwZip : public TwClassWithCallbacks {
public:
    TwZip();
    ~TwZip() override;

    // The code page of entry names stored without the UTF-8 flag (default:
    // the system's OEM code page); it counts when a name is first decoded.
    void SetOemCodePage(int codePage);
    int GetOemCodePage();

    // Opens an archive file; it stays open, and is read on demand, until the
    // next open or the object's end.
    bool OpenZip(const char* zipPath);
    // Opens the archive stored in the program's own executable as the
    // named raw-data resource; the archive works on its own copy.
    bool OpenMyEmbedded(const char* resourceName);
    // The same for the executable at exePath (another installer).
    bool OpenExeEmbedded(const char* exePath, const char* resourceName);

    // Files in the archive (folder entries are not counted).
    int GetEntryCount();
    // The first entry (folders included), or null.
    TwZipEntry* FirstEntry();

    // The password of encrypted entries and the charset its bytes are made
    // in ("ansi" unless set).
    void SetPassword(const char* password);
    const char* GetPwdCharset();
    void SetPwdCharset(const char* charset);

    // The implementation, for the component's own code and tests.
    ClsZip* impl() const { return impl_; }

private:
    bool implValid() const;

    ClsZip* impl_ = nullptr;
};
