#include "core/clients/Localization.h"

#include "core/host/ExternalGateway.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

std::wstring localeDictionaryFolder() {
    std::wstring folder = FileUtils::removeFileSpec(FileUtils::getModuleDirectory());
    if (StringUtils::equalsIgnoringCase(folder, FileUtils::getDesktopCommonFolder())) {
        folder = FileUtils::getFamilyProgramFolder();
    }
    return folder + L"\\OQZ\\resource\\Dictionary";
}

}  // namespace

std::wstring localizeString(const ExternalGateway& gateway, const std::wstring& reference) {
    const std::wstring request =
        xmlOf(L"localize", {{L"appletID", applet::kLibrary},
                            {L"appletVersion", applet::kVersion},
                            {L"path", gateway.appletDIR() + L"\\resource\\Dictionary"},
                            {L"localizeData", {{L"data", reference}}}});
    const std::wstring reply = gateway.sendMessage({.targetType = targetType::kApplet,
                                                    .targetID = applet::kLocalization,
                                                    .targetVersion = applet::kVersion,
                                                    .sourceID = applet::kLibrary,
                                                    .sourceVersion = applet::kVersion,
                                                    .message = L"LocalizeData",
                                                    .xmlData = request});
    return XMLParser{reply}.valueOf(L"/localizedData/data");
}

std::wstring getLocaleForApplet(const ExternalGateway& gateway) {
    const std::wstring request = xmlOf(L"localize", {{L"appletID", gateway.appletID()},
                                                     {L"appletVersion", gateway.appletVersion()},
                                                     {L"path", localeDictionaryFolder()}});
    const std::wstring locale = gateway.sendSyncMessageToApplet({.targetID = applet::kLocalization,
                                                                 .targetVersion = applet::kVersion,
                                                                 .message = L"GetLocaleForApplet",
                                                                 .xmlData = request});
    return locale.empty() ? L"en_US" : locale;
}

}  // namespace k7
