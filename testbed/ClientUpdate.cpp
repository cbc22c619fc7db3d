#include "testbed/ClientUpdate.h"

#include "testbed/ClientPrograms.h"
#include "testbed/Files.h"
#include "testbed/applets/ElevationManager.h"
#include "testbed/net/HttpServer.h"
#include "testbed/net/Package.h"
#include "testbed/programs/Journal.h"
#include "utils/xml/XmlElement.h"

namespace k7::testbed {
namespace {

using StringUtils::wideToUTF8String;

constexpr auto kProgram = L"TessalySet-Up.exe";

// Signing and packing take a while, and give the same for every test of a suite.
const std::string& archiveSignedBy(std::optional<Signer> signer) {
    static std::map<std::optional<Signer>, std::string> archives;
    std::string& archive = archives[signer];
    if (archive.empty()) {
        const std::string program =
            signer ? signedStandIn(kProgram, *signer)
                   : readBytes(L"C:\\Tessaly\\bin\\standins\\" + std::wstring{kProgram});
        archive = zipOf({{L"package/QZNRQ.tavox", "<package/>"},
                         {L"package/" + std::wstring{kProgram}, program}});
    }
    return archive;
}

std::wstring packageFolderIn(const StringList& arguments) {
    constexpr std::wstring_view kOption = L"--outGuidPath=";
    for (std::wstring argument : arguments) {
        std::erase(argument, L'"');
        if (argument.starts_with(kOption)) return argument.substr(kOption.size());
    }
    return {};
}

}  // namespace

ClientUpdate::ClientUpdate(TestHost& host, HttpServer& web, ElevationManager& elevationManager,
                           ClientPrograms& programs)
    : host_{host}, web_{web}, programs_{programs} {
    if (!exists(kInstallerCore)) installStandIn(L"OrvexTAVO.dll", kInstallerCore);
    for (const char* pattern : {kVersionPattern, "packages.test/core/v1/applications"}) {
        web.on("GET", pattern, [this](const HttpCall& call) {
            if (call.header("Authorization").empty()) return HttpReply{.status = 401};
            return HttpReply{.body = wideToUTF8String(versionXml())};
        });
    }
    elevationManager.onServiceMessage([this](const Message& request) { serve(request); });
}

void ClientUpdate::publish(const Release& release) {
    web_.serveFile("packages.test/notes/ClientData.json", wideToUTF8String(kReleaseNotes));
    const Package package{archiveSignedBy(release.signer)};
    package.publish(web_, "https://packages.test/bootstrap");
    packageSize_ = package.asset.size();
    setScript(script::completedAfter({script::progress(10), script::progress(60)}));
    verdict_.set(release.isMandatory ? L"mandatory" : L"newer");
}

void ClientUpdate::setScript(const script::Script& steps) {
    programs_.prepare();
    std::string lines;
    for (const std::string& step : steps) lines += step + '\n';
    writeBytes(journal::pathOf(L"script"), lines);
}

void ClientUpdate::awaitRest(SelfUpdateState state) {
    host_.waitForLog(L"Workflow rests in state " + std::to_wstring(static_cast<int>(state)));
}

Message ClientUpdate::awaitScreen(const wchar_t* query, const std::wstring& text) {
    return host_.waitFor(L"SelfUpdateMessage",
                         [&](const Message& screen) { return screen.value(query) == text; });
}

void ClientUpdate::awaitQuit() {
    host_.waitFor(targetType::kProcessExe, L"Quit");
}

std::wstring ClientUpdate::versionXml() const {
    XmlElement packages{L"manifestUrl", L"/bootstrap/manifest.xml"};
    for (const wchar_t* parent : {L"package", L"packages", L"packageSet", L"packageSets"}) {
        packages = XmlElement{parent}.add(packages);
    }
    return xmlOf(
        L"applications",
        {{L"application",
          {{L"name", L"Tessaly"},
           {L"version", kVersion},
           {L"releaseNotesUrl", L"/notes"},
           {L"standIn", verdict_.copy()}}},
         {L"application", {{L"name", L"QZNRQ"}, {L"version", kBootstrapVersion}, packages}},
         XmlElement{L"cdn"}.add(L"secure", L"https://packages.test")});
}

std::wstring ClientUpdate::serviceAnswer(const std::wstring& actionType, const std::wstring& result,
                                         const std::wstring& retCode) {
    return xmlOf(L"output", {{L"actionType", actionType},
                             {L"result", result},
                             {L"errCode", L"0"},
                             {L"retCode", retCode}});
}

void ClientUpdate::serve(const Message& request) {
    if (request.value(L"/action/actionType") != L"createProcess" || service == Service::Silent) {
        return;
    }
    StringList arguments;
    XMLParser{request.xmlData}.stringValueListForXQuery(L"//cmdArgs/cmdArg", arguments);
    const std::wstring program = packageFolderIn(arguments) + L'\\' + kProgram;
    const bool started =
        service == Service::Starts &&
        ClientPrograms::start(L'"' + program + L"\" " + StringUtils::join(arguments, L" "));
    host_.post(L"onSelfUpdateServiceResponse",
               serviceAnswer(L"createProcess", started ? L"Success" : L"Failure"),
               applet::kElevationManager);
}

}  // namespace k7::testbed
