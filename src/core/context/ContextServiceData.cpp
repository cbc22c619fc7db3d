// Keeps the all-services answer, and answers questions about the last feature response.
#include "core/context/ApplicationContext.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"ApplicationContext"};

constexpr auto kFeatureEntries = L"//feature-response/feature-entry";

// The first service of the document's own list with that name. One without a name has none, not
// the empty one.
XMLNode firstServiceNamed(const XMLNodeList& services, const std::wstring& name) {
    for (const XMLNode& service : services) {
        if (!service.select(L"@name").empty() && service.attribute(L"name") == name) return service;
    }
    return {};
}

// Each service element stores what the first one of its name holds, so a repeated name logs again.
void storeService(const std::wstring& name, const XMLNode& service, ServiceData& services) {
    if (const std::wstring payload = service ? service.valueOf(L"payload") : L"";
        !payload.empty()) {
        services.serviceXmls.lock()->insert_or_assign(name, payload);
        return;
    }
    log.warn(L"parseAndStoreServiceXmls: payload node not found. checking for error node");
    const XMLNodeList errors = service ? service.select(L"error") : XMLNodeList{};
    if (errors.empty()) {
        log.warn(L"parseAndStoreServiceXmls: payload and error node not found");
        return;
    }
    services.serviceErrors.lock()->insert_or_assign(name, errors.front().xml());
}

}  // namespace

std::optional<std::wstring> ApplicationContext::parseAndStoreServiceXmls(
    const std::wstring& answer) {
    const XMLParser xml{answer};
    if (!xml) {
        log.warn(L"initWithXMLString failed in parseAndStoreServiceXmls...");
        return std::nullopt;
    }
    const XMLNodeList named = xml.getNodeListForXQuery(L"/services/service");
    for (const XMLNode& service : xml.getNodeListForXQuery(L"//services/service")) {
        const std::wstring name = service.attribute(L"name");
        storeService(name, firstServiceNamed(named, name), services);
    }

    std::wstring profile = valueIn(*services.serviceXmls.lock(), L"ivx");
    if (!profile.empty()) return profile;
    log.warn(L"parseAndStoreServiceXmls: ivx profile not found");
    return std::nullopt;
}

std::wstring ApplicationContext::getFeatureEntryXml(const std::wstring& id) const {
    const XMLParser response{services.featuresXml.copy()};
    if (!response) return {};
    for (const XMLNode& entry : response.getNodeListForXQuery(kFeatureEntries)) {
        if (entry.attribute(L"id") == id) return entry.xml();
    }
    return {};
}

std::wstring ApplicationContext::buildFeaturesXml(const std::wstring& idPrefix) const {
    const XMLParser response{services.featuresXml.copy()};
    if (!response) return {};
    XmlElement matching{L"features"};
    for (const XMLNode& entry : response.getNodeListForXQuery(kFeatureEntries)) {
        const std::wstring id = entry.attribute(L"id");
        if (!id.empty() && id.starts_with(idPrefix)) matching.addXml(entry.xml());
    }
    return matching.toString();
}

}  // namespace k7
