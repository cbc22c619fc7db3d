#include "messages/SelfService.h"

#include "core/context/ApplicationContext.h"
#include "identity/UserProfileData.h"
#include "messages/handlers/Handlers.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

using handlers::log;

// Nothing when there is no service configuration.
std::optional<bool> administratorsChoice(const AdminSettings& admin) {
    const StringMap settings = admin.itAdminSettings.copy();
    if (const auto setting = settings.find(L"selfserveinstalls"); setting != settings.end()) {
        if (StringUtils::equalsIgnoringCase(setting->second, L"true")) {
            log.info(L"Self Service is enabled from Service Config...");
            return true;
        }
        log.info(L"Self Service is disabled from Service Config...");
        return false;
    }
    if (!admin.itAdminPrefsRead) return std::nullopt;
    log.info(
        L"Couldn't find SelfServeInstalls in the Service Config. So disabling Self Service...");
    return false;
}

// Nothing when the feature data has no say.
std::optional<bool> featureChoice(ApplicationContext& context) {
    if (!StringUtils::equalsIgnoringCase(context.getUserProfileData().copy().accountType,
                                         L"type1")) {
        return std::nullopt;
    }
    const std::wstring text = context.services.featuresXml.copy();
    if (text.empty()) {
        log.error(L"isSelfServiceInstallEnabled: User context is empty");
        return std::nullopt;
    }
    const XMLParser features{text};
    if (!features) return false;
    if (!features.nodeExistsXQuery(
            L"//feature-response/feature-entry"
            L"[@id='com.orvex.qebo.oqz.v1.useSelfService' and @state='ENABLED']")) {
        return std::nullopt;
    }
    log.info(L"Self Service is true in VOZ.. Enabling it...");
    return true;
}

}  // namespace

bool isSelfServiceInstallEnabled() {
    log.trace(L"Checking isSelfServiceInstallEnabled");
    ApplicationContext& context = ApplicationContext::getInstance();
    if (const auto choice = administratorsChoice(context.admin)) return *choice;
    if (const auto choice = featureChoice(context)) return *choice;
    log.info(L"Returning false from isSelfServiceInstallEnabled");
    return false;
}

}  // namespace k7
