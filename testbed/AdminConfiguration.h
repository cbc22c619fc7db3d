#pragma once

#include "testbed/Files.h"
#include "utils/FileUtils.h"

namespace k7::testbed {

// The IT administrator's service configuration, for as long as this lives. The launch reads it.
class AdminConfiguration {
public:
    explicit AdminConfiguration(std::string_view text) { writeBytes(path_, text); }
    AdminConfiguration(const AdminConfiguration&) = delete;
    AdminConfiguration& operator=(const AdminConfiguration&) = delete;
    ~AdminConfiguration() { removeAll(path_); }

    static constexpr auto kAppsPanelHidden =
        "<config><panel><name>AppsPanel</name><visible>false</visible></panel></config>";

private:
    const std::wstring path_ =
        FileUtils::getCommonFilesVendorFolder() + L"\\QEBO\\Configs\\ServiceConfig.xml";
};

}  // namespace k7::testbed
