// odzip --help.
#include "odzip.h"

namespace odzip {

void printUsage(std::FILE* out) {
    std::fputs(
        "Usage: odzip list [OPTIONS] ARCHIVE\n"
        "       odzip extract [OPTIONS] ARCHIVE DEST\n"
        "       odzip test [OPTIONS] ARCHIVE\n"
        "       odzip list|extract|test [OPTIONS] --exe INSTALLER.exe [DEST]\n"
        "       odzip make-installer --stub STUB.exe --package PACKAGE.zip --out NAME.exe\n"
        "\n"
        "Commands:\n"
        "  list      Print every entry of ARCHIVE, one per line, in the order of the\n"
        "            archive's central directory (folder entries included). Names\n"
        "            are printed as UTF-8, exactly as the archive object gives them.\n"
        "  extract   Write every entry of ARCHIVE below the folder DEST (created\n"
        "            when missing), with the entries' own folders. A progress bar\n"
        "            goes to standard error when it is a terminal.\n"
        "  test      Decode every entry of ARCHIVE and check its CRC-32, writing\n"
        "            nothing.\n"
        "  make-installer\n"
        "            Write NAME.exe: a copy of the installer program STUB.exe that\n"
        "            carries PACKAGE.zip as its raw-data resource OD_embedded_ZIP.\n"
        "            The stub's other resources (dialog, icon, version, manifest)\n"
        "            are kept. A package that does not open as a ZIP archive is\n"
        "            refused.\n"
        "\n"
        "Options of list:\n"
        "  --exe                  ARCHIVE is an installer: list the package it\n"
        "                         carries, its names as the installer reads them.\n"
        "  --long                 After the name, tab-separated: uncompressed size,\n"
        "                         compressed size, method number, CRC-32 as 8 hex\n"
        "                         digits, and 'encrypted' or '-'.\n"
        "  --oem-code-page N      Code page of names stored without the UTF-8 flag\n"
        "                         (default: the system's OEM code page, with --exe\n"
        "                         1200; 1200 reads them as UTF-16LE, as the\n"
        "                         installer does). One of 37, 437, 850, 932, 949,\n"
        "                         1200, 1201, 1250-1258, 10004, 12000, 12001, 20127,\n"
        "                         28591-28605 (not 28602), 38598, 50220-50222,\n"
        "                         50225, 65000, 65001.\n"
        "  --verbose-log          Log in detail and print the archive object's log to\n"
        "                         standard error.\n"
        "  --help                 Show this text.\n"
        "\n"
        "Options of extract and test:\n"
        "  --exe                  ARCHIVE is an installer: use the package it carries.\n"
        "  --password PW          Password of encrypted entries.\n"
        "  --oem-code-page N      As for list.\n"
        "  --verbose-log          Print each entry's log to standard error.\n"
        "\n"
        "On failure the archive object's last-error text (for extract and test: that\n"
        "of each failing entry) goes to standard error and the exit status is 1 (2\n"
        "for a usage error); 0 only when every entry succeeded.\n",
        out);
}

}  // namespace odzip
