#include <future>

#include "core/context/ApplicationContext.h"
#include "core/dialogs/CheckSchedule.h"
#include "core/dialogs/ErrorDialogHandler.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "core/payloads/AlertData.h"
#include "tests/scenarios/SelfUpdateScenario.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using enum AlertVisibility;
using testbed::kPatience;
using testbed::Message;
using testing::IsEmpty;

// Panels that raise alerts and wait for the user's answer.
constexpr auto kFiles = L"FilesPanel";
constexpr auto kApps = L"AppsPanel";
constexpr auto kHome = L"HomePanel";
constexpr auto kMail = L"MailPanel";

class Alerts : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    static AlertData alert(AlertVisibility kind, const wchar_t* requester,
                           const wchar_t* text = L"") {
        return {.visibilityState = kind,
                .alertText = text,
                .onActionMessage = std::wstring{L"On"} + requester,
                .context = std::wstring{L"<from>"} + requester + L"</from>",
                .receiver = {.id = requester, .version = L"1.0", .instanceId = L"1"}};
    }
    void raise(const AlertData& request) { host.send(L"ShowAlert", request.toXml()); }

    // What the requester has been answered so far.
    std::vector<std::wstring> answersTo(const wchar_t* requester) {
        host.settle();
        std::vector<std::wstring> answers;
        for (const Message& message : host.sent()) {
            if (message.receiver() == requester) answers.push_back(message.message);
        }
        return answers;
    }
    std::wstring onScreen() const {
        const auto alert = world.ui.alertOnScreen();
        return alert ? alert->value(L"//alertText") : L"";
    }

    static bool isHideRequest(const Message& alert) {
        return alert.value(L"//visibilityState").starts_with(L"hide_");
    }

    // The requester asks the library these questions from inside its handling of its answer. The
    // UI holds the request to hide the answered alert until then, so that the library goes on
    // past the answer only once the questions are answered, on whichever thread it runs.
    std::shared_future<StringList> askOnAnswer(const wchar_t* requester, const std::wstring& answer,
                                               StringList questions) {
        const auto asked = std::make_shared<std::promise<StringList>>();
        std::shared_future<StringList> replies = asked->get_future().share();
        host.on(requester, answer, [this, asked, requester, questions](const Message&) {
            StringList replies;
            for (const std::wstring& question : questions) {
                replies.push_back(host.send(question, {}, requester));
            }
            asked->set_value(replies);
            return L"";
        });
        host.on(applet::kNativeUI, L"ShowAlert", [replies](const Message& alert) {
            if (isHideRequest(alert)) replies.wait_for(kPatience);
            return L"true";
        });
        return replies;
    }
    static StringList repliesOf(const std::shared_future<StringList>& replies) {
        if (replies.wait_for(kPatience) != std::future_status::ready) return {L"no answer came"};
        return replies.get();
    }
    // What the library asked the UI to take down.
    Message awaitHideRequest() {
        return host.waitFor(L"ShowAlert", [](const Message& alert) {
            return alert.receiver() == applet::kNativeUI && isHideRequest(alert);
        });
    }
};

TEST_F(Alerts, RequestersOfOneKindShareTheDialogAndTheNextKindWaitsItsTurn) {
    raise(alert(Generic, kFiles, L"Files"));
    raise(alert(Generic, kApps, L"Apps"));
    raise(alert(Modal, kHome, L"Home"));
    EXPECT_EQ(world.ui.awaitAlert().value(L"//alertText"), L"Files");
    EXPECT_THAT(answersTo(kFiles), IsEmpty());

    world.ui.accept();
    EXPECT_EQ(host.waitFor(kFiles, L"OnFilesPanel").xmlData, L"<from>FilesPanel</from>");
    EXPECT_EQ(host.waitFor(kApps, L"OnAppsPanel").xmlData, L"<from>AppsPanel</from>");
    EXPECT_EQ(world.ui.awaitAlert().value(L"//alertText"), L"Home");

    world.ui.cancel();
    EXPECT_EQ(host.waitFor(kHome, L"OnHomePanelCancel").xmlData, L"<from>HomePanel</from>");
    host.clear();
    world.ui.accept();
    world.ui.cancel();
    host.settle();
    EXPECT_THAT(host.sent(), IsEmpty());
}

TEST_F(Alerts, AHideRequestTakesAwayOnlyWhatItNames) {
    raise(alert(Modal, kHome, L"Home"));
    raise(alert(Generic, kFiles, L"Files"));
    world.ui.awaitAlert();
    host.clear();

    // The network is back for one requester, but there is no scrim: the question stays unanswered.
    raise(alert(HideNoNetwork, kApps));
    AlertData withdrawn = alert(HideModal, kFiles);
    raise(withdrawn);
    EXPECT_THAT(answersTo(kHome), IsEmpty());
    EXPECT_THAT(host.sent(L"ShowAlert"), IsEmpty());

    world.ui.accept();
    EXPECT_THAT(answersTo(kHome), testing::ElementsAre(L"OnHomePanel"));
    EXPECT_THAT(answersTo(kFiles), IsEmpty());
    EXPECT_EQ(onScreen(), L"");
}

TEST_F(Alerts, AnOfflineScrimGetsTheStandardTextsAndIsRetriedOnceTheHostIsOnline) {
    world.core.online = false;
    raise(alert(NoNetwork, kFiles));
    const Message scrim = world.ui.awaitAlert();
    EXPECT_EQ(scrim.value(L"//alertText"), L"[NoInternetText]");
    EXPECT_EQ(scrim.value(L"//okText"), L"[ScrimRetry]");
    EXPECT_EQ(scrim.value(L"//cancelText"), L"[ScrimContinue]");

    world.ui.accept();
    EXPECT_EQ(world.ui.awaitAlert().value(L"//alertText"), L"[NoInternetText]");
    EXPECT_THAT(answersTo(kFiles), IsEmpty());

    world.core.online = true;
    EXPECT_EQ(host.waitFor(kFiles, L"OnFilesPanel").xmlData, L"<from>FilesPanel</from>");
    host.waitFor(L"NetworkIsOnline");
    EXPECT_EQ(onScreen(), L"");
    EXPECT_EQ(host.waitForLog(L"Stopping CheckForInternet").level, 30);
}

TEST_F(Alerts, TheAutomaticRetryAnswersTheWaitingNetworkScrimAndNotAQuestionOrAServersWait) {
    world.core.online = false;
    raise(alert(SignIn, kApps));
    raise(alert(Modal, kHome, L"Home"));
    raise(alert(NoNetworkRetryAfter, kMail));
    raise(alert(NoNetwork, kFiles));
    world.ui.awaitAlert();
    // The sign-in service answers its requester again, which uncovers the question.
    raise(alert(HideNoNetwork, kApps));
    EXPECT_EQ(world.ui.awaitAlert().value(L"//alertText"), L"Home");

    world.core.online = true;
    host.waitFor(kFiles, L"OnFilesPanel");
    host.waitFor(L"NetworkIsOnline");
    EXPECT_THAT(answersTo(kHome), IsEmpty());
    EXPECT_THAT(answersTo(kApps), IsEmpty());
    EXPECT_THAT(answersTo(kMail), IsEmpty());
    EXPECT_EQ(onScreen(), L"Home");
}

TEST_F(Alerts, ARequesterWhoRaisesTheSameScrimAgainIsAnsweredOnce) {
    world.core.online = false;
    raise(alert(Modal, kHome, L"Home"));
    raise(alert(NoNetwork, kFiles));
    raise(alert(NoNetwork, kApps));
    raise(alert(NoNetwork, kFiles));
    EXPECT_EQ(world.ui.awaitAlert().value(L"//alertText"), L"Home");
    world.ui.accept();

    world.core.online = true;
    host.waitFor(L"NetworkIsOnline");
    EXPECT_THAT(answersTo(kFiles), testing::ElementsAre(L"OnFilesPanel"));
    EXPECT_THAT(answersTo(kApps), testing::ElementsAre(L"OnAppsPanel"));
}

TEST_F(Alerts, ContinuingOfflineAnswersLaterNetworkScrimsAtOnceBehindTheBar) {
    world.core.online = false;
    raise(alert(NoNetwork, kFiles));
    world.ui.awaitAlert();
    world.ui.cancel();
    host.waitFor(kFiles, L"OnFilesPanelCancel");
    awaitHideRequest();
    host.clear();

    raise(alert(NoNetwork, kApps));
    host.waitFor(kApps, L"OnAppsPanelCancel");
    EXPECT_EQ(host.sent(L"ShowContinueOfflineBar").size(), 1u);
    // The bar stood in for it, so it was never on screen as a scrim.
    EXPECT_EQ(awaitHideRequest().value(L"//visibilityState"), L"hide_modal");

    AlertData retry = alert(NoNetwork, kHome);
    retry.isAutoRetry = true;
    raise(retry);
    host.waitFor(kHome, L"OnHomePanelCancel");
    EXPECT_EQ(host.sent(L"ShowContinueOfflineBar").size(), 1u);
    EXPECT_EQ(onScreen(), L"");
}

TEST_F(Alerts, ARequesterToldThatItsScrimWasCancelledFindsTheClientOfflineAndTheScrimGone) {
    world.core.online = false;
    AlertData scrim = alert(NoNetwork, kFiles);
    scrim.onActionMessage = L"Retry";
    const auto replies =
        askOnAnswer(kFiles, L"RetryCancel", {L"IsOfflineMode", L"isAnyScrimShown"});
    raise(scrim);
    world.ui.awaitAlert();
    world.ui.cancel();

    EXPECT_THAT(repliesOf(replies), testing::ElementsAre(L"true", L"false"));
    // It was on screen, not behind the bar, so it is taken down as a scrim.
    EXPECT_EQ(awaitHideRequest().value(L"//visibilityState"), L"hide_no_network");
}

TEST_F(Alerts, TheUIToldToTakeTheLastAlertDownFindsNoneShown) {
    struct Case {
        const char* how;
        AlertData raised;
        std::function<void()> takeDown;
    };
    const Case cases[] = {
        {"accepted", alert(Modal, kFiles, L"Files"), [&] { world.ui.accept(); }},
        {"withdrawn", alert(Modal, kFiles, L"Files"), [&] { raise(alert(HideModal, kFiles)); }},
        {"withdrawn scrim", alert(NoNetwork, kApps), [&] { raise(alert(HideNoNetwork, kApps)); }},
        {"retried", alert(NoNetwork, kFiles), [&] { world.core.online = true; }},
        {"cleared", alert(Modal, kFiles, L"Files"),
         [] { ApplicationContext::getInstance().errorDialogManager().clearDialogs(); }},
    };
    for (const Case& taken : cases) {
        SCOPED_TRACE(taken.how);
        world.core.online = false;
        raise(taken.raised);
        world.ui.awaitAlert();

        // Asked from inside the UI's handling of the request, which the library waits for.
        const auto asked = std::make_shared<std::promise<StringList>>();
        host.on(applet::kNativeUI, L"ShowAlert", [this, asked](const Message& alert) {
            if (isHideRequest(alert)) asked->set_value({host.send(L"isAnyScrimShown")});
            return L"true";
        });
        taken.takeDown();
        EXPECT_THAT(repliesOf(asked->get_future().share()), testing::ElementsAre(L"false"));
        host.settle();
        host.clear();
    }
}

// Seconds of waiting, while the machine stays online, after which the scrim is retried.
std::vector<int> checksOver(CheckSchedule& schedule, int seconds) {
    std::vector<int> checks;
    for (int second = 0; second < seconds; ++second) {
        if (schedule.tick()) checks.push_back(second);
    }
    return checks;
}

TEST(CheckSchedule, RetriesLessAndLessOftenThenNoMoreUntilACheckFails) {
    CheckSchedule schedule;
    EXPECT_THAT(checksOver(schedule, 2000), testing::ElementsAre(5, 20, 50, 110, 410));

    schedule = {};
    EXPECT_THAT(checksOver(schedule, 21), testing::ElementsAre(5, 20));
    // Offline at the second check: the steps start again, counted from that check.
    schedule.backToFirstStep();
    EXPECT_THAT(checksOver(schedule, 30), testing::ElementsAre(4, 19));
}

class AlertsDuringSelfUpdate : public SelfUpdateScenario {};

TEST_F(AlertsDuringSelfUpdate, OnlyThePanelsAlertsGiveWay) {
    reachOffer();
    const AlertData question{.visibilityState = Modal, .alertText = L"Library"};
    EXPECT_EQ(host.send(L"ShowAlert", question.toXml(), testbed::Panels::kApps), L"false");
    EXPECT_TRUE(
        host.logged(L"Self Update Workflow is running so ignoring ShowAlert from any panel."));
    ErrorDialogHandler::showAlertDialog(question);
    EXPECT_EQ(world.ui.awaitAlert().value(L"//alertText"), L"Library");
}

}  // namespace
}  // namespace k7
