#include "core/context/ApplicationContext.h"
#include "messages/VandrelMessageHandler.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

class MessageTable : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    // The names that share a handler with another name, by handler.
    std::map<MessageHandlerFn, StringList> sharedHandlers() const {
        std::map<MessageHandlerFn, StringList> names;
        for (const auto& [name, handler] : table()) names[handler].emplace_back(name);
        std::erase_if(names, [](const auto& entry) { return entry.second.size() == 1; });
        return names;
    }

    static const std::map<std::wstring_view, MessageHandlerFn>& table() {
        return ApplicationContext::getInstance().messageHandler().table();
    }
};

TEST_F(MessageTable, HoldsEveryNameAndSharesOnlyTheKnownHandlers) {
    // Every name of the client-service table is relayed to it, the proxy failure that the command
    // centre delivers on the main thread included.
    EXPECT_EQ(table().size(), 201U);
    std::vector<size_t> sizes;
    for (const auto& [handler, names] : sharedHandlers()) sizes.push_back(names.size());
    EXPECT_THAT(sizes, UnorderedElementsAre(26, 3, 2, 2));

    for (const auto& [handler, names] : sharedHandlers()) {
        if (names.size() == 3) {
            EXPECT_THAT(names, ElementsAre(L"pwaui_fetchAccessTokenStatus",
                                           L"pwaui_logOutUserForClientStatus",
                                           L"pwaui_storeDeviceTokenResponse"));
        }
        if (names.size() != 26) continue;
        // The relayed names: the client-service table decides what to do with each.
        for (const std::wstring& name : names) EXPECT_EQ(host.send(name), L"true") << name;
    }
}

TEST_F(MessageTable, MatchesTheWholeNameExactly) {
    EXPECT_EQ(host.send(L"IsOfflineMode"), L"false");
    // Without a proxy: an empty answer stays empty.
    EXPECT_EQ(host.send(L"GetProxyCredentials"), L"");
    for (const wchar_t* name : {L"isofflinemode", L" IsOfflineMode", L"IsOfflineMode ", L""}) {
        EXPECT_EQ(host.send(name), L"MethodNotFoundError") << name;
    }
}

}  // namespace
}  // namespace k7
