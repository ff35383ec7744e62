#include "host/window/sample_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

using host::window::SampleRing;

// Writes and reads of uneven sizes walk the ring round its end many times: every sample must come
// out once, in order, and nothing beyond the capacity may go in.
TEST(SampleRingTest, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
  SampleRing ring(10);
  int16_t next_in = 0, next_out = 0;
  const size_t writes[] = {7, 3, 5, 9, 1, 10, 4};
  const size_t reads[] = {4, 6, 2, 8, 3, 10, 5};
  for (int round = 0; round < 20; ++round) {
    for (size_t k = 0; k < std::size(writes); ++k) {
      std::vector<int16_t> in(writes[k]);
      for (int16_t& v : in) v = next_in++;
      const size_t room = ring.Capacity() - ring.Size();
      const size_t taken = ring.Write(in.data(), in.size());
      EXPECT_EQ(taken, std::min(in.size(), room));
      next_in = static_cast<int16_t>(next_in - static_cast<int16_t>(in.size() - taken));

      std::vector<int16_t> out(reads[k], -1);
      const size_t waiting = ring.Size();
      const size_t got = ring.Read(out.data(), out.size());
      ASSERT_EQ(got, std::min(out.size(), waiting));
      for (size_t i = 0; i < got; ++i) ASSERT_EQ(out[i], next_out++) << round << ' ' << k;
    }
  }
  const int16_t more[6] = {};
  ring.Write(more, 6);
  const size_t waiting = ring.Size();
  EXPECT_GE(waiting, 6u);
  EXPECT_EQ(ring.Skip(100), waiting);
  EXPECT_EQ(ring.Size(), 0u);
}

}  // namespace
