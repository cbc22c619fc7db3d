#include "testbed/Files.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace k7::testbed {

namespace fs = std::filesystem;

std::string readBytes(const std::wstring& path) {
    std::ostringstream bytes;
    bytes << std::ifstream{fs::path{path}, std::ios::binary}.rdbuf();
    return bytes.str();
}

void writeBytes(const std::wstring& path, std::string_view bytes) {
    fs::create_directories(fs::path{path}.parent_path());
    std::ofstream file{fs::path{path}, std::ios::binary};
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())).flush();
}

bool exists(const std::wstring& path) {
    return fs::exists(path);
}

void removeAll(const std::wstring& path) {
    fs::remove_all(path);
}

std::wstring temporaryFolder() {
    return fs::temp_directory_path() / L"";
}

std::wstring newFolder() {
    static std::atomic<int> count;
    for (;;) {
        std::wstring folder = temporaryFolder() + L"test folder " + std::to_wstring(++count);
        if (fs::create_directory(folder)) return folder;
    }
}

void installStandIn(const std::wstring& name, const std::wstring& path) {
    const std::wstring built = L"C:\\Tessaly\\bin\\standins\\" + name;
    if (!exists(built)) throw std::runtime_error{fs::path{built}.string() + " was not built"};
    writeBytes(path, readBytes(built));
}

}  // namespace k7::testbed
