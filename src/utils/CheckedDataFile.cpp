#include "utils/CheckedDataFile.h"

#include "utils/FileUtils.h"
#include "utils/Signers.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

constexpr const wchar_t* kDataFile = L"_data";
constexpr const wchar_t* kDigestFile = L"_metadata";
constexpr const wchar_t* kCookieFile = L"_cookie";

// Untranslated, because the digest covers the line ends as they were written.
std::optional<std::wstring> readExactly(const std::wstring& folder, const wchar_t* name) {
    const auto bytes = FileUtils::readFileBytes(FileUtils::appendPath(folder, name));
    if (!bytes) return std::nullopt;
    return StringUtils::UTF8StringToWide(*bytes);
}

}  // namespace

CheckedDataFile::CheckedDataFile(std::wstring folder, std::wstring salt)
    : folder_{std::move(folder)}, salt_{std::move(salt)} {}

void CheckedDataFile::write(const std::wstring& data, const std::wstring& cookie) const {
    const auto pathOf = [&](const wchar_t* name) { return FileUtils::appendPath(folder_, name); };
    for (const wchar_t* name : {kDataFile, kDigestFile, kCookieFile}) {
        FileUtils::deleteFile(pathOf(name), true);
    }
    FileUtils::createDirectory(folder_);
    if (!FileUtils::writeFile(pathOf(kDigestFile), computeDigest(data))) return;
    FileUtils::writeFile(pathOf(kDataFile), data);
    FileUtils::writeFile(pathOf(kCookieFile), cookie);
}

std::wstring CheckedDataFile::read() const {
    return readChecked().value_or(L"");
}

bool CheckedDataFile::isValid() const {
    return readChecked().has_value();
}

std::wstring CheckedDataFile::computeDigest(const std::wstring& data) const {
    return getSHA1HexDigest(L"begin" + data + salt_ + L"end");
}

std::optional<std::wstring> CheckedDataFile::readChecked() const {
    auto data = readExactly(folder_, kDataFile);
    if (data && readExactly(folder_, kDigestFile) != computeDigest(*data)) data.reset();
    return data;
}

}  // namespace k7
