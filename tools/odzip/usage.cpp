// odzip --help.
#include "odzip.h"

namespace odzip {

void printUsage(std::FILE* out) {
    std::fputs(
        "Usage: odzip COMMAND [OPTIONS] ARCHIVE\n"
        "\n"
        "Commands:\n"
        "  list      Print every entry of ARCHIVE, one per line, in the order of the\n"
        "            archive's central directory (folder entries included). Names\n"
        "            are printed as UTF-8, exactly as the archive object gives them.\n"
        "\n"
        "Options of list:\n"
        "  --long                 After the name, tab-separated: uncompressed size,\n"
        "                         compressed size, method number, CRC-32 as 8 hex\n"
        "                         digits, and 'encrypted' or '-'.\n"
        "  --oem-code-page N      Code page of names stored without the UTF-8 flag\n"
        "                         (default: the system's OEM code page; 1200 reads\n"
        "                         them as UTF-16LE, as the installer does).\n"
        "  --verbose-log          Log in detail and print the archive object's log to\n"
        "                         standard error.\n"
        "  --help                 Show this text.\n"
        "\n"
        "On failure the archive object's last-error text goes to standard error and\n"
        "the exit status is 1 (2 for a usage error).\n",
        out);
}

}  // namespace odzip
