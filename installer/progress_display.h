// What the installation steps show while they run: the progress dialog in
// the program, a recorder in the tests.
#pragma once

#include <cstdint>
#include <string>

namespace od::installer {

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void SetHeadingText(const std::wstring& text) = 0;
    virtual void SetStatusText(const std::wstring& text) = 0;
    // Range 0 to the count's low 16 bits (PBM_SETRANGE).
    virtual void SetProgressRange(std::int32_t count) = 0;
    // Each step advances by 1 (PBM_SETSTEP).
    virtual void SetProgressStep() = 0;
    // Advance by one step (PBM_STEPIT).
    virtual void StepProgress() = 0;
};

}  // namespace od::installer
