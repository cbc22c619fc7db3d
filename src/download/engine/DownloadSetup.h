#pragma once

#include "download/engine/DownloadGlobalData.h"

namespace k7 {

// Makes a download ready to run: asks the server about the file, decides whether an earlier partial
// file can be resumed, and else creates the files. Used once, by the thread that starts it.
class DownloadSetup {
public:
    DownloadSetup(DownloadGlobalData& data, const StopSignal& interrupt)
        : data_{data}, layout_{data.layout}, interrupt_{interrupt} {}

    // A failure leaves its reason in the download's error info.
    bool initializeFileDownload();

private:
    bool chooseTransfer();
    void adoptRetryPreferences();
    bool fitsLargestFile();
    bool validateFilePart();
    bool canResume();
    bool validateMetaHeaders(const StringMap& stored) const;
    StringMap buildMetaHeaders() const;
    bool createFolder();
    bool createPartialFile();
    bool sizePartialFile();
    void createMetaFile();
    bool openPartialFile();
    bool sleep(Milliseconds duration) const;

    DownloadGlobalData& data_;
    DownloadGlobalData::Layout& layout_;
    const StopSignal& interrupt_;
    DownloadSettings settings_;
    DownloadGlobalData::Remote remote_;
};

}  // namespace k7
