// The web services answer with damaged copies of their own answers, one flow at a time, while the
// flows that read them run through the host. Each flow ends, with its error, its fallback or its
// retry; nothing faults; what the client passes on is still well formed; and it still answers.
#include <mutex>
#include <ranges>

#include "core/timing/CounterUtil.h"
#include "testbed/RecordingShell.h"
#include "tests/support/ClientTest.h"
#include "tests/support/Seeded.h"
#include "utils/StringUtils.h"
#include "utils/log/Secrets.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using namespace testbed;

constexpr auto kPage = L"https://www.test/page";

// The log masks a secret by its name. Damage may move a piece of one out of its member, where no
// name marks it and no log could mask it; such damage is drawn again, so that a secret in the log
// is always the client's own fault.
bool keepsSecretsNamed(const std::wstring& text) {
    return maskSecrets(text).find(kSecretMark) == std::wstring::npos;
}

// A sound answer given one fault: its body damaged, a status or a content type that does not fit,
// or its end cut off on the wire.
HttpReply damagedReply(HttpReply reply, std::mt19937& random) {
    constexpr int kStatuses[] = {204, 302, 400, 401, 403, 404, 429, 500, 503, 999};
    constexpr const char* kTypes[] = {"text/html; charset=utf-8", "application/octet-stream",
                                      "image/png", "application/json; charset=utf-16"};
    switch (random() % 6) {
        case 0: reply.status = kStatuses[random() % std::size(kStatuses)]; break;
        case 1:
            reply.headers.emplace_back("Content-Type", kTypes[random() % std::size(kTypes)]);
            break;
        case 2:
            reply.mishap = random() % 2 ? Mishap::Close : Mishap::Reset;
            reply.mishapAfter = reply.body.empty() ? 0 : random() % reply.body.size();
            break;
        default: reply.body = damaged(std::move(reply.body), random); break;
    }
    return reply;
}

bool matches(const HttpCall& call, std::string_view pattern) {
    const std::string name = call.host + call.path;
    if (!pattern.ends_with('*')) return name == pattern;
    return name.starts_with(pattern.substr(0, pattern.size() - 1));
}

// What a flow reads, by the service that answers it.
struct Source {
    const char* service;
    const char* pattern;
};

constexpr Source kSources[] = {
    {"feature", FeatureService::kFeatures},
    {"device registry", DeviceRegistryService::kDevice},
    {"portfolio", PortfolioService::kUsers},
    {"update", ClientUpdate::kVersionPattern},
    {"update", "packages.test/core/v1/applications"},
    {"all services", AllServices::kEndpoint},
    {"identity", IdentityService::kOrganizations},
    {"identity", IdentityService::kJumpToken},
    {"panel data", PanelDataServices::kServerData},
    {"panel data", PanelDataServices::kPersonalData},
};

class ServiceAnswers : public ClientTest {
protected:
    struct Flow {
        const char* name;
        // The services whose answers are damaged while it runs.
        std::vector<std::string> services;
        // Also the profiles of the sign-in and the token refresh.
        bool damagesProfiles;
        void (ServiceAnswers::*run)();
    };

    void SetUp() override {
        world.features.set(L"PanelsOPXData", L"ENABLED", PanelDataServices::kPersonalDataUrl);
        world.web.alterReplies([this](const HttpCall& call, HttpReply& reply) {
            const std::lock_guard lock{mutex_};
            for (const auto& [service, pattern] : kSources) {
                if (!matches(call, pattern) ||
                    std::ranges::find(damaging_, service) == damaging_.end())
                    continue;
                HttpReply damage;
                do {
                    damage = damagedReply(reply, random_);
                } while (!keepsSecretsNamed(StringUtils::UTF8StringToWide(damage.body)));
                reply = std::move(damage);
                ++answers_[service];
                lastDamage_ = call.path + " " + std::to_string(reply.status) + " " +
                              reply.body.substr(0, 300);
                return;
            }
        });
        world.identityService.alterProfiles([this](std::wstring profile) {
            const std::lock_guard lock{mutex_};
            if (!isDamagingProfiles_) return profile;
            std::wstring damage;
            do {
                damage = damaged(profile, random_);
            } while (!keepsSecretsNamed(damage));
            profile = std::move(damage);
            ++answers_["identity"];
            lastDamage_ = "profile " + StringUtils::wideToUTF8String(profile.substr(0, 300));
            return profile;
        });

        world.launch();
        world.signIn();
        world.acknowledgeSignOuts();
        version_ = host.send(L"GetApplicationVersion");
    }

    void TearDown() override {
        world.web.alterReplies({});
        world.identityService.alterProfiles({});
        ClientTest::TearDown();
    }

    void arm(const Flow& flow) {
        const std::lock_guard lock{mutex_};
        damaging_ = flow.services;
        isDamagingProfiles_ = flow.damagesProfiles;
        lastDamage_.clear();
    }
    void disarm() {
        const std::lock_guard lock{mutex_};
        damaging_.clear();
        isDamagingProfiles_ = false;
    }
    std::string lastDamage() {
        const std::lock_guard lock{mutex_};
        return lastDamage_;
    }

    static bool isWellFormed(const std::wstring& xml) { return static_cast<bool>(XMLParser{xml}); }

    std::wstring lastLogged(std::wstring_view prefix) const {
        const std::vector<LogLine> lines = host.logLines();
        for (const LogLine& line : std::views::reverse(lines)) {
            if (line.text.starts_with(prefix)) return line.text.substr(prefix.size());
        }
        return {};
    }
    std::wstring lastSignInState() const { return lastLogged(L"CurrentSignInState - "); }
    // A service that answers "busy" is asked again after its back-off, twice, which may take longer
    // than one wait's patience.
    void awaitLogThroughBackOffs(const std::wstring& fragment) {
        for (int waits = 3;; --waits) {
            try {
                host.waitForLog(fragment);
                return;
            } catch (const std::runtime_error&) {
                if (waits == 1 || !host.logged(L"Retrying in http_backoff_error")) throw;
            }
        }
    }

    // Until the sign-in is signed in, waits for the user, or has failed: a renewal of the token
    // may still run on a thread of the client after the host has settled.
    void awaitSignInRest() {
        constexpr const wchar_t* kPassing[] = {
            L"SIGNING_IN_DEFAULT_USER",      L"LOADING_SIGN_IN_SCREEN",
            L"LOADING_SUSI_POLLING_SCREEN",  L"LOADING_SUSI_ERROR_SCREEN",
            L"LOADING_JUMP_URL_SCREEN",      L"STORING_DEVICE_TOKEN",
            L"FETCHING_ACCESS_TOKEN",        L"SIGNING_OUT",
            L"WAITING_SIGNING_OUT_RESPONSE", L"LOADING_TYPE3_SIGN_IN_SCREEN"};
        while (std::ranges::find(kPassing, lastSignInState()) != std::end(kPassing) &&
               lastLogged(L"CurrentSignInErrorState - ") == L"IVX_ERROR_NONE") {
            awaitLogThroughBackOffs(L"CurrentSignInErrorState - ");
        }
        host.settle();
    }
    bool isSignedIn() const { return lastSignInState() == L"SIGNED_IN_STATE"; }

    // The features for the panels, when asked for at once: the new ones, the copy from before,
    // or the word for none.
    void fetchFeatures() {
        const std::wstring features = host.send(L"fetchVOZData", L"<data/>");
        if (features != L"false") {
            EXPECT_TRUE(XMLParser{features}.nodeExistsXQuery(L"/feature-response"))
                << StringUtils::wideToUTF8String(features.substr(0, 300)) << "\n"
                << lastDamage();
        }
    }

    // The registry's id is its own text, which the client keeps and later sends as a header, so
    // it can hold no line break or other control character.
    void registerDevice() {
        const std::wstring id = host.send(L"UploadDataToQRB");
        EXPECT_TRUE(std::ranges::none_of(id, [](wchar_t c) { return c < L' '; }))
            << StringUtils::wideToUTF8String(id) << "\n"
            << lastDamage();
    }

    void showPicture() {
        host.send(L"ShowUserProfilePic");
        EXPECT_TRUE(isWellFormed(host.waitFor(applet::kNativeUI, L"ShowUserProfilePic").xmlData));
    }

    // A page that opens signed in, through the address that the identity service makes for it.
    // An answer that cannot be read opens nothing; the browser gets a web address or nothing.
    void openSignedIn() {
        const size_t before = shell.opened().size();
        const std::wstring code = host.send(L"LaunchIVXJumpURL", kPage);
        const StringList opened = shell.opened();
        ASSERT_EQ(opened.size(), before + (code == L"0" ? 1 : 0)) << lastDamage();
        if (code == L"0") {
            EXPECT_THAT(opened.back(), testing::StartsWith(L"https://")) << lastDamage();
        }
    }

    // As the file-synchronisation process asks for it, long enough after the last check and once
    // the periodic tasks that the time set off have run. The check runs on the caller's thread,
    // unless the client has reasons to skip it.
    void checkForUpdate() {
        clock.advance(5min);
        clock.awaitWait(kTickInterval);
        awaitSignInRest();
        host.clear();
        host.send(L"sync.out.broadcast.app.needsupdate", L"false", targetType::kCommandCenter);
        if (host.logged(L"Self Update Workflow launched")) {
            EXPECT_TRUE(host.logged(L"Self Update Workflow rests in state")) << lastDamage();
        }
        host.settle();
    }

    void refreshToken() {
        host.clear();
        tick(2);
        awaitSignInOutcome();
    }

    // The page's sign-in, and the load that follows it. The identity library may still hold a
    // user whose profile was damaged, who is then signed in again without the page.
    void signInAgain() {
        host.clear();
        world.signOut();
        awaitSignInRest();
        if (lastSignInState() == L"WAITING_USER_SIGN_IN_RESPONSE") {
            world.signInPage.awaitShown();
            host.clear();
            world.signInPage.signIn(kAda);
        }
        if (!awaitSignInOutcome()) return;
        EXPECT_TRUE(isWellFormed(host.waitFor(applet::kNativeUI, L"PanelsData").xmlData))
            << lastDamage();
    }

    // A profile that the client cannot take ends in the sign-in's error dialog. Returns whether
    // the user is signed in.
    bool awaitSignInOutcome() {
        awaitSignInRest();
        if (isSignedIn()) {
            world.awaitSignedIn();
            return true;
        }
        host.waitFor(L"ShowIvxErrorDialog", [](const Message& dialog) {
            return dialog.value(L"//visibilityState") == L"signin";
        });
        return false;
    }

    // After a flow that ended in an error, the user signs in again with sound answers.
    void recover() {
        awaitSignInRest();
        if (isSignedIn()) return;
        if (host.sent(L"ShowIvxErrorDialog").empty()) {
            world.signOut();
        } else {
            // The identity library may have kept the user, who is then signed in without the page.
            host.send(L"IVXErrorRetry");
            host.settle();
        }
        isSignedIn() ? world.awaitSignedIn() : world.signIn();
        world.acknowledgeSignOuts();
    }

    const Flow kFlows[8] = {
        {"feature fetch", {"feature"}, false, &ServiceAnswers::fetchFeatures},
        {"device registration", {"device registry"}, false, &ServiceAnswers::registerDevice},
        {"profile picture", {"portfolio"}, false, &ServiceAnswers::showPicture},
        {"update check", {"update"}, false, &ServiceAnswers::checkForUpdate},
        {"jump address", {"identity"}, false, &ServiceAnswers::openSignedIn},
        // The endpoint for all services answers only when the configuration asks for it.
        {"token refresh", {"all services"}, true, &ServiceAnswers::refreshToken},
        {"sign-in", {"all services"}, true, &ServiceAnswers::signInAgain},
        {"load after the sign-in",
         {"identity", "panel data", "feature"},
         false,
         &ServiceAnswers::signInAgain},
    };

    // A wait that ends in vain fails the round with where the sign-in stands.
    void catching(const std::function<void()>& step) {
        try {
            step();
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what() << "\nin the state " << lastSignInState();
        }
    }

    void damageRounds(uint32_t seedByDefault, int roundsByDefault) {
        const uint32_t start = seed(seedByDefault);
        SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
        std::mt19937 choices{start};
        random_.seed(start + 1);
        for (int round = rounds(roundsByDefault); round > 0; --round) {
            const Flow& flow = kFlows[choices() % std::size(kFlows)];
            SCOPED_TRACE(flow.name);
            arm(flow);
            catching([&] { (this->*flow.run)(); });
            disarm();
            ASSERT_THAT(host.faults(), testing::IsEmpty()) << lastDamage();
            ASSERT_EQ(host.send(L"GetApplicationVersion"), version_) << lastDamage();
            catching([&] { recover(); });
            ASSERT_FALSE(HasFailure()) << lastDamage();
        }
        std::string figures;
        for (const auto& [service, count] : answers_) {
            figures += ", " + service + " " + std::to_string(count);
        }
        std::printf("Damaged answers by service: %s\n", figures.substr(2).c_str());
    }

    RecordingShell shell;
    std::mutex mutex_;
    std::mt19937 random_;
    std::vector<std::string> damaging_;
    bool isDamagingProfiles_ = false;
    std::map<std::string, int> answers_;
    std::string lastDamage_;
    std::wstring version_;
};

TEST_F(ServiceAnswers, EachDamagedAnswerEndsItsFlowAndTheClientStillAnswers) {
    damageRounds(17, 24);
}

// The sign-in and the token's renewal ask the endpoint for all services instead. The tokens last
// less than a round, so that each refresh renews one.
class ServiceAnswersForAll : public ServiceAnswers {
protected:
    ServiceAnswersForAll() {
        world.preferences.configure(L"useOQZService", L"true");
        world.identityService.tokenLifetime = kTickInterval;
    }
};

TEST_F(ServiceAnswersForAll, EachDamagedAnswerEndsItsFlowAndTheClientStillAnswers) {
    damageRounds(23, 12);
}

// The access token is the identity service's text: whatever it holds, it stays the one parameter
// of the requests that carry it, and is masked in the log as a whole.
TEST_F(ServiceAnswers, AnAccessTokenWithQuerySignsStaysOneParameter) {
    constexpr auto kToken = L"\"access_token\":\"";
    world.identityService.alterProfiles([&](std::wstring profile) {
        return profile.replace(profile.find(kToken) + std::wcslen(kToken), 0, L"a&b=1;#");
    });
    world.signOut();
    world.web.clear();
    world.signIn();
    const std::string token =
        "a&b=1;#" + StringUtils::wideToUTF8String(world.identityService.lastAccessToken());
    EXPECT_EQ(world.web.waitFor("GET", IdentityService::kOrganizations).parameter("bearer_token"),
              token);

    host.send(L"OpenURL", xmlOf(L"data", {{L"url", kPage}, {L"needSSO", L"TRUE"}}));
    EXPECT_EQ(world.web.waitFor("POST", IdentityService::kJumpToken).parameter("bearer_token"),
              token);
}

// An answer cut short, or a page of some proxy, is no feature data: the copy of the last good
// answer stands in for it, and stays.
TEST_F(ServiceAnswers, AFeatureAnswerThatIsNoFeatureResponseLeavesTheLastGoodCopy) {
    const std::wstring good = host.send(L"fetchVOZData", L"<data/>");
    ASSERT_TRUE(XMLParser{good}.nodeExistsXQuery(L"/feature-response"));
    for (const char* body : {"<feature-response><feature-entry id=", "<html>busy</html>", ""}) {
        world.web.onNext("GET", FeatureService::kFeatures, HttpReply{.body = body});
        EXPECT_EQ(host.send(L"fetchVOZData", L"<data/>"), good) << body;
        world.analytics.awaitEvent(L"OQZK_FALLBACK_SERVER_DATA");
    }
}

}  // namespace
}  // namespace k7
