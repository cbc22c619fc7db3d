#include "selfupdate/UpdateCheck.h"

#include "core/Version.h"
#include "core/context/ApplicationContext.h"
#include "download/XJTHelper.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "processes/UserAgent.h"
#include "selfupdate/VersionDocument.h"
#include "utils/Deployment.h"
#include "utils/FileUtils.h"
#include "utils/OSUtils.h"
#include "utils/StringUtils.h"
#include "utils/json/JsonUtils.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

using enum SelfUpdateResult;

const Log log{L"SelfUpdateStateMachine"};

struct PackageService {
    const wchar_t* configKey;
    const wchar_t* hostSetting;
    const wchar_t* path;
};

constexpr PackageService kOnContentNetwork{L"packageServiceURL", L"packages.cdnHost",
                                           L"/core/v1/applications"};
constexpr PackageService kDirect{L"packageServiceURL_GHL", L"packages.host",
                                 L"/orvex-ghl-external/core/v1/applications"};

std::wstring versionQuery(const std::wstring& targetVersion) {
    // The service expects "name" once for each application.
    StringList pairs{L"name=" + std::wstring{VersionDocument::kClient},
                     L"name=" + std::wstring{VersionDocument::kBootstrap},
                     L"osVersion=" + OSUtils::getOSVersionString(), L"platform=win32"};
    if (targetVersion.empty()) {
        log.warn(
            L"Self-Update Check: Making call without version number. It's empty, will fetch the "
            L"public release...!");
    } else {
        pairs.push_back(L"version=" + targetVersion);
    }
    return StringUtils::join(pairs, L"&");
}

DLEInput textRequest(const std::wstring& url, const ProxyCredentials& proxy) {
    return {.serverFullPath = url,
            .preferences = {.proxyUser = proxy.user,
                            .proxyPassword = proxy.password,
                            .singleStream = true},
            .adaptiveThreads = false,
            .keepResumeData = false};
}

}  // namespace

void UpdateCheck::configure(const std::wstring& installerCorePath, bool useAllServicesData) {
    useAllServicesData_ = useAllServicesData;
    installerCorePath_ =
        installerCorePath.empty()
            ? FileUtils::appendPath(FileUtils::getDesktopCommonFolder(), L"Core\\OrvexTAVO.dll")
            : installerCorePath;
}

UpdateCheck::Verdict UpdateCheck::checkForUpdate() {
    log.info(L"Downloading version xml");
    // The daily refresh has just fetched the document itself.
    if (!context_.periodic.dailyWorkflowRunning) {
        if (const SelfUpdateResult result = downloadVersionXml(); result != Success)
            return {result};
    }

    log.info(L"Filtering version xml to get application specific xml");
    const VersionDocument document{getVersionXml()};
    const std::wstring applicationXml = document.getApplicationXml();
    if (applicationXml.empty()) return {NothingToCheck};

    log.info(L"Checking for updates");
    const std::wstring targetVersion = context_.update.selfUpdateVersion.copy();
    if (!targetVersion.empty() && targetVersion != document.getPackageVersion()) {
        log.error(
            L"Checking for updates: Version mismatch between QF/VOZ and package service call. "
            L"Skipping Update...");
        return {Success};
    }
    return askInstallerCore(applicationXml);
}

UpdateCheck::Verdict UpdateCheck::askInstallerCore(const std::wstring& applicationXml) {
    int32_t (*check)(const wchar_t*, SelfUpdateInfo*) = nullptr;
    SelfUpdateInfo info;
    if (installerCore_.load(installerCorePath_) &&
        installerCore_.resolve("tavo_selfUpdateCheck", check) &&
        check(applicationXml.c_str(), &info) != 0) {
        return {Success, info};
    }
    log.warn(L"Self Update Check failed in TAVO");
    return {CheckFailed};
}

SelfUpdateResult UpdateCheck::downloadVersionXml() {
    if (!hasValidToken()) {
        log.warn(L"downloadVersionXml: Current User Access-Token is invalid. Ignoring the request");
        return InvalidAccessToken;
    }
    if (std::optional<std::wstring> known = versionXmlOfAllServices()) {
        versionXml_.set(std::move(*known));
        return Success;
    }

    DLEInput request = textRequest(getPackageServiceURL(), context_.getProxyCredentials());
    request.preferences.noRetryOnSpecificHttpErrors = context_.periodic.dailyWorkflowRunning;
    // This service takes the token without a scheme.
    request.preferences.headers = {{L"Authorization", context_.getUserProfileData().accessToken()},
                                   {L"x-orvex-app-id", L"oqzk-container-desktop"},
                                   {L"x-orvex-app-version", getLibraryVersion()},
                                   {L"x-api-key", context_.identityClientId()},
                                   {L"User-Agent", getUserAgent()}};
    XJTHelper helper;
    std::wstring text;
    if (const DLEStatus status = helper.createFileDownloader(request); status != DLEStatus::Ok) {
        log.warn(L"Unable to fetch version xml from server. Error code: %d",
                 static_cast<int>(status));
        return VersionXmlNotFetched;
    }
    if (const DLEStatus status = helper.download(text); status != DLEStatus::Ok) {
        log.warn(L"Unable to fetch the version xml from server. Error code: %d",
                 static_cast<int>(status));
        return VersionXmlNotFetched;
    }
    versionXml_.set(std::move(text));
    return Success;
}

SelfUpdateResult UpdateCheck::getReleaseNotes() {
    // Those of an earlier offer may describe another version.
    releaseNotes_.set({});
    if (!hasValidToken()) {
        log.warn(L"getReleaseNotes: Current User Access-Token is invalid. Ignoring the request");
        return InvalidAccessToken;
    }
    if (getVersionXml().empty()) {
        log.error(L"version XML is empty");
        return NothingToCheck;
    }
    const std::wstring url = getReleaseNotesURL();
    if (url.empty()) {
        log.error(L"Release Notes URL is empty");
        return NoReleaseNotesURL;
    }

    XJTHelper helper;
    std::wstring text;
    DLEStatus status =
        helper.createFileDownloader(textRequest(url, context_.getProxyCredentials()));
    if (status == DLEStatus::Ok) status = helper.download(text);
    if (status != DLEStatus::Ok) {
        log.warn(L"Unable to fetch release notes from server. Error code: %d",
                 static_cast<int>(status));
        return ReleaseNotesNotFetched;
    }
    if (parseJson(text)) releaseNotes_.set(std::move(text));
    return Success;
}

bool UpdateCheck::hasValidToken() const {
    return !context_.signInStateMachine().isAccessTokenExpired() &&
           !context_.getUserProfileData().accessToken().empty();
}

std::optional<std::wstring> UpdateCheck::versionXmlOfAllServices() const {
    const auto services = context_.services.serviceXmls.lock();
    const auto package = services->find(L"package");
    if (!useAllServicesData_ || package == services->end()) return std::nullopt;
    return package->second;
}

std::wstring UpdateCheck::getPackageServiceURL() const {
    const PackageService& service = context_.features.useCdnUrl ? kOnContentNetwork : kDirect;
    std::wstring url = context_.getConfigValue(service.configKey);
    if (url.empty()) {
        const std::optional<std::wstring> host = Deployment::require(service.hostSetting);
        if (!host) return {};
        url = L"https://" + *host + service.path;
    }
    url += L'?' + versionQuery(context_.update.selfUpdateVersion.copy());
    log.info(L"The resolved URL for package service is %s", url);
    return url;
}

std::wstring UpdateCheck::getReleaseNotesURL() const {
    std::wstring url = context_.getConfigValue(L"releaseNotesURL");
    if (url.empty()) url = VersionDocument{getVersionXml()}.getReleaseNotesURL();
    log.info(L"The resolved URL for release notes is %s", url);
    return url;
}

}  // namespace k7
