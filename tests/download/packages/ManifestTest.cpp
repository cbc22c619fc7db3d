// A package's manifest, as the server may send it: sound, or damaged on the way.
#include <gmock/gmock.h>

#include "download/packages/Assets.h"
#include "tests/support/Seeded.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

constexpr auto kBase = L"https://cdn.test/p/";

const std::wstring kManifest =
    L"<manifest><version>2</version><asset_list>"
    L"<asset><asset_type>BINARY</asset_type><sequence_no>1</sequence_no>"
    L"<asset_rel_path>a.bin</asset_rel_path><validation_data_rel_url>a.vd</validation_data_rel_url>"
    L"<asset_size>4096</asset_size></asset>"
    L"<asset><asset_type>ZIP</asset_type><sequence_no>2</sequence_no>"
    L"<asset_path>https://cdn.test/z.zip</asset_path><validation_data>https://cdn.test/z.vd"
    L"</validation_data><asset_size>65536</asset_size><actions><action><name>extract</name>"
    L"<sequence_no>1</sequence_no><action_data><data><key>folder</key><value>bin</value></data>"
    L"<data><key>mode</key><value/></data></action_data></action></actions></asset>"
    L"</asset_list></manifest>";

TEST(Manifest, GivesItsLastAsset) {
    const auto asset = AssetFactory::readManifest(XMLParser{kManifest}, kBase);
    ASSERT_NE(asset, nullptr);
    EXPECT_NE(dynamic_cast<const ZIPAsset*>(asset.get()), nullptr);
    EXPECT_EQ(asset->getAssetPath(), L"https://cdn.test/z.zip");
    EXPECT_EQ(asset->getValidationDataPath(), L"https://cdn.test/z.vd");
    EXPECT_EQ(asset->getSize(), 65536U);
}

TEST(Manifest, GivesAnActionTheEntriesOfItsData) {
    const XMLNodeList actions =
        XMLParser{kManifest}.getNodeListForXQuery(L"//asset/actions/action");
    ASSERT_EQ(actions.size(), 1U);
    const auto action = ActionFactory::createAction(actions.front());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->getData(), (StringMap{{L"folder", L"bin"}, {L"mode", L""}}));
}

// Damage gives no asset, or one with all that a download needs: an address, validation data from
// the same kind of place, and a size.
TEST(Manifest, ADamagedOneGivesNoAssetOrASoundOne) {
    const uint32_t start = seed(13);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    std::mt19937 random{start};
    int refused = 0;
    const int count = rounds(2000);
    for (int round = 0; round < count; ++round) {
        const std::wstring text = damaged(kManifest, random);
        const auto asset = AssetFactory::readManifest(XMLParser{text}, kBase);
        if (!asset) {
            ++refused;
            continue;
        }
        SCOPED_TRACE(StringUtils::wideToUTF8String(text));
        EXPECT_FALSE(asset->getAssetPath().empty());
        EXPECT_FALSE(asset->getValidationDataPath().empty());
        EXPECT_GT(asset->getSize(), 0U);
    }
    // Most edits land in the text, where they do no harm; some must be refused.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, count);
}

}  // namespace
}  // namespace k7
