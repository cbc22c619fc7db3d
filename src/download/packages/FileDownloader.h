#pragma once

#include <functional>
#include <optional>

#include "download/engine/DLEFileDownloader.h"
#include "utils/threads/Event.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class ValidatorBase;

// One download of a package, through the engine. It belongs to one thread, apart from the events.
class FileDownloader final : private IDleIntercept {
public:
    using PercentReport = std::function<void(int32_t)>;

    // With a validator, the engine fetches a segment again that fails its check.
    FileDownloader(DLELibRef library, const ValidatorBase* validator)
        : library_{std::move(library)}, validator_{validator} {}

    // Blocks, and answers the error if there is one. It gives up, with an error, when the calling
    // thread is stopping.
    std::optional<DLEErrorInfo> download(DLEInput request, const PercentReport& report);

private:
    struct State {
        DLEProgress progress;
        std::optional<DLEErrorInfo> error;
    };

    std::optional<DLEErrorInfo> awaitEnd(uint64_t size, const PercentReport& report);
    int onDleEvent(DLEEvent event, const DLEEventData& data) override;

    const DLELibRef library_;
    const ValidatorBase* const validator_;
    Guarded<State> state_;
    Event changed_ = CreateEvnt();
};

}  // namespace k7
