#include "download/engine/VKMDFileManager.h"

#include <charconv>

#include "download/engine/EngineLog.h"
#include "download/engine/FileHelpers.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

constexpr std::string_view kSignature = "Orvex_Download_001";
// A number, right-aligned with blanks, and a line feed.
constexpr size_t kRecordSize = 21;

constexpr std::wstring_view kBlockStart = L"<headers>";
constexpr std::wstring_view kBlockEnd = L"</headers>";
constexpr std::wstring_view kEntryStart = L"@START@";
constexpr std::wstring_view kEntryEnd = L"@END@";
constexpr std::wstring_view kSeparator = L"{|}";

constexpr uint64_t offsetOfRecord(uint64_t segment) {
    return kSignature.size() + kRecordSize * segment;
}

// What stands between the first of each of the two marks. Moves `text` on, past the closing one.
std::optional<std::wstring_view> takeBetween(std::wstring_view& text, std::wstring_view opening,
                                             std::wstring_view closing) {
    const size_t start = text.find(opening);
    const size_t end = text.find(closing);
    if (start == text.npos || end == text.npos || end < start + opening.size()) return std::nullopt;
    const auto inside = text.substr(0, end).substr(start + opening.size());
    text.remove_prefix(end + closing.size());
    return inside;
}

std::optional<StringMap> parseHeaders(std::wstring_view text) {
    auto block = takeBetween(text, kBlockStart, kBlockEnd);
    if (!block) {
        engineLog.warn(L"header xml is malformed.");
        return std::nullopt;
    }
    StringMap headers;
    while (const auto entry = takeBetween(*block, kEntryStart, kEntryEnd)) {
        const size_t separator = entry->find(kSeparator);
        if (separator == entry->npos) continue;
        headers[std::wstring{entry->substr(0, separator)}] =
            entry->substr(separator + kSeparator.size());
    }
    return headers;
}

uint64_t parseRecord(std::string_view record) {
    if (record.back() != '\n') return 0;
    record.remove_prefix(record.find_first_not_of(' '));
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(record.data(), &record.back(), value);
    return error == std::errc{} && end == &record.back() ? value : 0;
}

}  // namespace

bool VKMDFileManager::openForWrite(const std::wstring& path) {
    if (file_.isOpen()) return true;
    path_ = path;
    if (file_.open(path)) return true;
    engineLog.error(L"Failed to initialize the vkmd file");
    return false;
}

bool VKMDFileManager::remove() {
    close();
    return path_.empty() || deleteFile(path_) == ERROR_SUCCESS;
}

void VKMDFileManager::forget() {
    close();
    path_.clear();
}

bool VKMDFileManager::reset() {
    remove();
    return createEmptyFile(path_) == ERROR_SUCCESS && openForWrite(path_);
}

bool VKMDFileManager::writeVKMDMetaInfoString() {
    if (!file_.isOpen()) {
        engineLog.warn(L"writeVKMDMetaInfoString: unintialized. Invalid params");
        return false;
    }
    return file_.writeSegment(0, std::string{kSignature} + '\n');
}

bool VKMDFileManager::writeVKMDMetaInfoString(const StringMap& headers, uint64_t lastRecord) {
    if (!file_.isOpen()) {
        engineLog.warn(L"writeVKMDMetaInfoString: unintialized.");
        return false;
    }
    std::wstring block{kBlockStart};
    for (const auto& [key, value] : headers) {
        block.append(kEntryStart).append(key).append(kSeparator).append(value).append(kEntryEnd);
    }
    block.append(kBlockEnd);
    return file_.writeSegment(offsetOfRecord(lastRecord + 1), StringUtils::wideToUTF8String(block));
}

bool VKMDFileManager::writeSegmentRecord(uint32_t segment, uint32_t bytesWritten) {
    if (!file_.isOpen()) {
        engineLog.info(L"VKMDFileManager: unintialized. Invalid params");
        return false;
    }
    std::string record = std::to_string(bytesWritten) + '\n';
    record.insert(0, kRecordSize - record.size(), ' ');
    return file_.writeSegment(offsetOfRecord(segment), record);
}

bool VKMDFileManager::checkSignature() {
    if (!file_.isOpen()) {
        engineLog.warn(L"VKMDFileManager: unintialized. Invalid params");
        return false;
    }
    std::string signature(kSignature.size(), '\0');
    return file_.readSegment(0, signature) && signature == kSignature;
}

std::optional<StringMap> VKMDFileManager::readHeaders() {
    const auto bytes = file_.readFrom(0);
    if (!bytes || bytes->empty()) return std::nullopt;
    // A zero byte ends the block, so that a damaged one does not pass for whole.
    const std::string_view text =
        std::string_view{*bytes}.substr(std::min(bytes->find('<'), bytes->size()));
    return parseHeaders(StringUtils::UTF8StringToWide(text.substr(0, text.find('\0'))));
}

std::optional<uint64_t> VKMDFileManager::readSegmentRecord(uint32_t segment) {
    if (!file_.isOpen()) {
        engineLog.warn(L"vkmd file manager is not initialized. Hence invalid parameters");
        return std::nullopt;
    }
    std::string record(kRecordSize, '\0');
    return file_.readSegment(offsetOfRecord(segment), record) ? parseRecord(record) : 0;
}

}  // namespace k7
