#pragma once

#include <optional>

#include "selfupdate/SelfUpdateTypes.h"
#include "testbed/BootstrapScript.h"
#include "testbed/Tools.h"
#include "testbed/host/TestHost.h"
#include "utils/threads/Guarded.h"

namespace k7::testbed {

class ClientPrograms;
class ElevationManager;
class HttpServer;

// Everything outside the library that takes part in its own update: the package service with the
// release notes and the bootstrap package, the installer-core library and the update service.
// There is no update until `publish`.
class ClientUpdate {
public:
    static constexpr auto kVersion = L"4.7.0.100";
    static constexpr auto kBootstrapVersion = L"2.5.0.7";
    static constexpr auto kReleaseNotes = LR"({"features":["Faster <sync> & more"]})";
    static constexpr auto kInstallerCore = L"C:\\Tessaly\\Core\\OrvexTAVO.dll";
    static constexpr auto kInstalledBootstrap = L"C:\\Tessaly\\Utils\\TessalySet-Up.exe";
    static constexpr auto kVersionPattern = "packages.test/orvex-ghl-external/core/v1/applications";
    static constexpr auto kAssetPattern = "packages.test/bootstrap/asset.zip";

    struct Release {
        bool isMandatory = false;
        // Nothing leaves the bootstrap program unsigned.
        std::optional<Signer> signer = Signer::Maker;
    };

    // What the update service does when it is asked to start the bootstrap program.
    enum class Service { Starts, Fails, Silent };

    ClientUpdate(TestHost& host, HttpServer& web, ElevationManager& elevationManager,
                 ClientPrograms& programs);

    // Makes a newer client available, with a bootstrap program that completes the update.
    void publish() { publish(Release{}); }
    void publish(const Release& release);
    // For the program's next start.
    void setScript(const script::Script& steps);

    // The size of the bootstrap package that `publish` made, 0 before.
    size_t packageSize() const { return packageSize_; }

    // Until the library's update rests in that state; a click before it is dropped.
    void awaitRest(SelfUpdateState state);
    // The next update screen in which the query finds that text.
    Message awaitScreen(const wchar_t* query, const std::wstring& text);
    Message awaitOffer() { return awaitScreen(L"/data/messageName", L"InitSelfUpdateView"); }
    // Until the library asks its host to quit, which is how an update ends.
    void awaitQuit();

    // The package service's answer.
    std::wstring versionXml() const;
    static std::wstring serviceAnswer(const std::wstring& actionType, const std::wstring& result,
                                      const std::wstring& retCode = L"0");

    std::atomic<Service> service = Service::Starts;

private:
    void serve(const Message& request);

    TestHost& host_;
    HttpServer& web_;
    ClientPrograms& programs_;
    // For the installer-core library: "current", "newer" or "mandatory".
    Guarded<std::wstring> verdict_{L"current"};
    std::atomic<size_t> packageSize_ = 0;
};

}  // namespace k7::testbed
