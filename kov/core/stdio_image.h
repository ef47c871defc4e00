// The image through the C library: the portable kov_image, used where the
// platform's own file sharing is not needed (native builds, tests).
#pragma once

#include <cstdio>

#include "send_loop.h"

class stdio_image : public kov_image {
public:
    ~stdio_image() override { close(); }
    bool open(const char *path) override;
    int64_t size() override;
    long read_at(uint64_t offset, uint8_t *buffer, size_t count) override;
    void close() override;

private:
    FILE *file_ = nullptr;
};
