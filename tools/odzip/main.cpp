// odzip: lists, extracts and tests the entries of ZIP archives through the
// component's public objects, and makes installers. One file per command.
#include <cstdio>
#include <string>
#include <vector>

#include "odzip.h"

int main(int argc, char** argv) {
    odzip::prepareStreams();
    const std::vector<std::string> args = odzip::utf8Arguments(argc, argv);
    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h" || args[1] == "help") {
        odzip::printUsage(args.size() < 2 ? stderr : stdout);
        return args.size() < 2 ? 2 : 0;
    }
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    if (args[1] == "list") return odzip::listCommand(rest);
    if (args[1] == "extract") return odzip::extractCommand(rest);
    if (args[1] == "test") return odzip::testCommand(rest);
    if (args[1] == "make-installer") return odzip::makeInstallerCommand(rest);
    std::fprintf(stderr, "odzip: unknown command '%s' (see odzip --help)\n", args[1].c_str());
    return 2;
}
