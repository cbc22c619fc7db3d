#pragma once

#include "store/StoreFiles.h"
#include "testbed/FileLinks.h"
#include "testbed/Files.h"
#include "tests/store/StoreFixture.h"

namespace k7 {

// A machine that lets the user's identity roam, so that the store moves to the roaming profile.
class RoamingFixture : public StoreFixture {
protected:
    RoamingFixture() { setSwitch(L"1"); }
    ~RoamingFixture() override {
        restart();
        testbed::removeAll(roamingFolder);
        testbed::removeAll(localFolder);
    }

    static void setSwitch(const std::wstring& text) {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvex\\Identity\\UserSpecificIdentity",
                        L"Enabled", REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }

    testbed::FileLinks links;
    const std::wstring local = Writer::path();
    const std::wstring localFolder = local.substr(0, local.rfind(L'\\'));
    const std::wstring roamingFolder = *StoreFiles::utilGetRoamingAppDataPath() + L"\\Orvex\\QEBO";
    const std::wstring roaming = roamingFolder + L"\\zps.db";
};

}  // namespace k7
