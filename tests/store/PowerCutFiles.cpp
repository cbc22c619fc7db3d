/*
 * Carries out each file operation for real and keeps beside it a model of what a power cut would
 * leave. An operation first passes isGone(), then lets meet() record the paths it names before
 * they change, and only after the real call succeeds updates the model. Names map to file ids and
 * flushed data hangs on the id, so data follows a file through renames. Restoring replays a choice
 * of the cached changes over the settled names and rewrites the real files to match.
 */
#include "tests/store/PowerCutFiles.h"

#include <algorithm>

#include "testbed/Files.h"

namespace k7 {
namespace {

// Of the changes that only the cache holds, how many are chosen by the caller.
constexpr size_t kChosen = 6;

}  // namespace

void PowerCutFiles::arm(int nth) {
    nth_ = nth;
    calls_ = 0;
    isCut_ = false;
    now_.clear();
    onDisk_.clear();
    cached_.clear();
    flushed_.clear();
}

// Counting goes on when nth_ is 0, which the incremented count never equals, so a run without a
// cut tells how many calls there are to cut at.
bool PowerCutFiles::isGone() {
    if (++calls_ == nth_) {
        isCut_ = true;
        if (onCut) onCut();
    }
    // Set after onCut, whose own calls could replace the error code.
    if (isCut_) SetLastError(ERROR_NOT_READY);
    return isCut_;
}

void PowerCutFiles::meet(const std::wstring& path) {
    if (now_.contains(path)) return;
    // Whatever is found at the first meeting counts as flushed, so this must run before the real
    // call alters it.
    const std::optional<Id> file =
        testbed::exists(path) ? std::optional{newFile(testbed::readBytes(path))} : std::nullopt;
    now_[path] = file;
    onDisk_[path] = file;
}

PowerCutFiles::Id PowerCutFiles::newFile(std::optional<std::string> flushed) {
    flushed_[next_] = std::move(flushed);
    return next_++;
}

void PowerCutFiles::settle(const Names& names) {
    for (const auto& [path, file] : names) {
        onDisk_[path] = file;
        // What the cache still holds for that name is older.
        for (Names& cached : cached_) cached.erase(path);
    }
}

void PowerCutFiles::change(const Names& names) {
    for (const auto& [path, file] : names) now_[path] = file;
    cached_.push_back(names);
}

bool PowerCutFiles::copyFile(const std::wstring& source, const std::wstring& destination) {
    if (isGone()) return false;
    meet(source);
    meet(destination);
    if (!StoreFileSystem::copyFile(source, destination)) return false;
    // A new id even over an existing file: if this change is lost, the old id brings the old data
    // back.
    change({{destination, newFile(std::nullopt)}});
    return true;
}

bool PowerCutFiles::flushFile(const std::wstring& path) {
    if (isGone()) return false;
    meet(path);
    if (!StoreFileSystem::flushFile(path)) return false;
    if (!now_[path]) now_[path] = newFile(std::nullopt);
    flushed_[*now_[path]] = testbed::readBytes(path);
    settle({{path, now_[path]}});
    return true;
}

bool PowerCutFiles::moveFile(const std::wstring& from, const std::wstring& to, DWORD flags) {
    if (isGone()) return false;
    meet(from);
    meet(to);
    if (!StoreFileSystem::moveFile(from, to, flags)) return false;
    // One entry holds both names, so a choice keeps or loses the rename as a whole.
    const Names names{{to, now_[from]}, {from, std::nullopt}};
    change(names);
    if (flags & MOVEFILE_WRITE_THROUGH) settle(names);
    return true;
}

bool PowerCutFiles::deleteFile(const std::wstring& path) {
    if (isGone()) return false;
    meet(path);
    if (!StoreFileSystem::deleteFile(path)) return false;
    change({{path, std::nullopt}});
    return true;
}

bool PowerCutFiles::flushFolder(const std::wstring& path) {
    if (isGone()) return false;
    if (!StoreFileSystem::flushFolder(path)) return false;
    // Gathered first, as settle() erases from the entries walked here; a later change of the same
    // name overwrites an earlier one.
    Names names;
    for (const Names& cached : cached_) {
        for (const auto& [name, file] : cached) {
            if (name.substr(0, name.find_last_of(L'\\')) == path) names[name] = file;
        }
    }
    settle(names);
    return true;
}

bool PowerCutFiles::createMarkFile(const std::wstring& path) {
    if (isGone()) return false;
    meet(path);
    if (!StoreFileSystem::createMarkFile(path)) return false;
    if (!now_[path]) {
        const Names names{{path, newFile(std::string{})}};
        change(names);
        settle(names);
    }
    return true;
}

void PowerCutFiles::restoreAfterPowerCut(std::mt19937& random) {
    restoreChoosing(static_cast<int>(random() % choices()), random);
}

int PowerCutFiles::choices() const {
    return 1 << std::min(cached_.size(), kChosen);
}

void PowerCutFiles::restoreChoosing(int choice, std::mt19937& random) {
    Names names = onDisk_;
    for (size_t at = 0; at < cached_.size(); ++at) {
        // Choice 5, binary 101, keeps changes 0 and 2 and loses change 1.
        const bool isKept = at < kChosen ? (choice >> at) & 1 : random() % 2;
        if (!isKept) continue;
        for (const auto& [path, file] : cached_[at]) names[path] = file;
    }
    for (const auto& [path, file] : names) {
        if (file) {
            // A file whose data never reached the disk is there, and empty.
            testbed::writeBytes(path, flushed_[*file].value_or(""));
        } else {
            DeleteFileW(path.c_str());
        }
    }
    // Comes last, since it clears the flushed data that the loop reads.
    arm(0);
}

}  // namespace k7
