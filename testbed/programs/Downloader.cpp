// A process that runs one download, for the tests that kill it on the way:
//   Downloader.exe <url> <folder> <segment size>
#include <cwchar>

#include "download/XJTHelper.h"

using namespace k7;

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    DLEInput input{.serverFullPath = argv[1], .targetDirectory = argv[2]};
    input.bypassProxyAutoDetect = true;
    input.preferences.segmentSize = std::wcstoul(argv[3], nullptr, 10);

    XJTHelper helper{XJTHelper::Fetch::ToTarget};
    std::wstring unused;
    helper.createFileDownloader(input);
    return helper.download(unused) == DLEStatus::Ok ? 0 : 1;
}
