#include "core/Environment.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

constexpr auto kShortScopes = L"openid,OrvexID,tessaly,quarnel,read_organizations,sao.qze_private";
constexpr auto kLongScopes =
    L"openid,OrvexID,tessaly,quarnel,read_organizations,sao.qze_private,"
    L"additional_info.account_type";

TEST(Environment, EachDeploymentHasItsClientIdAndScopesAndAnyOtherNameNone) {
    const struct {
        const wchar_t* name;
        const wchar_t* clientId;
        const wchar_t* scopes;
    } cases[] = {
        {L"DEV", L"Tessaly_v2_2", kShortScopes},
        {L"QA1", L"Tessaly_v2_2", kLongScopes},
        {L"QA2", L"Tessaly_v2_4", kLongScopes},
        {L"STG", L"Tessaly_v4_6", kLongScopes},
        {L"PRPROD", L"VKM_MVX", kShortScopes},
        {L"PROD", L"Tessaly_v4_6", kLongScopes},
        {L"prod", L"", L""},
        {L"", L"", L""},
    };
    for (const auto& environment : cases) {
        EXPECT_EQ(Environment::clientId(environment.name), environment.clientId);
        EXPECT_EQ(Environment::scopes(environment.name), environment.scopes);
    }
    EXPECT_EQ(Environment::clientSecret(L"prod"), L"");
    EXPECT_EQ(Environment::loginHost(L"Prod"), L"");
}

class EnvironmentAtLaunch : public ClientTest {};

TEST_F(EnvironmentAtLaunch, TheLocalConfigurationChoosesTheEnvironmentAtLaunch) {
    host.initialize();
    EXPECT_EQ(host.send(L"getIVXClientID"), L"Tessaly_v4_6");
    host.finalize();

    world.preferences.configure(L"IVX_ENV", L"PRPROD");
    world.launch();
    EXPECT_EQ(host.send(L"getIVXClientID"), L"VKM_MVX");
    const auto views = host.sent(applet::kViewHost, L"CreateView");
    ASSERT_FALSE(views.empty());
    EXPECT_TRUE(views.back().value(L"//initURL").ends_with(L"&ivxEnv=PRPROD"));
}

}  // namespace
}  // namespace k7
