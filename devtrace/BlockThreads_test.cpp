#include "BlockThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KwSigLib;

namespace {

// Every block runs once, on a thread of the set, whatever the counts; the
// set serves stage after stage.
TEST(BlockThreads, RunsEveryBlockOnceOnItsThreads) {
  for (int nThreads : {1, 2, 3, 8}) {
    CBlockThreads threads(nThreads);
    ASSERT_GE(threads.GetCount(), 1);
    ASSERT_LE(threads.GetCount(), nThreads);
    for (int nBlocks : {0, 1, 5, 100}) {
      std::vector<std::atomic<int>> vRuns(nBlocks);
      std::atomic<int> nBadThread{0};
      threads.Run(nBlocks, [&](int a_nBlock, int a_nThread) {
        ++vRuns[a_nBlock];
        if (a_nThread < 0 || a_nThread >= threads.GetCount()) ++nBadThread;
      });
      for (int b = 0; b < nBlocks; ++b) EXPECT_EQ(vRuns[b].load(), 1) << nThreads << ", " << b;
      EXPECT_EQ(nBadThread.load(), 0);
    }
  }
}

// The calling thread's work alongside sees every block before the one it
// waits for done; a failed block is thrown, in preference to what the work
// alongside throws when its wait fails.
TEST(BlockThreads, WorkAlongsideWaitsForTheBlocksBefore) {
  CBlockThreads threads(4);
  std::vector<std::atomic<int>> vDone(64);
  std::atomic<int> nEarly{0};
  threads.Run(
      64, [&](int a_nBlock, int) { vDone[a_nBlock] = 1; },
      [&] {
        for (int n = 1; n <= 64; n += 7) {
          ASSERT_TRUE(threads.WaitForBlocks(n));
          for (int b = 0; b < n; ++b) nEarly += vDone[b] == 0;
        }
      });
  EXPECT_EQ(nEarly.load(), 0);
  const auto fFailing = [&](int a_nBlock, int) {
    if (a_nBlock == 5 || a_nBlock == 9)
      throw std::runtime_error("block " + std::to_string(a_nBlock));
  };
  EXPECT_THROW(
      {
        try {
          threads.Run(40, fFailing, [&] {
            if (!threads.WaitForBlocks(40)) throw std::logic_error("wait failed");
          });
        } catch (const std::runtime_error& e) {
          EXPECT_TRUE(std::string(e.what()) == "block 5" || std::string(e.what()) == "block 9");
          throw;
        }
      },
      std::runtime_error);
  try {
    threads.Run(40, fFailing);
    ADD_FAILURE() << "no fault";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()) == "block 5" || std::string(e.what()) == "block 9");
  }
}

}  // namespace
