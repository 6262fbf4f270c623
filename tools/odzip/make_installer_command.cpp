// odzip make-installer: a copy of the installer program carrying a package
// as its "OD_embedded_ZIP" resource.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "archive/tw_zip.h"
#include "base/tw_logger.h"
#include "odzip.h"
#include "pe/exe_resource_writer.h"

namespace odzip {
namespace {

struct MakeInstallerOptions {
    std::string stub;
    std::string package;
    std::string out;
};

// 0 when parsed; -1 after --help; otherwise the exit status to return.
int parseOptions(const std::vector<std::string>& args, MakeInstallerOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            printUsage(stdout);
            return -1;
        }
        std::string* value = a == "--stub" ? &options.stub : a == "--package" ? &options.package
                                                           : a == "--out"     ? &options.out
                                                                              : nullptr;
        if (!value) {
            std::fprintf(stderr, "odzip make-installer: unknown argument '%s'\n", a.c_str());
            return 2;
        }
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "odzip make-installer: %s needs a file name\n", a.c_str());
            return 2;
        }
        *value = args[++i];
    }
    if (options.stub.empty() || options.package.empty() || options.out.empty()) {
        std::fputs("odzip make-installer: --stub, --package and --out are all needed (see odzip --help)\n", stderr);
        return 2;
    }
    return 0;
}

bool readAll(const std::string& pathUtf8, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(std::filesystem::u8path(pathUtf8), std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeAll(const std::string& pathUtf8, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(std::filesystem::u8path(pathUtf8), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int makeInstallerCommand(const std::vector<std::string>& args) {
    MakeInstallerOptions options;
    if (const int status = parseOptions(args, options)) return status < 0 ? 0 : status;

    // The installer opens its package with the archive object: one that does
    // not open here would fail on every machine it is run on.
    TwZip zip;
    zip.SetUtf8(true);
    zip.SetOemCodePage(1200);
    if (!zip.OpenZip(options.package.c_str())) {
        std::fprintf(stderr, "odzip make-installer: '%s' does not open as a ZIP archive:\n", options.package.c_str());
        std::fputs(zip.GetLastErrorText(), stderr);
        return 1;
    }

    std::vector<std::uint8_t> stub;
    std::vector<std::uint8_t> package;
    if (!readAll(options.stub, stub)) {
        std::fprintf(stderr, "odzip make-installer: cannot read '%s'\n", options.stub.c_str());
        return 1;
    }
    if (!readAll(options.package, package)) {
        std::fprintf(stderr, "odzip make-installer: cannot read '%s'\n", options.package.c_str());
        return 1;
    }
    _twLogger log;
    std::vector<std::uint8_t> installer;
    if (!writeInstallerImage(stub, package, installer, log)) {
        std::fprintf(stderr, "odzip make-installer: cannot put the package into '%s':\n", options.stub.c_str());
        std::string text;
        log.GetLogText(text);
        std::fputs(text.c_str(), stderr);
        return 1;
    }
    if (!writeAll(options.out, installer)) {
        std::fprintf(stderr, "odzip make-installer: cannot write '%s'\n", options.out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace odzip
