// ExeImage: a Windows executable mapped read-only, with copies of its
// headers and the tree of its resource directory, so that a resource can be
// found by name without the system's resource loader (which only finds names
// stored in upper case). Used to open the archive a program carries inside
// its own file, or inside another executable named by a path.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pe/exe_file.h"
#include "pe/exe_resource.h"
#include "pe/pe_headers.h"

class LogBase;

class ExeImage {
public:
    // The running program's own executable.
    static std::unique_ptr<ExeImage> openOwnExe(LogBase& log);
    // Another executable, by its path (UTF-8): the same steps for another file.
    static std::unique_ptr<ExeImage> openExe(const std::string& pathUtf8, LogBase& log);
    // An executable already in memory; the bytes must outlive the image.
    // nameForLog stands in for the file name in the log lines. Without
    // requireResources an image with no resource directory opens with no tree.
    static std::unique_ptr<ExeImage> openExeMemory(const std::uint8_t* data, std::size_t size, const std::string& nameForLog,
                                                   LogBase& log, bool requireResources = true);

    virtual ~ExeImage();
    ExeImage(const ExeImage&) = delete;
    ExeImage& operator=(const ExeImage&) = delete;

    // Looks the name (ANSI code page, case-sensitive) up from the root of the
    // resource tree and hands out the bytes of the language entry found; they
    // stay valid as long as the image. With a log, a miss logs "Failed to find
    // named resource" and "resourceName".
    bool findResourceByName(const char* name, const std::uint8_t*& data, std::uint32_t& size, LogBase* log) const;

    // Pointer into the file for an RVA, through the section that holds it;
    // null when no section holds it or it falls outside the file.
    const std::uint8_t* rvaToFilePointer(std::uint32_t rva) const;

    std::uint32_t fileSize() const { return fileSize_; }
    const std::uint8_t* imageBase() const { return imageBase_; }
    const std::uint8_t* ntHeadersInView() const { return ntHeaders_; }
    const od::pe::PeHeaders& headers() const { return headers_; }
    const std::array<std::uint8_t, od::pe::kDosHeaderSize>& dosHeader() const { return headers_.dosHeader; }
    const std::vector<std::uint8_t>& ntHeader() const { return headers_.ntHeader; }
    const std::vector<od::pe::PeSection>& sectionTable() const { return headers_.sections; }
    const ExeResource* resourceRoot() const { return root_.get(); }
    // Bytes after the raw data of the last section in the table (appended data).
    const std::uint8_t* appendedData() const { return appendedData_; }
    std::uint32_t appendedSize() const { return appendedSize_; }

private:
    ExeImage() = default;
    bool load(const std::string& nameForLog, LogBase& log, bool requireResources);
    bool buildResourceTree(LogBase& log);

    std::uint32_t fileSize_ = 0;
    od::ExeFileView file_;  // the file, its mapping and the view (not used for images in memory)
    const std::uint8_t* view_ = nullptr;
    const std::uint8_t* imageBase_ = nullptr;
    const std::uint8_t* ntHeaders_ = nullptr;
    const std::uint8_t* appendedData_ = nullptr;
    std::uint32_t appendedSize_ = 0;
    od::pe::PeHeaders headers_;
    std::unique_ptr<ExeResource> root_;
};
