// odzip make-installer: a copy of the installer program carrying a package
// as its "OD_embedded_ZIP" resource. The package is checked as the installer
// will read it: names without the UTF-8 flag in code page 1200 (UTF-16LE),
// so plain and UTF-8 names get the flag, and a package whose names or
// install.inf the installer would still not read right is refused.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "archive/tw_zip.h"
#include "base/tw_logger.h"
#include "odzip.h"
#include "pe/exe_resource_writer.h"
#include "zip/utf8_name_flag.h"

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

// Stored name bytes for a message: printable ASCII as it is, the rest \xNN.
std::string escapedName(const std::string& bytes) {
    std::string out;
    for (const unsigned char b : bytes) {
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += static_cast<char>(b);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out;
}

bool isInstallInf(const std::string& name) {
    static const char kName[] = "install.inf";
    if (name.size() != sizeof kName - 1) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != kName[i]) return false;
    }
    return true;
}

// Flags the UTF-8 names and refuses what the installer would misread.
// Returns false after printing why.
bool prepareNames(std::vector<std::uint8_t>& package, const std::string& packagePath) {
    std::vector<od::EntryNameFlag> entries;
    _twLogger log;
    if (!od::markUtf8Names(package, static_cast<std::uint32_t>(kInstallerNameCodePage), entries, log)) {
        std::fprintf(stderr, "odzip make-installer: cannot read the entries of '%s':\n", packagePath.c_str());
        std::string text;
        log.GetLogText(text);
        std::fputs(text.c_str(), stderr);
        return false;
    }
    bool ok = true;
    bool hasInstallInf = false;
    int marked = 0;
    for (const od::EntryNameFlag& entry : entries) {
        hasInstallInf = hasInstallInf || isInstallInf(entry.name);
        if (entry.state == od::NameFlagState::kMarked) ++marked;
        const char* problem = nullptr;
        if (entry.state == od::NameFlagState::kNotUtf8) {
            problem = "is neither UTF-8 nor UTF-16LE and carries no UTF-8 flag or Unicode path field";
        } else if (entry.state == od::NameFlagState::kFlaggedNotUtf8) {
            problem = "carries the UTF-8 flag but is not UTF-8";
        }
        if (!problem) continue;
        std::fprintf(stderr, "odzip make-installer: entry \"%s\": its name %s; the installer would read it as \"%s\"\n",
                     escapedName(entry.storedName).c_str(), problem, entry.name.c_str());
        ok = false;
    }
    if (!ok) {
        std::fputs("odzip make-installer: make the package with UTF-8 names (any current zip tool does)\n", stderr);
        return false;
    }
    if (!hasInstallInf) {
        std::fprintf(stderr,
                     "odzip make-installer: '%s' holds no install.inf at its top level: the installer would find "
                     "nothing to install\n",
                     packagePath.c_str());
        return false;
    }
    if (marked > 0) std::printf("odzip make-installer: %d entry names marked as UTF-8\n", marked);
    return true;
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
    zip.SetOemCodePage(kInstallerNameCodePage);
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
    if (!prepareNames(package, options.package)) return 1;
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
