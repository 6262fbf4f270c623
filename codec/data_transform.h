// DataTransform: a streaming byte transform applied in place, chunk by chunk,
// to an entry's data as it is read (decode) or written (encode). The entry
// decryptors derive from it; a data source owns the one attached to it.
#pragma once

#include <cstddef>
#include <cstdint>

class DataTransform {
public:
    DataTransform() = default;
    virtual ~DataTransform();
    DataTransform(const DataTransform&) = delete;
    DataTransform& operator=(const DataTransform&) = delete;

    // Each call continues where the previous one stopped: a stream may be fed
    // whole or in pieces of any size with the same result.
    virtual bool decode(std::uint8_t* data, std::size_t count) = 0;
    virtual bool encode(std::uint8_t* data, std::size_t count) = 0;
};
