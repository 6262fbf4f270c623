// Opening an executable, reading its headers and building its resource tree.
#include "pe/exe_image.h"

#include "base/log_base.h"

namespace {

void logWithFilename(LogBase& log, const char* line, const std::string& name) {
    log.LogError(line);
    log.LogDataStr("filename", name);
}

}  // namespace

ExeImage::~ExeImage() = default;

std::unique_ptr<ExeImage> ExeImage::openOwnExe(LogBase& log) {
    return openExe(od::ownExecutablePath(), log);
}

std::unique_ptr<ExeImage> ExeImage::openExe(const std::string& pathUtf8, LogBase& log) {
    std::unique_ptr<ExeImage> image(new ExeImage());
    if (!image->file_.open(pathUtf8, log)) return nullptr;
    image->view_ = image->file_.data();
    image->fileSize_ = image->file_.size();
    if (!image->load(pathUtf8, log, true)) return nullptr;
    return image;
}

std::unique_ptr<ExeImage> ExeImage::openExeMemory(const std::uint8_t* data, std::size_t size,
                                                  const std::string& nameForLog, LogBase& log,
                                                  bool requireResources) {
    if (size >= 0xFFFFFFFFu) {
        od::detail::logFileTooLarge(log, nameForLog, size);
        return nullptr;
    }
    std::unique_ptr<ExeImage> image(new ExeImage());
    image->view_ = data;
    image->fileSize_ = static_cast<std::uint32_t>(size);
    if (!image->load(nameForLog, log, requireResources)) return nullptr;
    return image;
}

bool ExeImage::load(const std::string& nameForLog, LogBase& log, bool requireResources) {
    const od::pe::PeBytes file{view_, fileSize_};
    switch (od::pe::parsePeHeaders(file, headers_)) {
    case od::pe::PeHeaderStatus::ok:
        break;
    case od::pe::PeHeaderStatus::noDosSignature:
        logWithFilename(log, "Failed to find DOS signature", nameForLog);
        return false;
    case od::pe::PeHeaderStatus::noNtHeaders:
        logWithFilename(log, "Failed to find NT header", nameForLog);
        return false;
    case od::pe::PeHeaderStatus::sectionTableOutside:
        log.LogError("Section table lies outside the file");
        log.LogDataUint32("numSections", headers_.numberOfSections);
        log.LogDataStr("filename", nameForLog);
        return false;
    }
    imageBase_ = view_;
    ntHeaders_ = view_ + headers_.ntOffset;
    if (!headers_.sections.empty()) {
        const od::pe::PeSection& last = headers_.sections.back();
        const std::uint64_t end = static_cast<std::uint64_t>(last.pointerToRawData) + last.sizeOfRawData;
        if (end <= fileSize_) {
            appendedData_ = view_ + end;
            appendedSize_ = static_cast<std::uint32_t>(fileSize_ - end);
        }
    }
    if (!requireResources && headers_.dataDirectory(od::pe::kDirResource).rva == 0) return true;
    if (!buildResourceTree(log)) {
        log.LogError("Failed to build resource tree..");
        return false;
    }
    return true;
}

bool ExeImage::buildResourceTree(LogBase& log) {
    const std::uint32_t rva = headers_.dataDirectory(od::pe::kDirResource).rva;
    if (rva == 0) {
        log.LogError("rva is NULL");
        return false;
    }
    std::uint64_t base = 0;
    if (!headers_.rvaToFileOffset(rva, base) || base >= fileSize_) {
        log.LogError("prd is NULL");
        return false;
    }
    root_ = od::pe::buildResourceTree(*this, od::pe::PeBytes{view_, fileSize_}, headers_, base, log);
    if (!root_) return false;
    if (!root_->isValid()) {
        log.LogError("Invalid internal resource object.");
        return false;
    }
    return true;
}

bool ExeImage::findResourceByName(const char* name, const std::uint8_t*& data, std::uint32_t& size,
                                  LogBase* log) const {
    data = nullptr;
    size = 0;
    const ExeResource* found = root_ ? root_->findByName(name) : nullptr;
    // A match that ends on a directory (a tree deeper than type/name/language)
    // has no bytes to give.
    if (!found || found->isDirectory()) {
        if (log) {
            log->LogError("Failed to find named resource");
            log->LogDataStr("resourceName", name ? name : "");
        }
        return false;
    }
    data = found->data();
    size = found->dataSize();
    return true;
}

const std::uint8_t* ExeImage::rvaToFilePointer(std::uint32_t rva) const {
    std::uint64_t offset = 0;
    if (!headers_.rvaToFileOffset(rva, offset) || offset >= fileSize_) return nullptr;
    return view_ + offset;
}
