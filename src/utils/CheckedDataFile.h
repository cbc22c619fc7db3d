#pragma once

#include <optional>
#include <string>

namespace k7 {

// One cached text in a folder of its own, handed back only while the digest stored beside it still
// matches. It holds no data: every call goes to the disk.
class CheckedDataFile {
public:
    explicit CheckedDataFile(std::wstring folder, std::wstring salt = {});

    // The cookie is stored beside the data, and never read here.
    void write(const std::wstring& data, const std::wstring& cookie = {}) const;
    // Empty when the data is missing or does not match its digest.
    std::wstring read() const;
    bool isValid() const;
    std::wstring computeDigest(const std::wstring& data) const;

private:
    std::optional<std::wstring> readChecked() const;

    std::wstring folder_;
    std::wstring salt_;
};

}  // namespace k7
