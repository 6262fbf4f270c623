// Helpers shared by the test programs: where the fixtures are, scratch folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace od::test {

// A fixture made by a real tool at build time (scripts/make_fixtures.py).
std::string testDataPath(const std::string& name);

// The project's shared collection of archives made by other tools: the
// folder named by OD_SHARED_FIXTURES, else the one the build found beside
// the checkout (OD_SHARED_FIXTURES_DEFAULT). Tests that read it start with
// OD_NEED_SHARED_FIXTURES().
enum class SharedFixtures {
    kAvailable,
    kAbsent,   // the default folder is missing: the test is skipped
    kMissing,  // OD_SHARED_FIXTURES names a folder that does not exist: the test fails
};
// The state of the collection; message says which folder is missing. The
// first time the default folder is found absent, one line saying so goes to
// standard error.
SharedFixtures sharedFixtures(std::string& message);

// A fixture from the shared collection, e.g. "legacy/shrink.zip".
std::string sharedFixturePath(const std::string& name);

std::vector<std::uint8_t> readFileBytes(const std::string& path);
bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A fresh, empty folder for one test; removed by the destructor.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }  // no trailing separator
    std::string file(const std::string& relative) const;

private:
    std::string path_;
};

}  // namespace od::test

// Skips the running test when the shared collection is absent, fails it
// when OD_SHARED_FIXTURES names a folder that does not exist.
#define OD_NEED_SHARED_FIXTURES()                                                            \
    do {                                                                                     \
        std::string odSharedMessage;                                                         \
        switch (::od::test::sharedFixtures(odSharedMessage)) {                               \
            case ::od::test::SharedFixtures::kAvailable: break;                              \
            case ::od::test::SharedFixtures::kAbsent: GTEST_SKIP() << odSharedMessage;       \
            case ::od::test::SharedFixtures::kMissing: GTEST_FAIL() << odSharedMessage;      \
        }                                                                                    \
    } while (false)
