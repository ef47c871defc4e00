// Fakes and file helpers shared by the KOV unit tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "send_loop.h"

// Resets every shared record of the engine and the readers.
void reset_kov_state();

// A counter that advances 1 ms per read; every pause starts by asking the
// frequency, which is where a test can step in.
class fake_clock : public kov_clock {
public:
    static constexpr uint64_t kHz = 1000000;
    uint64_t frequency() override;
    uint64_t counter() override;
    void sleep_1ms() override { ++sleeps; }

    uint64_t now = 0;
    int pauses = 0;
    int counter_reads = 0;
    int sleeps = 0;
    std::function<void(int pause)> on_pause;
    std::function<void(int reads)> on_counter;
};

// Records every datagram; can fail the n-th send with a short count.
class recording_sink : public kov_datagram_sink {
public:
    long send(const uint8_t *data, size_t length) override;
    void close() override { ++closes; }

    std::vector<std::vector<uint8_t>> packets;
    int closes = 0;
    int short_at = -1;  // 0-based index of the send that comes back short
    std::function<void(const std::vector<uint8_t> &)> on_send;
};

// An image in memory; `shrink_to` makes reads after the first round see a
// shorter file, as when somebody truncates it during a run.
class memory_image : public kov_image {
public:
    explicit memory_image(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool open(const char *) override;
    int64_t size() override { return static_cast<int64_t>(bytes_.size()); }
    long read_at(uint64_t offset, uint8_t *buffer, size_t count) override;
    void close() override { open_ = false; ++closes; }

    bool fail_open = false;
    bool open_ = false;
    int closes = 0;
    size_t shrink_to = SIZE_MAX;
    bool shrunk = false;

private:
    std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> pattern_bytes(size_t n, uint32_t seed = 1);

// Collects the lines of kov_log while it lives.
class log_capture {
public:
    log_capture();
    ~log_capture();
    std::vector<std::string> &lines();
};

// A fresh directory per test, removed afterwards.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    std::string path(const std::string &name) const;
    std::string dir;
};

void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);

// A description file whose INI_CRC_SUM line follows the PARTITIONS line,
// with the right CRC of its head; `body` holds the lines before
// INI_CRC_SUM (each ending in CR LF), PARTITIONS last among them.
std::string described(const std::string &body);
std::string ini_text(const std::string &image_name, const std::vector<uint8_t> &image,
                     const std::string &partitions = "p1,0x0-0x40000,uncover|p2,0x40000-0x240000,cover");
