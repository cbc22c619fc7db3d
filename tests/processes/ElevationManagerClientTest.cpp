#include "core/context/ApplicationContext.h"
#include "processes/ElevationManagerClient.h"
#include "tests/support/ClientTest.h"
#include "utils/ProcessUtils.h"

namespace k7 {
namespace {

class Elevation : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    static const ElevationManagerClient& client() {
        return ApplicationContext::getInstance().elevationManagerClient();
    }
};

TEST_F(Elevation, ProgramsAreStartedWithTheirArgumentsEscapedAndInOrder) {
    EXPECT_TRUE(client().createProcess(L"C:\\a.exe", {L"<&>", L"two"}).succeeded);
    EXPECT_EQ(host.waitFor(applet::kElevationManager, L"ElevatedTaskRequest").xmlData,
              L"<message><action><actionType>createProcess</actionType><actionArgs>"
              L"<execPath>C:\\a.exe</execPath>"
              L"<cmdArgs><cmdArg>&lt;&amp;&gt;</cmdArg><cmdArg>two</cmdArg></cmdArgs>"
              L"<waitForFinish>False</waitForFinish></actionArgs></action>"
              L"<shouldShowPrompt>True</shouldShowPrompt>"
              L"<ignoreSelfService>False</ignoreSelfService></message>");

    // The program is to appear on this user's desktop: the session is the client's own, which
    // under Wine is not the first active one (Wine lists none).
    DWORD ownSession = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &ownSession));
    EXPECT_NE(ownSession, ProcessUtils::GetActiveUserSessionID());
    client().createProcessForNrq({});
    EXPECT_EQ(host.waitFor(L"sendMessageToService").xmlData,
              L"<action><actionType>createProcess</actionType><actionArgs><cmdArgs/>"
              L"<waitForFinish>false</waitForFinish><source>container</source>"
              L"<processName>NRQ</processName><sessionID>" +
                  std::to_wstring(ownSession) + L"</sessionID></actionArgs></action>");
}

TEST_F(Elevation, TheServiceStartsAndStopsUnlessTheUserRefuses) {
    EXPECT_TRUE(client().startService().succeeded);
    EXPECT_TRUE(client().isServiceRunning());
    client().stopService();
    EXPECT_FALSE(client().isServiceRunning());

    world.elevationManager.failWith(L"VKMHelperFailure");
    EXPECT_TRUE(client().startService().isRefusal());
    world.elevationManager.failWith(L"Other");
    const ElevationReply failure = client().launchTessalyHelper();
    EXPECT_FALSE(failure.succeeded || failure.isRefusal());
}

TEST_F(Elevation, OnlyAnExactSuccessCounts) {
    for (const wchar_t* reply :
         {L"", L"success", L"<output><result>Success</result></output>",
          L"<output><result>success </result></output>", L"<output><result>success</output>"}) {
        host.on(applet::kElevationManager, L"isServiceRunning", reply);
        EXPECT_FALSE(client().isServiceRunning()) << reply;
    }
}

}  // namespace
}  // namespace k7
