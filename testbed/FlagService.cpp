#include "testbed/FlagService.h"

#include "core/Version.h"
#include "testbed/Files.h"
#include "testbed/libraries/Brevix.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"

namespace k7::testbed {

using StringUtils::UTF8StringToWide;

FlagService::FlagService() : deliver_{CreateEventW(nullptr, FALSE, FALSE, brevix::kDeliverEvent)} {
    if (!exists(libraryPath())) installStandIn(L"Brevix.dll", libraryPath());
    removeAll(UTF8StringToWide(brevix::kCallsPath));
    offerVersion(StringUtils::wideToUTF8String(getLibraryVersion()));
}

void FlagService::set(Script script) {
    script_ = std::move(script);
    write(0);
}

void FlagService::offerVersion(const std::string& version) {
    set({.flags = {{"NewHome", "on"}, {kReleaseLineFlag, version}}});
}

void FlagService::deliver(int event) {
    write(event);
    SetEvent(deliver_.get());
}

std::vector<std::string> FlagService::calls() const {
    auto lines = StringUtils::split(readBytes(UTF8StringToWide(brevix::kCallsPath)), "\n");
    std::erase(lines, "");
    return lines;
}

std::wstring FlagService::libraryPath() {
    return FileUtils::getFamilyProgramFolder() + L"\\OQZ\\Brevix.dll";
}

void FlagService::write(int event) const {
    std::string text = "init " + std::to_string(script_.initStatus) + "\nlist " +
                       std::to_string(script_.listResult) + "\nevent " + std::to_string(event);
    for (const auto& [name, value] : script_.flags) {
        std::string encoded = "-";
        if (value) utilEncodeDataInBase64(*value, encoded);
        text += "\nflag " + name + " " + encoded;
    }
    writeBytes(UTF8StringToWide(brevix::kScriptPath), text);
}

}  // namespace k7::testbed
