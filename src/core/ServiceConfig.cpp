#include "core/ServiceConfig.h"

#include "utils/FileUtils.h"

namespace k7 {

std::optional<std::wstring> readServiceConfig() {
    return FileUtils::readFileUTF8(FileUtils::appendPath(FileUtils::getCommonFilesVendorFolder(),
                                                         L"QEBO\\Configs\\ServiceConfig.xml"));
}

}  // namespace k7
