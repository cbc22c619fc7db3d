#include <windows.h>

#include <gmock/gmock.h>

#include "testbed/Files.h"
#include "testbed/host/TestHost.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

class DllImage : public testing::Test {
protected:
    template <typename T>
    const T* at(DWORD address) const {
        return reinterpret_cast<const T*>(static_cast<const char*>(library.module.get()) + address);
    }
    const IMAGE_OPTIONAL_HEADER32& header() const {
        return at<IMAGE_NT_HEADERS32>(at<IMAGE_DOS_HEADER>(0)->e_lfanew)->OptionalHeader;
    }
    template <typename T>
    const T* directory(int index) const {
        return at<T>(header().DataDirectory[index].VirtualAddress);
    }

    const testbed::Library library = testbed::Library::load();
};

TEST_F(DllImage, ExportsTheThreeFunctionsAndNothingElse) {
    const auto& exports = *directory<IMAGE_EXPORT_DIRECTORY>(IMAGE_DIRECTORY_ENTRY_EXPORT);
    std::vector<std::string> names;
    for (DWORD i = 0; i < exports.NumberOfNames; ++i) {
        names.emplace_back(at<char>(at<DWORD>(exports.AddressOfNames)[i]));
    }
    EXPECT_THAT(names, testing::ElementsAre("finalize", "initialize", "processMessage"));
    EXPECT_EQ(exports.NumberOfFunctions, 3U);
}

TEST_F(DllImage, ImportsOnlyWindowsAndOptsInToItsProtections) {
    for (auto* import = directory<IMAGE_IMPORT_DESCRIPTOR>(IMAGE_DIRECTORY_ENTRY_IMPORT);
         import->Name; ++import) {
        const std::wstring name = StringUtils::UTF8StringToWide(at<char>(import->Name));
        EXPECT_TRUE(testbed::exists(L"C:\\windows\\system32\\" + name)) << name;
        EXPECT_NE(name, L"zlib1.dll");  // Wine has one, and Windows has not.
    }
    EXPECT_TRUE(header().DllCharacteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE);
    // Without them the loader cannot move the image, whatever the flag says.
    EXPECT_NE(header().DataDirectory[IMAGE_DIRECTORY_ENTRY_BASERELOC].Size, 0U);
    EXPECT_TRUE(header().DllCharacteristics & IMAGE_DLLCHARACTERISTICS_NX_COMPAT);
}

TEST_F(DllImage, CanBeInitialisedAgainAfterFinalize) {
    testbed::TestHost host{library};
    for (int round = 0; round < 2; ++round) {
        host.initialize();
        EXPECT_EQ(host.send(L"NoSuchMessage"), L"MethodNotFoundError");
        host.finalize();
        EXPECT_EQ(host.logLines().back().text, L"ApplicationContext: Destructed...");
        EXPECT_EQ(host.send(L"NoSuchMessage"), L"");
    }
}

}  // namespace
}  // namespace k7
