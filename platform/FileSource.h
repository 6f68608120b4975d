#pragma once

#include "BmpFile.h"
#include "FileSystem.h"

namespace platform {

/// A regular file as a picture's source; opening it fails with "Cannot open file …".
class FileSource : public ByteSource {
public:
    explicit FileSource(const std::string& path, Links links = Links::follow) : m_file(path, links) { }
    std::uint64_t size() const override { return m_file.size(); }
    std::size_t readAt(std::uint64_t offset, void* data, std::size_t size) const override
    {
        return m_file.readAt(offset, data, size);
    }

private:
    InputFile m_file;
};

}
