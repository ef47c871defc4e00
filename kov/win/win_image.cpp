/*
 * Reads a file at given offsets through one Win32 handle. A null handle means nothing is open, so
 * size and read_at return -1 then, and open first closes whatever was open before.
 */
#include "win_image.h"

#include <windows.h>

bool win_image::open(const char *path)
{
    close();
    if (path == nullptr)
        return false;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null; testing it before the
    // assignment keeps handle_ either null or usable.
    if (h == INVALID_HANDLE_VALUE)
        return false;
    handle_ = h;
    return true;
}

int64_t win_image::size()
{
    LARGE_INTEGER size;
    if (handle_ == nullptr || !GetFileSizeEx(handle_, &size))
        return -1;
    return size.QuadPart;
}

long win_image::read_at(uint64_t offset, uint8_t *buffer, size_t count)
{
    if (handle_ == nullptr)
        return -1;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN))
        return -1;
    size_t total = 0;
    while (total < count) {
        // ReadFile takes a 32-bit count, so a request is split: 0x50000000 bytes go as 0x40000000,
        // then 0x10000000.
        DWORD chunk = count - total > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count - total);
        DWORD got = 0;
        // An error after some bytes were read gives the short count; -1 means that none were.
        if (!ReadFile(handle_, buffer + total, chunk, &got, nullptr))
            return total ? static_cast<long>(total) : -1;
        if (got == 0)
            break;
        total += got;
    }
    return static_cast<long>(total);
}

void win_image::close()
{
    if (handle_ != nullptr)
        CloseHandle(handle_);
    handle_ = nullptr;
}
