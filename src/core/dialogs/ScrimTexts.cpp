/*
 * Fills each scrim text with one `localizeString` call under its own key; `ErrorDialogManager`
 * calls `load` on first need and keeps the result, so the texts are not looked up again.
 */
#include "core/dialogs/ScrimTexts.h"

#include "core/clients/Localization.h"

namespace k7 {

ScrimTexts ScrimTexts::load(const ExternalGateway& gateway) {
    return {.noInternetText = localizeString(gateway, L"$$$/OQZK/NoInternetText"),
            .unreachableText = localizeString(gateway, L"$$$/OQZK/UnreachableText"),
            .unreachableTextShort = localizeString(gateway, L"$$$/OQZK/UnreachableTextShort"),
            .retryText = localizeString(gateway, L"$$$/OQZK/ScrimRetry"),
            .continueText = localizeString(gateway, L"$$$/OQZK/ScrimContinue")};
}

}  // namespace k7
