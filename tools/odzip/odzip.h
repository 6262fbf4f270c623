// The commands of the odzip tool and the pieces they share.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class TwZip;

namespace odzip {

// Arguments as UTF-8 (Windows reads the wide command line).
std::vector<std::string> utf8Arguments(int argc, char** argv);
// Sets the standard streams up for UTF-8 bytes.
void prepareStreams();

void printUsage(std::FILE* out);
// A code page number given on the command line; false unless the component
// converts that page.
bool parseCodePage(const std::string& text, int& value);

// The code page in which the installer reads names stored without the
// UTF-8 flag (UTF-16LE).
inline constexpr int kInstallerNameCodePage = 1200;

// Names stored without the UTF-8 flag are read in the code page asked for;
// without one, an installer's package as the installer reads them, any
// other archive in the system's OEM code page.
void applyNameCodePage(TwZip& zip, bool hasCodePage, int codePage, bool embeddedInExe);

// Opens the archive file at path, or with embeddedInExe the package the
// installer at path carries.
bool openArchiveSource(TwZip& zip, const std::string& path, bool embeddedInExe);

// Each command gets the arguments after its name and returns the exit status.
int listCommand(const std::vector<std::string>& args);
int extractCommand(const std::vector<std::string>& args);
int testCommand(const std::vector<std::string>& args);
int makeInstallerCommand(const std::vector<std::string>& args);

}  // namespace odzip
