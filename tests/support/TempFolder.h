#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder's path, ending in "/".
    std::string path() const { return m_path.string() + "/"; }
    std::string file(const std::string& name) const { return path() + name; }
    bool exists(const std::string& name) const;
    /// The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::filesystem::path m_path;
};

std::vector<std::uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
