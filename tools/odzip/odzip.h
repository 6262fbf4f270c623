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

// Opens the archive file at path, or with embeddedInExe the package the
// installer at path carries.
bool openArchiveSource(TwZip& zip, const std::string& path, bool embeddedInExe);

// Each command gets the arguments after its name and returns the exit status.
int listCommand(const std::vector<std::string>& args);
int extractCommand(const std::vector<std::string>& args);
int testCommand(const std::vector<std::string>& args);
int makeInstallerCommand(const std::vector<std::string>& args);

}  // namespace odzip
