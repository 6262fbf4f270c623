// Where a command's archive comes from: an archive file, or the package an
// installer carries (--exe).
#include "archive/tw_zip.h"
#include "odzip.h"
#include "pe/exe_resource_writer.h"

namespace odzip {

bool openArchiveSource(TwZip& zip, const std::string& path, bool embeddedInExe) {
    if (embeddedInExe) return zip.OpenExeEmbedded(path.c_str(), kInstallerResourceNameUtf8);
    return zip.OpenZip(path.c_str());
}

}  // namespace odzip
