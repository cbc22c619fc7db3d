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

// A size must be a decimal that is above 0 and fits in 64 bits; the number of an asset, in 32.
TEST(Manifest, TakesASizeOrNumberOnlyWithinItsRange) {
    const std::tuple<const wchar_t*, const wchar_t*, uint64_t> cases[] = {
        {L"1", L"18446744073709551615", UINT64_MAX},
        {L"4294967295", L" +7 bytes", 7},
        {L"1", L"18446744073709551616", 0},
        {L"1", L"99999999999999999999999", 0},
        {L"1", L"\t -1", 0},
        {L"1", L"0", 0},
        {L"4294967296", L"7", 0},
        {L"-1", L"7", 0},
    };
    for (const auto& [number, size, expected] : cases) {
        const std::wstring asset = std::wstring{L"<asset><asset_type>BINARY</asset_type>"} +
                                   L"<asset_path>https://cdn.test/a</asset_path>"
                                   L"<validation_data>https://cdn.test/v</validation_data>"
                                   L"<sequence_no>" +
                                   number + L"</sequence_no><asset_size>" + size +
                                   L"</asset_size></asset>";
        const auto made = AssetFactory::createAsset(XMLParser{asset}.getRootNode(), kBase);
        EXPECT_EQ(made ? made->getSize() : 0, expected) << number << L" " << size;
    }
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
