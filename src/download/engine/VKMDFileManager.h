#pragma once

#include "download/engine/OutputFile.h"

namespace k7 {

// The resume meta file beside a partial file: a signature, one record for each segment with the
// number of its bytes that are on the disk, and a block of headers that say what is downloaded.
// The start of a download uses it, and after that the writer thread alone.
class VKMDFileManager {
public:
    // The file must exist. True at once when one is open.
    bool openForWrite(const std::wstring& path);
    void close() { file_.close(); }
    // Closes and deletes the file that was last opened.
    bool remove();
    // Closes that file, and no longer counts it as this download's.
    void forget();
    // Leaves it open and empty.
    bool reset();

    // The signature.
    bool writeVKMDMetaInfoString();
    // The headers, behind the records 0 to `lastRecord`.
    bool writeVKMDMetaInfoString(const StringMap& headers, uint64_t lastRecord);
    bool writeSegmentRecord(uint32_t segment, uint32_t bytesWritten);

    bool checkSignature();
    std::optional<StringMap> readHeaders();
    // 0 for a record that was never written or is damaged. Nothing when no file is open.
    std::optional<uint64_t> readSegmentRecord(uint32_t segment);

private:
    OutputFile file_;
    std::wstring path_;
};

}  // namespace k7
