#include "processes/ZNTAVOInterfaceHelper.h"
#include "testbed/Files.h"
#include "tests/support/ClientTest.h"
#include "utils/FileUtils.h"

namespace k7 {
namespace {

using testing::IsEmpty;

class InstallerBridge : public ClientTest {
    void SetUp() override { host.initialize(); }
};

TEST_F(InstallerBridge, AMissingLibraryFailsEveryCallAndIsNotSoughtAgain) {
    ZNTAVOInterfaceHelper installer;
    EXPECT_EQ(installer.launchProduct(L"PELA", L"1", L"win32"), installer.kUnavailable);
    EXPECT_TRUE(host.logged(L"ZNTAVO DLL is not loaded, something is wrong."));
    world.siblings.install(L"PELA", L"1");
    EXPECT_THAT(installer.getProductInstalledVersions(L"PELA", L"win32"), IsEmpty());
}

TEST_F(InstallerBridge, ListsMoreVersionsThanTheFirstBufferHoldsAndPassesErrorsOn) {
    for (const wchar_t* version : {L"4.3.9", L"4.3.10", L"4.2.100"})
        world.siblings.install(L"PELA", version);
    ZNTAVOInterfaceHelper installer;
    EXPECT_THAT(installer.getProductInstalledVersions(L"PELA", L"win32"),
                testing::UnorderedElementsAre(L"4.3.9", L"4.3.10", L"4.2.100"));
    EXPECT_EQ(installer.getHighestInstalledVersion(L"PELA", L"win32"), L"4.3.10");
    EXPECT_EQ(installer.getHighestInstalledVersion(L"PELA", L"win64"), std::nullopt);
    EXPECT_EQ(installer.launchProduct(L"PELA", L"9", L"win32"), 7);
}

TEST_F(InstallerBridge, TheCommonFolderIsOnlyAFallBack) {
    world.siblings.install(L"PELA", L"1");
    const std::wstring common = FileUtils::getDesktopCommonFolder() + L"\\ZNBox";
    testbed::installStandIn(L"ZNTAVO.dll", common + L"\\ZNTAVO.dll");
    EXPECT_EQ(ZNTAVOInterfaceHelper{L"C:\\Nowhere"}.getHighestInstalledVersion(L"PELA", L"win32"),
              L"1");

    // A library without the entry points tells which of the two was loaded.
    const std::wstring first = testbed::newFolder();
    testbed::writeBytes(first + L"\\ZNTAVO.dll",
                        testbed::readBytes(L"C:\\windows\\system32\\version.dll"));
    EXPECT_EQ(ZNTAVOInterfaceHelper{first}.launchProduct(L"PELA", L"1", L"win32"),
              ZNTAVOInterfaceHelper::kUnavailable);
    EXPECT_TRUE(host.logged(L"Could not get handle to ZNTAVO DLL :: zntavoLaunchProduct()"));
    testbed::removeAll(common);
}

}  // namespace
}  // namespace k7
