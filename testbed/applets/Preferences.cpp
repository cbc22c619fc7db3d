#include "testbed/applets/Preferences.h"

#include "testbed/Files.h"
#include "utils/StringUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7::testbed {

Preferences::Preferences(TestHost& host) {
    using applet::kPreferences;
    host.on(kPreferences, L"GetValue", [this](const Message& request) {
        return get(request.value(L"//appID"), request.value(L"//key"))
            .value_or(request.value(L"//default"));
    });
    host.on(kPreferences, L"SetValue", [this](const Message& request) {
        set(request.value(L"//appID"), request.value(L"//key"), request.value(L"//value"));
        return L"Success";
    });
    host.on(kPreferences, L"ClearValue", [this](const Message& request) {
        values_.lock()->erase({request.value(L"//appID"), request.value(L"//key")});
        return L"Success";
    });
    host.on(kPreferences, L"ClearPrefCache", L"Success");
    host.on(kPreferences, L"GetLocalConfigXmlPath", [this](const Message&) {
        return xmlOf(L"result", {{L"output", writeLocalConfig()}});
    });
}

Preferences::~Preferences() {
    if (const File file = file_.copy(); !file.folder.empty()) removeAll(file.folder);
}

void Preferences::configure(const std::wstring& key, const std::wstring& value,
                            const std::wstring& nameSpace) {
    (*config_.lock())[nameSpace][key] = value;
}

void Preferences::set(const std::wstring& appID, const std::wstring& key,
                      const std::wstring& value) {
    (*values_.lock())[{appID, key}] = value;
}

std::optional<std::wstring> Preferences::get(const std::wstring& appID,
                                             const std::wstring& key) const {
    const auto values = values_.lock();
    const auto found = values->find({appID, key});
    if (found == values->end()) return std::nullopt;
    return found->second;
}

std::wstring Preferences::writeLocalConfig() {
    XmlElement config{L"config"};
    for (const auto& [name, settings] : config_.copy()) {
        XmlElement nameSpace{L"namespace"};
        for (const auto& [key, value] : settings) {
            nameSpace.add(XmlElement{L"key", value}.attribute(L"name", key));
        }
        config.add(nameSpace.attribute(L"name", name));
    }
    const std::wstring text = xmlOf(L"K7Config", {config});

    const auto file = file_.lock();
    if (file->folder.empty()) file->folder = newFolder();
    std::wstring path = file->folder + L"\\config.xml";
    // Another client may be reading it.
    if (std::exchange(file->text, text) != text)
        writeBytes(path, StringUtils::wideToUTF8String(text));
    return path;
}

}  // namespace k7::testbed
