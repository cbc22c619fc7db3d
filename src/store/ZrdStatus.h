#pragma once

namespace k7 {

// The results of the store's database layer. The numbers appear in its log.
enum class ZrdStatus {
    Ok = 0,
    NotOpen = 1,
    OutOfMemory = 3,
    InputOutput = 4,
    Constraint = 6,
    NotFound = 8,
    InvalidArgument = 10,
    NotAuthorised = 11,
    Failed = 12,
    Busy = 14,
    FileMissing = 17,
    Corrupt = 18,
    TransactionFailed = 19,
};

constexpr bool failed(ZrdStatus status) {
    return status != ZrdStatus::Ok;
}

}  // namespace k7
