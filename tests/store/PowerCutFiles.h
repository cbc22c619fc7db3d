// A disk under the store's own file operations whose power is cut at a chosen one of them, for the
// tests of what the store's files hold afterwards. What the disk has for certain is kept apart from
// what is only in the cache: the data that a file held when it was last flushed, and the names that
// a flush of the file or its folder, a rename written through or a file made written through put
// there. At the cut, each other change of names (a rename, a delete, a new file) is kept or lost,
// chosen by the seed, and a file keeps only its flushed data. It replaces the real operations for
// as long as it lives; the real calls still make the changes. One thread.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "store/StoreFileSystem.h"

namespace k7 {

class PowerCutFiles : public StoreFileSystem {
public:
    // Counts the calls from now on, and forgets what it knew of the disk. The `nth` call (1 is the
    // next one) and every one after it fail as the disk is gone; 0 cuts nothing.
    void arm(int nth);
    int calls() const { return calls_; }
    bool isCut() const { return isCut_; }
    // Runs at the cut, as whatever else writes to the disk loses it then too.
    std::function<void()> onCut;
    // Gives every path that the calls touched since arm() what the disk held for it at the cut.
    void restoreAfterPowerCut(std::mt19937& random);
    // The same, with the changes of names that only the cache held kept or lost by the bits of
    // `choice`, below choices(): every way of choosing for the first few of them, and at random
    // beyond. Which changes outlast the cut is the file system's, and across two volumes it can be
    // any of them.
    void restoreChoosing(int choice, std::mt19937& random);
    int choices() const;

    bool copyFile(const std::wstring& source, const std::wstring& destination) override;
    bool flushFile(const std::wstring& path) override;
    bool moveFile(const std::wstring& from, const std::wstring& to, DWORD flags) override;
    bool deleteFile(const std::wstring& path) override;
    bool flushFolder(const std::wstring& path) override;
    bool createMarkFile(const std::wstring& path) override;

private:
    // One file, whichever name it has.
    using Id = int;
    using Names = std::map<std::wstring, std::optional<Id>>;

    bool isGone();
    // Learns what is at the path, the first time it is met.
    void meet(const std::wstring& path);
    Id newFile(std::optional<std::string> flushed);
    // Changes of names that are on the disk for certain.
    void settle(const Names& names);
    void change(const Names& names);

    int nth_ = 0;
    int calls_ = 0;
    bool isCut_ = false;
    Id next_ = 0;
    Names now_;
    Names onDisk_;
    // The changes of names that only the cache holds, in order.
    std::vector<Names> cached_;
    // What each file held when last flushed; nothing when it never was.
    std::map<Id, std::optional<std::string>> flushed_;
    Seam<StoreFileSystem>::Override override_{*this};
};

}  // namespace k7
