// The queue between the threads that take bytes off a link and the receive step.
#include "link/byte_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Checks that ByteQueue::push returns the number of bytes it did not store, and prints the pushed
// text when that count differs.
void push(ByteQueue& q, const std::string& bytes, std::size_t expect_dropped = 0) {
    EXPECT_EQ(q.push(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
              expect_dropped)
        << bytes;
}

// Offers take a buffer of `capacity` bytes and keeps only as many bytes as take reports it copied,
// so an empty result means the queue had nothing left.
std::string take(ByteQueue& q, std::size_t capacity) {
    std::vector<std::uint8_t> out(capacity);
    return std::string(out.begin(),
                       out.begin() + static_cast<std::ptrdiff_t>(q.take(out.data(), capacity)));
}

TEST(ByteQueue, BytesComeOutInTheirOrderWhateverTheBlockSize) {
    // A block of 1 takes single bytes, 3 cuts across push boundaries ("abc", then "def"), and 10
    // is larger than the 9 queued bytes, so one take empties the queue.
    for (std::size_t block : {1, 3, 10}) {
        SCOPED_TRACE(block);
        ByteQueue q;
        push(q, "abc");
        push(q, "");
        push(q, "defgh");
        push(q, "i");
        // size counts bytes, not pushes: 3 + 0 + 5 + 1 = 9.
        EXPECT_EQ(q.size(), 9u);
        std::string got;
        for (std::string part = take(q, block); !part.empty(); part = take(q, block)) {
            EXPECT_LE(part.size(), block);
            got += part;
        }
        EXPECT_EQ(got, "abcdefghi");
        EXPECT_EQ(q.size(), 0u);
    }
}

TEST(ByteQueue, TheCapDropsTheNewestBytesAndCountsThem) {
    ByteQueue q(10);
    push(q, "012345");
    // Six bytes are already stored, so only four of the six fit under the cap of ten; "AB" is lost
    // and counted as 2.
    push(q, "6789AB", 2); // only "6789" fits
    push(q, "C", 1);
    EXPECT_EQ(q.size(), 10u);
    EXPECT_EQ(take(q, 3), "012");
    // Taking "012" frees three places, so "CDE" is stored and "FG" is dropped, which brings the
    // loss count to 2 + 1 + 2 = 5.
    push(q, "CDEFG", 2); // room for three again
    EXPECT_EQ(take(q, 100), "3456789CDE");
    EXPECT_EQ(q.dropped(), 5u);
    push(q, "xy");
    q.clear();
    EXPECT_EQ(q.size(), 0u);
    EXPECT_EQ(take(q, 10), "");
    EXPECT_EQ(q.dropped(), 5u); // clearing forgets bytes, not the count of losses
}

// take_arrivals counts pushes, empty ones included, and reads back zero until the next push.
TEST(ByteQueue, EveryPushCountsAsAnArrivalOnce) {
    ByteQueue q;
    EXPECT_EQ(q.take_arrivals(), 0u);
    push(q, "");
    push(q, "1.5");
    EXPECT_EQ(q.take_arrivals(), 2u);
    EXPECT_EQ(q.take_arrivals(), 0u);
    EXPECT_EQ(q.size(), 3u);
}

TEST(ByteQueue, OneThreadPushesWhileAnotherTakes) {
    ByteQueue q;
    constexpr std::size_t kTotal = 200000;
    std::thread producer([&] {
        std::vector<std::uint8_t> chunk;
        for (std::size_t i = 0; i < kTotal;) {
            chunk.clear();
            // Chunk lengths run from 1 to 97 as i advances, so the consumer's 64-byte takes fall
            // at varying points inside and across pushes; the byte values i % 251 make any
            // reordering or loss show up.
            for (std::size_t n = 1 + i % 97; n > 0 && i < kTotal; --n, ++i)
                chunk.push_back(static_cast<std::uint8_t>(i % 251));
            q.push(chunk.data(), chunk.size());
        }
    });
    std::vector<std::uint8_t> got;
    std::uint8_t block[64];
    while (got.size() < kTotal) {
        const std::size_t n = q.take(block, sizeof block);
        got.insert(got.end(), block, block + n);
        // Yielding when the queue is empty gives the producer time to run instead of spinning on
        // take.
        if (n == 0)
            std::this_thread::yield();
    }
    producer.join();
    ASSERT_EQ(got.size(), kTotal);
    for (std::size_t i = 0; i < kTotal; ++i)
        ASSERT_EQ(got[i], i % 251) << i;
    EXPECT_EQ(q.dropped(), 0u);
}

} // namespace
