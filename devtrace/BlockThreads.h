// The threads of one devtrace estimate: the calling thread and up to n - 1
// helpers, which share out the blocks of each stage and park between
// stages. A block's result depends only on its data, never on the thread
// that computes it, so every count of threads gives the same results.
#ifndef KW_DEVTRACE_BLOCKTHREADS_H
#define KW_DEVTRACE_BLOCKTHREADS_H

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "KwExport.h"

namespace KwSigLib {

// Starts its helpers when built (as many as the system grants, up to
// a_nThreads - 1) and ends them when destroyed; not copyable. Run is called
// from the thread that built it, one stage at a time.
class KW_EXPORT CBlockThreads {
 public:
  // a_nThreads >= 1 threads, the calling one included; 1 starts none.
  explicit CBlockThreads(int a_nThreads);
  ~CBlockThreads();
  CBlockThreads(const CBlockThreads&) = delete;
  CBlockThreads& operator=(const CBlockThreads&) = delete;

  // Threads that share the blocks, the calling one included: the scratch
  // of a stage is set up once per thread.
  int GetCount() const { return static_cast<int>(m_vHelpers.size()) + 1; }

  // a_Block(block, thread) once for every block in [0, a_nBlocks), thread
  // in [0, GetCount()) naming the scratch to use; returns when every block
  // is done. A block that throws stops the handing out of further blocks,
  // and the fault of the lowest such block is thrown again.
  void Run(int a_nBlocks, const std::function<void(int, int)>& a_Block);
  // The same, while the calling thread first runs a_Alongside, which may
  // wait for the blocks before a given one (WaitForBlocks); it then takes
  // blocks too. Without helpers the blocks run first. A fault of a block
  // is thrown in preference to one of a_Alongside.
  void Run(int a_nBlocks, const std::function<void(int, int)>& a_Block,
           const std::function<void()>& a_Alongside);
  // From a_Alongside: returns true once blocks 0 .. a_nCount - 1 are done,
  // false as soon as a block has failed; meanwhile it runs blocks no
  // thread has taken yet.
  bool WaitForBlocks(int a_nCount);

 private:
  void HelperLoop(int a_nThread);
  // Takes blocks until none is left or one has failed.
  void TakeBlocks(int a_nThread);
  // Runs one block, noting its fault, then notes it done.
  void RunBlock(int a_nBlock, int a_nThread);
  // Notes a block done for WaitForBlocks.
  void MarkDone(int a_nBlock);

  std::vector<std::thread> m_vHelpers;
  std::mutex m_Mutex;
  std::condition_variable m_Wake;  // a new stage, or the end
  std::condition_variable m_Done;  // a helper finished its share of a stage, or a block
  std::vector<char> m_vBlockDone;  // of the current stage
  int m_nDonePrefix = 0;           // blocks 0 .. this - 1 are done
  bool m_bWaiting = false;         // a_Alongside waits for blocks
  const std::function<void(int, int)>* m_pBlock = nullptr;
  int m_nBlocks = 0;
  int m_nNextBlock = 0;     // the next block to hand out
  long long m_nStage = 0;   // stages begun; a helper waits for the next one
  int m_nBusy = 0;          // helpers still in the current stage
  bool m_bEnd = false;      // helpers end
  int m_nFailedBlock = -1;  // the lowest block that threw, -1 for none
  std::exception_ptr m_pFault;
};

}  // namespace KwSigLib

#endif
