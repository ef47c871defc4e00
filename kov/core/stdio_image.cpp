/*
 * Implements the image on a C stream, with 64-bit seeks chosen per platform so that offsets past 2
 * GB work. Each read seeks first, so reads do not depend on the position that size() or an earlier
 * read left behind.
 */
#include "stdio_image.h"

#ifdef _WIN32
#define kov_fseek _fseeki64
#define kov_ftell _ftelli64
#else
#define kov_fseek fseeko
#define kov_ftell ftello
#endif

bool stdio_image::open(const char *path)
{
    // Reopening releases the previous stream first.
    close();
    if (path == nullptr)
        return false;
    file_ = fopen(path, "rb");
    return file_ != nullptr;
}

int64_t stdio_image::size()
{
    if (file_ == nullptr || kov_fseek(file_, 0, SEEK_END) != 0)
        return -1;
    int64_t length = kov_ftell(file_);
    kov_fseek(file_, 0, SEEK_SET);
    return length;
}

long stdio_image::read_at(uint64_t offset, uint8_t *buffer, size_t count)
{
    if (file_ == nullptr || kov_fseek(file_, static_cast<int64_t>(offset), SEEK_SET) != 0)
        return -1;
    return static_cast<long>(fread(buffer, 1, count, file_));
}

void stdio_image::close()
{
    if (file_ != nullptr)
        fclose(file_);
    file_ = nullptr;
}
