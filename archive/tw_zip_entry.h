// TwZipEntry: the public entry object handed out by TwZip::FirstEntry and
// GetNextEntry. The caller owns it.
#pragma once

#include <cstdint>

#include "archive/tw_multibyte.h"

class ClsZipEntry;

class TwZipEntry : public TwClassWithCallbacks {
public:
    // Takes over one reference to the implementation.
    explicit TwZipEntry(ClsZipEntry* impl);
    ~TwZipEntry() override;

    // The following entry, or null after the last one.
    TwZipEntry* GetNextEntry();
    // Makes this object stand for the following entry; false (the object
    // unchanged) after the last one. A walk over many entries without a
    // new object for each.
    bool MoveToNextEntry();
    // The entry's path inside the archive; out is left as it was when the
    // entry is no longer in the archive.
    void GetEntryFileName(TwString& out);

    // What a listing shows (0 or false when the entry is gone).
    std::uint64_t GetUncompressedSize();
    std::uint64_t GetCompressedSize();
    int GetCompressionMethod();
    std::uint32_t GetCrc32();
    bool IsDirectory();
    bool GetEncrypted();

    // Writes the entry below the folder, creating the entry's own folders.
    bool Extract(const char* dirPath);
    // Writes the entry straight into the folder, without its folders.
    bool ExtractInto(const char* dirPath);
    // Decodes the entry and checks its CRC-32 without writing anything.
    bool Test();

    ClsZipEntry* impl() const { return impl_; }

    // Wraps a new implementation (taking its reference) with the caller's
    // UTF-8 switch; null, with the implementation released, when memory
    // cannot be had.
    static TwZipEntry* wrap(ClsZipEntry* impl, bool utf8);

private:
    bool implValid() const;
    bool extractCall(const char* dirPath, bool discardPaths);

    ClsZipEntry* impl_;
};
