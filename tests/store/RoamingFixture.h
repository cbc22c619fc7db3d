#pragma once

#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "store/StoreFiles.h"
#include "testbed/FileLinks.h"
#include "testbed/Files.h"
#include "tests/store/StoreFixture.h"
#include "utils/StringUtils.h"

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

    using Values = std::map<std::string, std::string>;

    // Enough values, some of them long, that the file spans a few hundred pages and its copy takes
    // a while.
    static Values valuesFor(const std::string& name, std::mt19937& random) {
        Values values;
        for (int i = 0; i < 48; ++i) {
            std::string value = name + " value " + std::to_string(i) + ' ';
            for (size_t size = random() % 6000; value.size() < size;)
                value += static_cast<char>('a' + random() % 26);
            values["k" + std::to_string(i)] = value;
        }
        return values;
    }

    // The bytes of a store that holds these values, as the identity library writes it.
    std::string storeOf(const Values& values) {
        testbed::removeAll(localFolder);
        writer.put("d", "s", "first", "");
        std::string statements = "BEGIN;";
        for (const auto& [key, value] : values) {
            statements += "INSERT OR REPLACE INTO zps_data_v2 VALUES ('d', 's', '" + key + "', '" +
                          underKey2(value) + "');";
        }
        Writer::execute(statements + "DELETE FROM zps_data_v2 WHERE key = 'first'; COMMIT");
        return testbed::readBytes(local);
    }

    // Through the store, as the next launch reads them. Empty when they are all there.
    std::string missing(const Values& values) {
        restart();
        if (!open()) return "the store did not open";
        std::string report;
        for (const auto& [key, value] : values) {
            std::string text(value.size() + 1, '\0');
            char* buffer = text.data();
            size_t size = text.size();
            const auto result = zps_getValueForKey(store, "d", "s", key.c_str(), &buffer, &size);
            if (result != ZpsResult::Ok || text.c_str() != value) {
                report += key + " (" + std::to_string(static_cast<int>(result)) + ") ";
            }
        }
        restart();
        return report;
    }

    // What the two folders hold, by name, and whether the local file is a link.
    std::string filesLeft() const {
        std::set<std::wstring> names;
        for (const auto& folder : {localFolder, roamingFolder}) {
            if (!testbed::exists(folder)) continue;
            for (const auto& entry : std::filesystem::directory_iterator{folder}) {
                const std::wstring name = entry.path().filename().wstring();
                // The stand-in's own, on the way to becoming a link.
                if (name.ends_with(L".draft")) continue;
                names.insert((folder == localFolder ? L"local " : L"roaming ") + name);
            }
        }
        std::wstring text = testbed::FileLinks::targetOf(local) ? L"linked:" : L"not linked:";
        for (const auto& name : names) text += L" " + name;
        return StringUtils::wideToUTF8String(text);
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
