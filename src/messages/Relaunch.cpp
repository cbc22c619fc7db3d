#include "messages/Relaunch.h"

#include "core/context/ApplicationContext.h"
#include "utils/FileUtils.h"
#include "utils/ProcessUtils.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {

std::wstring buildTabData(const std::wstring& appletID, const std::wstring& appletVersion) {
    return xmlOf(L"data", {{L"TabId", appletID}, {L"TabVersion", appletVersion}});
}

bool isHiddenPanel(const std::wstring& appletID) {
    return !appletID.empty() && ApplicationContext::getInstance().admin.hidesPanel(
                                    StringUtils::toLower(appletID.substr(0, appletID.find(L'_'))));
}

std::wstring withRelaunchMark(const std::wstring& commandLineXml, bool relaunch) {
    XMLParser commandLine{commandLineXml};
    if (!commandLine) return {};
    commandLine.addAttribute(commandLine.getRootNode(), L"relaunch", boolText(relaunch));
    return commandLine.getXMLString();
}

StringList commandLineXmlToArguments(const std::wstring& commandLineXml) {
    const XMLParser commandLine{commandLineXml};
    StringList arguments;
    for (const auto& [name, text] : commandLine.getMapFromNode(commandLine.getRootNode())) {
        if (!isXmlName(name) || name == L"instance" || name == L"appID" || name == L"appVersion")
            continue;
        arguments.push_back(L"--" + name + L'=' + text);
    }
    return arguments;
}

bool relaunchDesktopApp(const std::wstring& commandLineXml) {
    const std::wstring program =
        FileUtils::appendPath(FileUtils::getModuleDirectory(), L"Tessaly.exe");
    return static_cast<bool>(
        ProcessUtils::launchProcess(program, commandLineXmlToArguments(commandLineXml)));
}

}  // namespace k7
