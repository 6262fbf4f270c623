// Helpers shared by the test programs: where the fixtures are, scratch folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace od::test {

// A fixture made by a real tool at build time (scripts/make_fixtures.py).
std::string testDataPath(const std::string& name);

// A fixture from the project's shared collection, e.g. "legacy/shrink.zip".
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
