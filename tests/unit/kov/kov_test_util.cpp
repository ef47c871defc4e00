/*
 * Puts the engine's global records back to a start state and replaces its clock, network and image
 * with scripted ones in memory, whose callbacks let a test step in during a run. Real files go
 * into a temp_dir and vanish with it. ini_text builds the description of given image bytes and
 * passes it to described, which adds the CRC. Captured log lines sit in one list for the whole
 * process, so two log_capture objects must not overlap.
 */
#include "kov_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "conf_dat.h"
#include "crc32.h"
#include "image_ini.h"
#include "kov_log.h"
#include "sender_state.h"

namespace fs = std::filesystem;

void reset_kov_state()
{
    send_flag = 0;
    send_result = 0;
    packet_no = 0;
    round_count = 0;
    image_length = 0;
    image_crc = 0;
    memset(partition_table, 0, sizeof partition_table);
    partition_count = 0;
    memset(netcard_list, 0, sizeof netcard_list);
    memset(local_ip_text, 0, sizeof local_ip_text);
    memset(multicast_ip_text, 0, sizeof multicast_ip_text);
    memset(interval_text, 0, sizeof interval_text);
    memset(image_path, 0, sizeof image_path);
    memset(&image_ini_info, 0, sizeof image_ini_info);
    memset(ini_path, 0, sizeof ini_path);
    // An empty string is enough here; the bytes after the first keep their old content.
    conf_dat_path[0] = '\0';
}

uint64_t fake_clock::frequency()
{
    ++pauses;
    if (on_pause)
        on_pause(pauses);
    return kHz;
}

uint64_t fake_clock::counter()
{
    ++counter_reads;
    if (on_counter)
        on_counter(counter_reads);
    // The value from before the step is returned, so the first read gives 0 and the next 1000,
    // which is 1 ms at 1000000 ticks a second. sleep_1ms does not move the clock.
    uint64_t v = now;
    now += kHz / 1000;
    return v;
}

long recording_sink::send(const uint8_t *data, size_t length)
{
    int index = static_cast<int>(packets.size());
    packets.emplace_back(data, data + length);
    if (on_send)
        on_send(packets.back());
    // The packet has already been recorded in full; only the returned count is one short.
    if (index == short_at)
        return static_cast<long>(length) - 1;
    return static_cast<long>(length);
}

bool memory_image::open(const char *)
{
    open_ = !fail_open;
    return open_;
}

long memory_image::read_at(uint64_t offset, uint8_t *buffer, size_t count)
{
    size_t end = bytes_.size();
    // shrink_to has no effect until a test sets shrunk, and size() keeps reporting the full
    // length. With shrink_to at 2500, a read of 1024 bytes at offset 2048 returns 452.
    if (shrunk && shrink_to < end)
        end = shrink_to;
    if (offset >= end)
        return 0;
    size_t n = std::min(count, end - static_cast<size_t>(offset));
    memcpy(buffer, bytes_.data() + offset, n);
    return static_cast<long>(n);
}

std::vector<uint8_t> pattern_bytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = static_cast<uint8_t>(gen() % 255 + 1);  // never zero, so padding shows
    return v;
}

namespace {

// capture_line is a plain function with no object to write to, so the lines are kept here. They
// outlive the log_capture and are cleared when the next one starts.
std::vector<std::string> captured_lines;

void capture_line(const char *line)
{
    captured_lines.emplace_back(line);
}

}  // namespace

log_capture::log_capture()
{
    captured_lines.clear();
    kov_log_set_sink(capture_line);
}

log_capture::~log_capture()
{
    kov_log_set_sink(nullptr);
}

std::vector<std::string> &log_capture::lines()
{
    return captured_lines;
}

temp_dir::temp_dir()
{
    static int serial = 0;
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kovtest-") + (info ? info->name() : "x") + "-" + std::to_string(++serial);
    // Names of parameterized tests contain slashes, which would otherwise turn into
    // subdirectories.
    for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-')
            c = '_';
    fs::path p = fs::temp_directory_path() / name;
    // The serial restarts with each process, so a run that was cut short may have left a directory
    // of this name.
    fs::remove_all(p);
    fs::create_directories(p);
    dir = p.string();
}

temp_dir::~temp_dir()
{
    // With an error code a failed removal is ignored; an exception leaving a destructor would end
    // the test program.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

std::string temp_dir::path(const std::string &name) const
{
    return (fs::path(dir) / name).string();
}

void write_file(const std::string &path, const std::string &bytes)
{
    // Binary mode keeps CR LF as given; head length and CRC both depend on the exact bytes.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string read_file(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string described(const std::string &body)
{
    // The key and its = are part of the sum, which is then written in decimal.
    std::string head = body + "INI_CRC_SUM=";
    return head + std::to_string(crc32_calc(head.data(), head.size())) + "\r\n";
}

std::string ini_text(const std::string &image_name, const std::vector<uint8_t> &image,
                     const std::string &partitions)
{
    std::string body = "//description of " + image_name + "\r\n";
    body += "IMAGE_NAME=" + image_name + "\r\n";
    body += "IMAGE_SIZE=" + std::to_string(image.size()) + "\r\n";
    body += "PACKAGE_ID=PKG-0001\r\n";
    body += "PRODUCT_ID=HGU-X\r\n";
    body += "FIRMWARE_VERSION=V1.2.3\r\n";
    body += "PCB_VERSION=PCB-A\r\n";
    body += "FIRMWARE_CRC_SUM=" + std::to_string(crc32_calc(image.data(), image.size())) + "\r\n";
    body += "PARTITIONS=" + partitions + "\r\n";
    return described(body);
}
