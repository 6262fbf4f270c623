// Helpers of the extraction tests: archives opened through the public
// objects, every entry extracted, trees compared byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "archive/tw_zip.h"
#include "archive/tw_zip_entry.h"
#include "testsupport/test_support.h"
#include "zip/zip_test_util.h"

namespace od::test {

inline std::filesystem::path u8(const std::string& utf8) { return std::filesystem::u8path(utf8); }

// A test with its own scratch folder: archives written into it and a target
// folder to extract to.
class ScratchTest : public ::testing::Test {
protected:
    explicit ScratchTest(const std::string& tag) : scratch(tag) {}

    std::string write(const std::string& file, const std::vector<std::uint8_t>& bytes) {
        const std::string path = scratch.file(file);
        EXPECT_TRUE(writeFileBytes(path, bytes));
        return path;
    }
    std::string target() const { return scratch.file("target"); }

    ScratchDir scratch;
};

struct EntryResult {
    std::string name;
    bool ok = false;
    std::string log;  // the entry's last-error text
};

// Opens the archive and runs action on each entry; setup (when given) sees
// the opened archive object first, to set a password for instance.
inline std::vector<EntryResult> forEachEntry(const std::string& archive,
                                             const std::function<bool(TwZipEntry&)>& action,
                                             const std::function<void(TwZip&)>& setup = {}) {
    std::vector<EntryResult> results;
    TwZip zip;
    zip.SetUtf8(true);
    if (!zip.OpenZip(archive.c_str())) {
        ADD_FAILURE() << "cannot open " << archive << "\n" << zip.GetLastErrorText();
        return results;
    }
    if (setup) setup(zip);
    TwString name;
    name.SetUtf8(true);
    std::unique_ptr<TwZipEntry> entry(zip.FirstEntry());
    while (entry) {
        EntryResult r;
        name.Clear();
        entry->GetEntryFileName(name);
        r.name = name.GetStringUtf8();
        r.ok = action(*entry);
        r.log = entry->GetLastErrorText();
        results.push_back(r);
        entry.reset(entry->GetNextEntry());
    }
    return results;
}

inline std::vector<EntryResult> extractAll(const std::string& archive, const std::string& dest,
                                           const std::function<void(TwZip&)>& setup = {}) {
    return forEachEntry(archive, [&dest](TwZipEntry& e) { return e.Extract(dest.c_str()); }, setup);
}

inline void expectAllOk(const std::vector<EntryResult>& results) {
    for (const EntryResult& r : results) EXPECT_TRUE(r.ok) << r.name << "\n" << r.log;
}

// Every file below expected exists below actual with the same bytes.
inline void expectSameFiles(const std::string& expected, const std::string& actual) {
    namespace fs = std::filesystem;
    int files = 0;
    for (const auto& item : fs::recursive_directory_iterator(u8(expected))) {
        if (!item.is_regular_file()) continue;
        const fs::path relative = fs::relative(item.path(), u8(expected));
        const fs::path there = u8(actual) / relative;
        ++files;
        ASSERT_TRUE(fs::is_regular_file(there)) << relative.u8string().size() << " missing: " << there.string();
        EXPECT_TRUE(readFileBytes(item.path().string()) == readFileBytes(there.string()))
            << "differs: " << relative.string();
    }
    EXPECT_GT(files, 0);
}

// All files and folders below root (none when it is missing), as paths
// relative to it with '/' separators.
inline std::vector<std::string> filesBelow(const std::string& root) {
    std::vector<std::string> out;
    if (!std::filesystem::exists(u8(root))) return out;
    for (const auto& item : std::filesystem::recursive_directory_iterator(u8(root))) {
        const std::u8string rel = std::filesystem::relative(item.path(), u8(root)).generic_u8string();
        out.emplace_back(rel.begin(), rel.end());
    }
    return out;
}

}  // namespace od::test
