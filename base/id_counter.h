// IdCounter: a process-wide source of non-zero 32-bit ids (entry ids, the
// id that ties archive images to their archive object). Starts at 1 and
// skips 0 when it wraps, so 0 can mean "no id".
#pragma once

#include <atomic>
#include <cstdint>

namespace od {

class IdCounter {
public:
    constexpr IdCounter() = default;
    IdCounter(const IdCounter&) = delete;
    IdCounter& operator=(const IdCounter&) = delete;

    std::uint32_t next() {
        std::uint32_t id = next_.fetch_add(1);
        while (id == 0) id = next_.fetch_add(1);
        return id;
    }

    // Tests only: where the next id comes from.
    void resetForTest(std::uint32_t value) { next_.store(value); }

private:
    std::atomic<std::uint32_t> next_{1};
};

}  // namespace od
