// SPDX-License-Identifier: MIT
#include "platform/system_platform.h"
#include "platform/windows_system.h"

namespace zyl {

using namespace windows;

namespace {

// Held: a sharing violation while another run has it open, an access
// denied while it is deleted but not yet closed by every handle. Refused:
// a file this user may not open. Gone: it vanished between the open and
// the look.
SystemError whyNotOpened(const wchar_t* path, DWORD error, bool& gone)
{
    gone = false;
    const auto native = static_cast<int>(error);
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return {failure::generalFailure, native, SystemError::Condition::lockHeld};
    if (error != ERROR_ACCESS_DENIED)
        return errorOf(error);
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD looked = GetLastError();
        // A file whose deletion is pending answers every look this way.
        if (looked == ERROR_ACCESS_DENIED)
            return {failure::generalFailure, native, SystemError::Condition::lockHeld};
        gone = looked == ERROR_FILE_NOT_FOUND;
        return errorOf(error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return errorOf(error);
    return {failure::accessDenied, native, SystemError::Condition::lockRefused};
}

// A folder on a network share may never tell of a change.
constexpr DWORD longestQuietMilliseconds = 100;

} // namespace

// A file opened with no sharing but for deletion is Windows's own lock; it
// is deleted when the handle closes, also when the process is ended by
// force, and under the name a rename gives it meanwhile. A waiter sleeps
// until a name in the folder changes, as the holder's lock file goes, and
// then tries again.
SystemError SystemPlatform::lock(Handle at, const char* name, LockFile file,
                                 unsigned /*permissions*/, unsigned waitMilliseconds,
                                 Handle& handle)
{
    wchar_t path[longestPath];
    wchar_t folder[longestPath];
    if (SystemError error = pathOf(at, name, path))
        return error;
    if (SystemError error = pathOf(at, ".", folder))
        return error;
    const std::uint64_t until = monotonicMilliseconds() + waitMilliseconds;
    // Watched before the first try, so that no change after it is missed.
    HANDLE changes = INVALID_HANDLE_VALUE;
    if (waitMilliseconds > 0) {
        HandlerKeptOut kept;
        changes = FindFirstChangeNotificationW(folder, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    }
    SystemError result;
    for (;;) {
        bool gone = false;
        {
            HandlerKeptOut kept;
            HANDLE opened =
                CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                            file == LockFile::madeNew ? CREATE_NEW : OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (opened != INVALID_HANDLE_VALUE) {
                result = remember(opened, handle);
                break;
            }
            result = whyNotOpened(path, GetLastError(), gone);
        }
        if (gone) {
            result = errorOf(ERROR_FILE_NOT_FOUND);
            break;
        }
        std::uint64_t now = monotonicMilliseconds();
        if (!result.is(SystemError::Condition::lockHeld) || now >= until)
            break;
        auto quiet = static_cast<DWORD>(until - now);
        if (quiet > longestQuietMilliseconds)
            quiet = longestQuietMilliseconds;
        if (changes != INVALID_HANDLE_VALUE) {
            DWORD woke = WaitForSingleObject(changes, quiet);
            if (woke == WAIT_TIMEOUT ||
                (woke == WAIT_OBJECT_0 && FindNextChangeNotification(changes) != 0))
                continue;
            // A watch that fails would wake at once for ever: short sleeps
            // from here on.
            FindCloseChangeNotification(changes);
            changes = INVALID_HANDLE_VALUE;
        }
        Sleep(quiet < 10 ? quiet : 10);
    }
    if (changes != INVALID_HANDLE_VALUE)
        FindCloseChangeNotification(changes);
    return result;
}

} // namespace zyl
