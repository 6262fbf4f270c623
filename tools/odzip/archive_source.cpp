// Where a command's archive comes from: an archive file, or the package an
// installer carries (--exe).
#include "archive/tw_zip.h"
#include "odzip.h"
#include "pe/exe_resource_writer.h"

namespace odzip {

void applyNameCodePage(TwZip& zip, bool hasCodePage, int codePage, bool embeddedInExe) {
    if (hasCodePage) {
        zip.SetOemCodePage(codePage);
    } else if (embeddedInExe) {
        zip.SetOemCodePage(kInstallerNameCodePage);
    }
}

bool openArchiveSource(TwZip& zip, const std::string& path, bool embeddedInExe) {
    if (embeddedInExe) return zip.OpenExeEmbedded(path.c_str(), kInstallerResourceNameUtf8);
    return zip.OpenZip(path.c_str());
}

}  // namespace odzip
