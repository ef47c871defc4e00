// The image file opened for reading with writers shut out, so that it
// cannot change under a run.
#pragma once

#include "send_loop.h"

class win_image : public kov_image {
public:
    ~win_image() override { close(); }
    bool open(const char *path) override;
    int64_t size() override;
    long read_at(uint64_t offset, uint8_t *buffer, size_t count) override;
    void close() override;

private:
    void *handle_ = nullptr;
};
