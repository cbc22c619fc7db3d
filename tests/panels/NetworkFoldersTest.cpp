#include <gmock/gmock.h>

#include "panels/NetworkFolders.h"
#include "testbed/Redirector.h"
#include "tests/support/CapturedLog.h"

namespace k7 {
namespace {

using testbed::Redirector;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

constexpr auto kFolderUrl = L"https://assets.test:443/assets/team";
constexpr auto kRemoteName = L"\\\\assets.test@SSL@443\\assets\\team";

class NetworkFolders : public testing::Test {
protected:
    void TearDown() override { EXPECT_THAT(log.faults(), IsEmpty()); }

    std::vector<std::wstring> logged(const std::wstring& start) {
        std::vector<std::wstring> lines;
        for (const auto& line : log.logLines()) {
            if (!line.text.starts_with(start)) continue;
            EXPECT_EQ(std::tie(line.level, line.component), std::tuple(40, L"KVDUTIL"));
            lines.push_back(line.text);
        }
        return lines;
    }

    CapturedLog log;
};

TEST_F(NetworkFolders, AMountedFolderIsFoundUnderItsNetworkPathUntilItIsUnmounted) {
    Redirector redirector;
    EXPECT_EQ(MountNetworkFolder(kFolderUrl, L"K:", L"ada", L"s3cr3t-password"), NO_ERROR);
    EXPECT_THAT(
        *redirector.connections.lock(),
        ElementsAre(Redirector::Connection{L"K:", kRemoteName, L"ada", L"s3cr3t-password"}));
    EXPECT_THAT(logged(L"MountNetworkFolder::WNetAddConnection2"),
                ElementsAre(L"MountNetworkFolder::WNetAddConnection2 returning 0",
                            AllOf(StartsWith(L"MountNetworkFolder::WNetAddConnection2 error msg "),
                                  HasSubstr(L"uccess"))));

    // The host form that the asset drive builds, and a network path with forward slashes.
    EXPECT_EQ(IsNetworkFolderMounted(networkPathOf(L"assets.test", L"443", true, L"/assets/team")),
              L"K:");
    EXPECT_EQ(IsNetworkFolderMounted(L"\\\\assets.test@SSL@443/assets/team"), L"K:");
    EXPECT_EQ(IsNetworkFolderMounted(networkPathOf(L"assets.test", L"443", false, L"/assets/team")),
              std::nullopt);

    EXPECT_EQ(UnmountNetworkFolder(L"K:"), NO_ERROR);
    EXPECT_EQ(IsNetworkFolderMounted(kRemoteName), std::nullopt);
    EXPECT_EQ(UnmountNetworkFolder(L"K:"), ERROR_NOT_CONNECTED);
    EXPECT_THAT(logged(L"MountNetworkFolder::WNetCancelConnection2"),
                ElementsAre(L"MountNetworkFolder::WNetCancelConnection2 returning 0",
                            L"MountNetworkFolder::WNetCancelConnection2 returning 2250"));
    EXPECT_THAT(
        logged(L"IsNetworkFolderMounted"),
        ElementsAre(L"IsNetworkFolderMounted returning 1", L"IsNetworkFolderMounted returning 1",
                    L"IsNetworkFolderMounted returning 0", L"IsNetworkFolderMounted returning 0"));
}

TEST_F(NetworkFolders, OnlyTheExactNameOfAConnectionWithADriveCounts) {
    const struct {
        std::vector<Redirector::Connection> connections;
        std::optional<std::wstring> drive;
    } cases[] = {
        {{{L"K:", L"\\\\Assets.test@SSL@443\\assets\\team"}}, std::nullopt},
        {{{L"K:", L"\\\\assets.test@SSL@443\\assets\\teams"}}, std::nullopt},
        {{{L"K:", L"\\\\assets.test@SSL@443\\assets"}}, std::nullopt},
        // The last of two connections to the same folder.
        {{{L"K:", kRemoteName}, {L"M:", L"\\\\other.test@80\\x"}, {L"N:", kRemoteName}}, L"N:"},
        // One made without a drive letter is no drive to report.
        {{{L"K:", kRemoteName}, {L"", kRemoteName}}, L"K:"},
        {{{L"", kRemoteName}}, std::nullopt},
    };
    Redirector redirector;
    for (const auto& [connections, drive] : cases) {
        redirector.connections.set(connections);
        EXPECT_EQ(IsNetworkFolderMounted(L"assets.test@SSL@443/assets/team"), drive)
            << connections.front().remoteName;
    }
}

TEST_F(NetworkFolders, FailuresAreReportedWithTheSystemsCode) {
    struct Unlisted : Redirector {
        DWORD openEnumeration(NETRESOURCEW*, HANDLE&) override { return ERROR_NO_NETWORK; }
    } redirector;
    redirector.connections.set({{L"K:", kRemoteName}});
    EXPECT_EQ(IsNetworkFolderMounted(kRemoteName), std::nullopt);

    redirector.error = ERROR_BAD_NET_NAME;
    EXPECT_EQ(MountNetworkFolder(kFolderUrl, L"L:", L"ada", L"s3cr3t-password"),
              ERROR_BAD_NET_NAME);
    EXPECT_EQ(UnmountNetworkFolder(L"K:"), ERROR_BAD_NET_NAME);
    const auto mountLines = logged(L"MountNetworkFolder::WNetAddConnection2");
    ASSERT_EQ(mountLines.size(), 2);
    EXPECT_EQ(mountLines[0], L"MountNetworkFolder::WNetAddConnection2 returning 67");
    EXPECT_THAT(mountLines[1],
                AllOf(StartsWith(L"MountNetworkFolder::WNetAddConnection2 error msg "),
                      HasSubstr(L"network name")));
}

// Without a stand-in the system's own calls are made. Wine has no redirector, so they fail.
TEST_F(NetworkFolders, TheSystemIsAskedWhenNothingStandsInForIt) {
    EXPECT_NE(MountNetworkFolder(kFolderUrl, L"K:", L"ada", L"s3cr3t-password"), NO_ERROR);
    EXPECT_EQ(IsNetworkFolderMounted(kRemoteName), std::nullopt);
    EXPECT_NE(UnmountNetworkFolder(L"K:"), NO_ERROR);
}

}  // namespace
}  // namespace k7
