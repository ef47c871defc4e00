// The sending run against fake clock, sink and image.
#include <gtest/gtest.h>

#include <cstring>

#include "crc32.h"
#include "image_ini.h"
#include "kov_test_util.h"
#include "packet.h"
#include "send_loop.h"
#include "sender_state.h"

namespace {

// The words sit little-endian at offsets 0, 4, 8, 12 and 16 of a packet. payload_crc covers the
// 1024 payload bytes of this packet, while length and image_crc describe the whole image and so
// repeat in each packet.
struct decoded {
    uint32_t word, number, payload_crc, length, image_crc;
    std::vector<uint8_t> payload;
};

// Reads at fixed offsets without looking at the size, so the caller must pass a packet longer than
// PKT_PAYLOAD. The payload runs to the packet's end, padding included.
decoded decode(const std::vector<uint8_t> &p)
{
    decoded d;
    d.word = get_le32(&p[0]);
    d.number = get_le32(&p[4]);
    d.payload_crc = get_le32(&p[8]);
    d.length = get_le32(&p[12]);
    d.image_crc = get_le32(&p[16]);
    d.payload.assign(p.begin() + PKT_PAYLOAD, p.end());
    return d;
}

class SendLoop : public ::testing::Test {
protected:
    // Leaves one partition in the table and a 2 ms interval. Tests that run several cases call it
    // again by hand, because gtest runs it once per test and the send state is global.
    void SetUp() override
    {
        reset_kov_state();
        strcpy(image_path, "image.bin");
        strcpy(interval_text, "2ms");
        strcpy(image_ini_info.PACKAGE_ID, "PKG");
        strcpy(image_ini_info.PRODUCT_ID, "PRD");
        strcpy(partition_table[0].name, "p1");
        partition_table[0].end = 0x1000;
        partition_table[0].cover = 1;
        partition_count = 1;
    }

    // Stops once `rounds` rounds are complete (during the last pause).
    void stop_after_rounds(int rounds)
    {
        // The word 0x40000400 marks the last data packet of a round, so counting it counts rounds.
        // Clearing the flag as that packet is sent still lets the round be counted, without the
        // extra pause that a stop mid-round brings.
        sink.on_send = [this, rounds](const std::vector<uint8_t> &p) {
            if (get_le32(&p[0]) == 0x40000400u && static_cast<int>(++lasts) == rounds)
                send_flag = 0;
        };
    }

    fake_clock clock;
    recording_sink sink;
    // Last packets seen so far. A test that runs more than once must zero it, or the stop lands in
    // the wrong round.
    int lasts = 0;
};

TEST_F(SendLoop, ImageSizesGiveTypesNumbersPaddingAndCrcs)
{
    // The sizes lie on both sides of the 1024-byte payload edge: 1024 gives one full data packet,
    // 1025 gives two, the second with 1 image byte and 1023 zeros.
    for (size_t size : {1u, 1023u, 1024u, 1025u, 2048u, 2049u}) {
        SCOPED_TRACE(size);
        SetUp();
        sink = recording_sink();
        lasts = 0;
        std::vector<uint8_t> bytes = pattern_bytes(size, static_cast<uint32_t>(size));
        memory_image image(bytes);
        stop_after_rounds(1);

        ASSERT_EQ(0, mcast_send_image(sink, image, clock));

        // Rounds up: 1023 gives 2046 / 1024 = 1, 1024 gives 2047 / 1024 = 1, and 1025 gives 2048 /
        // 1024 = 2. The table packet comes on top.
        size_t data_packets = (size + 1023) / 1024;
        ASSERT_EQ(1 + data_packets, sink.packets.size());
        uint32_t whole_crc = crc32_calc(bytes.data(), bytes.size());
        for (size_t k = 0; k < sink.packets.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(KOV_PACKET_SIZE, sink.packets[k].size());
            decoded d = decode(sink.packets[k]);
            EXPECT_EQ(k, d.number);
            EXPECT_EQ(size, d.length);
            EXPECT_EQ(whole_crc, d.image_crc);
            // The CRC is taken over the full 1024 bytes, so the zero padding of a short last piece
            // counts too.
            EXPECT_EQ(crc32_calc(d.payload.data(), 1024), d.payload_crc);
            // Four bytes are compared so that the terminating zero after the three letters is
            // checked as well.
            EXPECT_EQ(0, memcmp(&sink.packets[k][PKT_PACKAGE_ID], "PKG\0", 4));
            EXPECT_EQ(0, memcmp(&sink.packets[k][PKT_PRODUCT_ID], "PRD\0", 4));
            if (k == 0) {
                EXPECT_EQ(0x80000400u, d.word);
                EXPECT_EQ(0, memcmp(d.payload.data(), "p1\0", 3));
                EXPECT_EQ(2, d.payload[28]);
                continue;
            }
            // The last-packet word wins when there is a single data packet: at sizes 1 to 1024,
            // packet 1 is both first and last and carries 0x40000400.
            EXPECT_EQ(k == data_packets ? 0x40000400u : 0x20000400u, d.word);
            // Packet 0 is the table, so data packet k starts at (k - 1) * 1024. For size 2049 and
            // k = 3 that is offset 2048 with n = 1.
            size_t from = (k - 1) * 1024;
            size_t n = std::min<size_t>(1024, size - from);
            std::vector<uint8_t> expect(bytes.begin() + from, bytes.begin() + from + n);
            expect.resize(1024, 0);
            EXPECT_EQ(expect, d.payload);
        }
        EXPECT_EQ(1u, round_count.load());
        EXPECT_EQ(1, sink.closes);
        EXPECT_EQ(1, image.closes);
    }
}

TEST_F(SendLoop, EveryRoundRepeatsTheSamePackets)
{
    memory_image image(pattern_bytes(3000));
    stop_after_rounds(3);
    ASSERT_EQ(0, mcast_send_image(sink, image, clock));
    // 3000 bytes make 3 data packets, with the table 4 per round, so 12 in three rounds. Packet i
    // must then equal packets i + 4 and i + 8 byte for byte, packet numbers included.
    ASSERT_EQ(12u, sink.packets.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sink.packets[i], sink.packets[i + 4]);
        EXPECT_EQ(sink.packets[i], sink.packets[i + 8]);
    }
    EXPECT_EQ(3u, round_count.load());
    // One pause follows each packet, the last of a round included.
    EXPECT_EQ(12, clock.pauses);
}

// Where the stop lands decides how many pauses follow it.
TEST_F(SendLoop, StopSemantics)
{
    // Packets count from 0 and pauses from 1; -1 matches neither. A stop mid-round costs one pause
    // more than the packets sent: stopping at packet 6 gives 7 packets and 8 pauses, with the
    // first round of 5 counted. A stop in a round's last pause adds none, and that round still
    // counts.
    struct stop_case {
        const char *name;
        int stop_on_send;   // clear the flag as this packet is sent, or
        int stop_on_pause;  // as this pause begins
        size_t packets;
        int pauses;
        uint32_t rounds;
    };
    // 4096 bytes: table + 4 data packets per round.
    const stop_case cases[] = {
        {"after the table packet", 0, -1, 1, 2, 0},
        {"mid-round after data packet 2", 2, -1, 3, 4, 0},
        {"during the last pause", -1, 5, 5, 5, 1},
        {"mid-round of the second round", 6, -1, 7, 8, 1},
    };
    for (const stop_case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake_clock clk;
        recording_sink snk;
        memory_image image(pattern_bytes(4096));
        snk.on_send = [&](const std::vector<uint8_t> &) {
            // The sink records a packet before calling on_send, so size() - 1 is the index of the
            // packet being sent.
            if (static_cast<int>(snk.packets.size()) - 1 == c.stop_on_send)
                send_flag = 0;
        };
        clk.on_pause = [&](int pause) {
            if (pause == c.stop_on_pause)
                send_flag = 0;
        };
        EXPECT_EQ(0, mcast_send_image(snk, image, clk));
        EXPECT_EQ(c.packets, snk.packets.size());
        EXPECT_EQ(c.pauses, clk.pauses);
        EXPECT_EQ(c.rounds, round_count.load());
        EXPECT_EQ(1, snk.closes);
        EXPECT_EQ(1, image.closes);
        EXPECT_FALSE(image.open_);
    }
}

TEST_F(SendLoop, ShortSendEndsWith12AndClosesEverything)
{
    memory_image image(pattern_bytes(5000));
    // The run would need 6 packets per round. Packet 2 is recorded but reported short, so the
    // count stops at 3, and the run clears send_flag itself.
    sink.short_at = 2;
    EXPECT_EQ(12, mcast_send_image(sink, image, clock));
    EXPECT_EQ(3u, sink.packets.size());
    EXPECT_EQ(0, send_flag.load());
    EXPECT_EQ(1, sink.closes);
    EXPECT_EQ(1, image.closes);
    EXPECT_FALSE(image.open_);
}

TEST_F(SendLoop, ShortTablePacketEndsWith12)
{
    memory_image image(pattern_bytes(10));
    sink.short_at = 0;
    EXPECT_EQ(12, mcast_send_image(sink, image, clock));
    // The short send is noticed before the pause that would follow the packet.
    EXPECT_EQ(0, clock.pauses);
    EXPECT_EQ(1, sink.closes);
    EXPECT_EQ(1, image.closes);
}

TEST_F(SendLoop, UnopenableImageGives2AndClosesTheSocket)
{
    memory_image image(pattern_bytes(10));
    // The sink is handed over ready for use, so the run has to close it even when it fails before
    // the first packet.
    image.fail_open = true;
    EXPECT_EQ(2, mcast_send_image(sink, image, clock));
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_EQ(1, sink.closes);
    EXPECT_EQ(0, send_flag.load());
}

TEST_F(SendLoop, EmptyImageGives3AtOnce)
{
    memory_image image({});
    // Unlike the image that cannot be opened, this one is opened before its size is found to be
    // zero, so it must also be closed.
    EXPECT_EQ(3, mcast_send_image(sink, image, clock));
    EXPECT_TRUE(sink.packets.empty());
    EXPECT_EQ(0, send_flag.load());
    EXPECT_EQ(1, sink.closes);
    EXPECT_EQ(1, image.closes);
}

// A file cut short during a run must not send the previous piece's bytes
// under a payload CRC that looks valid.
TEST_F(SendLoop, ShrunkImageSendsZerosNotStaleBytes)
{
    std::vector<uint8_t> bytes = pattern_bytes(2048);
    memory_image image(bytes);
    sink.on_send = [&](const std::vector<uint8_t> &p) {
        // The && counts last packets only. The first one shrinks the image between rounds, after a
        // whole round was read at full size; the second ends the run.
        if (get_le32(&p[0]) == 0x40000400u && ++lasts == 1)
            image.shrunk = true;
        if (lasts == 2)
            send_flag = 0;
    };
    image.shrink_to = 1500;
    ASSERT_EQ(0, mcast_send_image(sink, image, clock));
    // 2048 bytes make 3 packets per round, so index 5 is the last data packet of round two. It can
    // read only bytes 1024 to 1499, which is 476 bytes, and the other 548 must be zero.
    ASSERT_EQ(6u, sink.packets.size());
    decoded second_round_last = decode(sink.packets[5]);
    std::vector<uint8_t> expect(bytes.begin() + 1024, bytes.begin() + 1500);
    expect.resize(1024, 0);
    EXPECT_EQ(expect, second_round_last.payload);
}

// A pause is only ever waited inside a run, with send_flag 1.
class Pause : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_kov_state();
        send_flag = 1;
    }
};

TEST_F(Pause, SpinsUnder100AndSleepsFrom100)
{
    // The switch lies exactly at 100: a wait of 99 takes 100 counter reads and no sleep, a wait of
    // 100 takes 101 reads and 100 sleeps.
    struct pause_case { uint32_t ms; bool sleeps; };
    for (const pause_case &c : {pause_case{1, false}, pause_case{20, false}, pause_case{99, false},
                                pause_case{100, true}, pause_case{200, true}}) {
        SCOPED_TRACE(c.ms);
        fake_clock clk;
        wait_interval_ms(clk, c.ms);
        // One start read, then one read per polled millisecond.
        EXPECT_EQ(static_cast<int>(c.ms) + 1, clk.counter_reads);
        EXPECT_EQ(c.sleeps ? static_cast<int>(c.ms) : 0, clk.sleeps);
    }
    // A zero interval returns before the clock is touched and does not count as a pause.
    fake_clock none;
    wait_interval_ms(none, 0);
    EXPECT_EQ(0, none.counter_reads);
    EXPECT_EQ(0, none.pauses);
}

// Stop must not wait out a pause, whether it spins or sleeps.
TEST_F(Pause, StopEndsItAtTheNextPoll)
{
    // 50 takes the spinning way and 1000 the sleeping one. Read 10 is the start read plus nine
    // polls, and no further read may follow it, where a full wait would take 51 or 1001.
    for (uint32_t ms : {50u, 1000u}) {
        SCOPED_TRACE(ms);
        send_flag = 1;
        fake_clock clk;
        clk.on_counter = [](int reads) {
            if (reads == 10)
                send_flag = 0;
        };
        wait_interval_ms(clk, ms);
        EXPECT_EQ(10, clk.counter_reads);
    }
}

// The pause of a run from a text far past the bound: the bound, and Stop
// still ends it at once; the pause that follows a stop mid-round too.
TEST_F(SendLoop, HugeIntervalPausesTheBoundAndStopCutsIt)
{
    strcpy(interval_text, "99999999999999");
    memory_image image(pattern_bytes(3000));
    std::vector<int> reads_at_send;
    int stop_read = -1;
    sink.on_send = [&](const std::vector<uint8_t> &) {
        reads_at_send.push_back(clock.counter_reads);
        // Packet 2 of the 4 in a round is out, so the stop lands mid-round, at the 50th read of
        // the pause that follows. Until then stop_read is -1, which no read count equals.
        if (reads_at_send.size() == 2)
            stop_read = clock.counter_reads + 50;
    };
    clock.on_counter = [&](int reads) {
        if (reads == stop_read)
            send_flag = 0;
    };
    ASSERT_EQ(0, mcast_send_image(sink, image, clock));
    ASSERT_EQ(2u, sink.packets.size());
    // The start read and 1000 polls of 1 ms each.
    EXPECT_EQ(1001, reads_at_send[1] - reads_at_send[0]);
    // The cut pause and one more that ends at its first poll.
    EXPECT_EQ(stop_read + 2, clock.counter_reads);
}

// Leading spaces are skipped; a text without a number and a negative one both give 0. The longest
// numbers do not fit in 32 bits, so they must end at the bound and not wrap round to some small
// value.
TEST(Interval, LeadingNumberWithinTheBound)
{
    const struct { const char *text; uint32_t ms; } cases[] = {
        {"20ms", 20}, {"1ms", 1}, {"200ms", 200}, {"15ms", 15}, {"ms", 0}, {"", 0},
        {" 7ms", 7}, {"-5ms", 0}, {"1000ms", 1000}, {"1001ms", 1000}, {"99999999999ms", 1000},
        {"99999999999999", 1000}};
    for (const auto &c : cases)
        EXPECT_EQ(c.ms, interval_ms(c.text)) << c.text;
}

// The result is true exactly when the text was rewritten. "-5ms" and "ms" count as 0 yet stay as
// written, since only values above the bound are replaced.
TEST(Interval, ClampRewritesTheTextAndLogsIt)
{
    const struct { const char *text; const char *after; } cases[] = {
        {"20ms", "20ms"}, {"1000ms", "1000ms"}, {"-5ms", "-5ms"}, {"ms", "ms"},
        {"1001ms", "1000ms"}, {"99999999999999", "1000ms"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        log_capture log;
        strcpy(interval_text, c.text);
        bool clamped = strcmp(c.text, c.after) != 0;
        EXPECT_EQ(clamped, clamp_interval_text("conf.dat"));
        EXPECT_STREQ(c.after, interval_text);
        std::vector<std::string> expect;
        if (clamped)
            expect.push_back(std::string("KOV: INTERVAL_TIME ") + c.text +
                             " from conf.dat is longer than the bound: clamped to 1000ms");
        EXPECT_EQ(expect, log.lines());
    }
}

// A null buffer or a zero length gives 1, and an offset at the end gives 3. Otherwise the result
// is the bytes read, which may be fewer than asked: 64 bytes from offset 64 of 100 give 36.
TEST(FileChunk, ArgumentAndEndChecks)
{
    memory_image image(pattern_bytes(100));
    image.open("x");
    uint8_t buf[64];
    EXPECT_EQ(1, read_file_chunk(image, 0, nullptr, 10));
    EXPECT_EQ(1, read_file_chunk(image, 0, buf, 0));
    EXPECT_EQ(3, read_file_chunk(image, 100, buf, 10));
    EXPECT_EQ(36, read_file_chunk(image, 64, buf, 64));
}

}  // namespace
