#include "testsupport/test_support.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

namespace od::test {
namespace {

std::string envOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string(fallback);
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir + "/" + name;
}

}  // namespace

std::string testDataPath(const std::string& name) {
    return joinPath(envOr("OD_TESTDATA", "testdata"), name);
}

namespace {

std::string sharedFixturesDir(bool& explicitlySet) {
    const char* chosen = std::getenv("OD_SHARED_FIXTURES");
    explicitlySet = chosen && *chosen;
    return explicitlySet ? std::string(chosen) : envOr("OD_SHARED_FIXTURES_DEFAULT", "../shared/fixtures");
}

}  // namespace

SharedFixtures sharedFixtures(std::string& message) {
    bool explicitlySet = false;
    const std::string dir = sharedFixturesDir(explicitlySet);
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::u8path(dir), ec)) return SharedFixtures::kAvailable;
    if (explicitlySet) {
        message = "OD_SHARED_FIXTURES names " + dir + ", which is not a folder";
        return SharedFixtures::kMissing;
    }
    message = "shared fixtures folder " + dir + " not found";
    static std::once_flag said;
    std::call_once(said, [&message] {
        std::fprintf(stderr, "%s: the tests that read it are skipped (set OD_SHARED_FIXTURES to use another)\n",
                     message.c_str());
    });
    return SharedFixtures::kAbsent;
}

std::string sharedFixturePath(const std::string& name) {
    bool explicitlySet = false;
    return joinPath(sharedFixturesDir(explicitlySet), name);
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

ScratchDir::ScratchDir(const std::string& tag) {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
        ("odtest-" + tag + "-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir, ec);
    const std::u8string utf8 = dir.generic_u8string();
    path_.assign(utf8.begin(), utf8.end());
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::u8path(path_), ec);
}

std::string ScratchDir::file(const std::string& relative) const { return joinPath(path_, relative); }

}  // namespace od::test
