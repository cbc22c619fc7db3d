#include "selfupdate/WorkflowIds.h"

#include "utils/FileUtils.h"

namespace k7 {
namespace {

constexpr size_t kIdLength = 38;
constexpr auto kDefaultId = L"{WDEFAULT-D7CA-4F31-B4C0-15DB86C98250}";

}  // namespace

std::wstring getWorkflowIdFilePath(WorkflowIdType type) {
    const std::wstring folder =
        FileUtils::appendPath(FileUtils::getLocalAppDataVendorFolder(), L"QEBO");
    FileUtils::createDirectory(folder);
    return FileUtils::appendPath(
        folder, type == WorkflowIdType::SelfUpdate ? L"temp_nrq_wid" : L"temp_ins_nrq_wid");
}

std::wstring readWorkflowId(WorkflowIdType type) {
    const std::wstring path = getWorkflowIdFilePath(type);
    if (FileUtils::pathExists(path)) {
        const std::wstring stored = FileUtils::readFileUTF8(path).value_or(L"");
        if (stored.size() >= kIdLength) return stored.substr(0, kIdLength);
        deleteWorkflowIdFile(type);
    }
    std::wstring id = createSessionGuid();
    if (id.empty()) id = kDefaultId;
    FileUtils::writeFile(path, id);
    return id;
}

bool deleteWorkflowIdFile(WorkflowIdType type) {
    return FileUtils::deleteFile(getWorkflowIdFilePath(type), true);
}

std::wstring getWorkflowId(WorkflowIdType type, bool fresh) {
    if (fresh && type == WorkflowIdType::BootstrapInstaller) deleteWorkflowIdFile(type);
    return readWorkflowId(type);
}

}  // namespace k7
