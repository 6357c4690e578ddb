#include "BlockThreads.h"

#include <system_error>

namespace KwSigLib {

CBlockThreads::CBlockThreads(int a_nThreads) {
  m_vHelpers.reserve(a_nThreads > 1 ? a_nThreads - 1 : 0);
  for (int t = 1; t < a_nThreads; ++t) {
    // A system that grants fewer threads leaves more blocks to the others.
    try {
      m_vHelpers.emplace_back([this, t] { HelperLoop(t); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

CBlockThreads::~CBlockThreads() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bEnd = true;
  }
  m_Wake.notify_all();
  for (std::thread& helper : m_vHelpers) helper.join();
}

void CBlockThreads::Run(int a_nBlocks, const std::function<void(int, int)>& a_Block) {
  Run(a_nBlocks, a_Block, {});
}

void CBlockThreads::Run(int a_nBlocks, const std::function<void(int, int)>& a_Block,
                        const std::function<void()>& a_Alongside) {
  if (m_vHelpers.empty() || a_nBlocks <= 1) {
    for (int b = 0; b < a_nBlocks; ++b) a_Block(b, 0);
    m_nDonePrefix = a_nBlocks;
    if (a_Alongside) a_Alongside();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_pBlock = &a_Block;
    m_nBlocks = a_nBlocks;
    m_nNextBlock = 0;
    m_nFailedBlock = -1;
    m_pFault = nullptr;
    m_vBlockDone.assign(a_nBlocks, 0);
    m_nDonePrefix = 0;
    m_bWaiting = static_cast<bool>(a_Alongside);
    m_nBusy = static_cast<int>(m_vHelpers.size());
    ++m_nStage;
  }
  m_Wake.notify_all();
  std::exception_ptr pAlongsideFault;
  if (a_Alongside) {
    try {
      a_Alongside();
    } catch (...) {
      pAlongsideFault = std::current_exception();
    }
  }
  TakeBlocks(0);
  std::unique_lock<std::mutex> lock(m_Mutex);
  m_Done.wait(lock, [this] { return m_nBusy == 0; });
  m_pBlock = nullptr;
  m_bWaiting = false;
  if (m_pFault) std::rethrow_exception(m_pFault);
  if (pAlongsideFault) std::rethrow_exception(pAlongsideFault);
}

bool CBlockThreads::WaitForBlocks(int a_nCount) {
  if (m_vHelpers.empty() || !m_bWaiting) return m_nDonePrefix >= a_nCount;
  // While the blocks waited for are running, the next one not yet handed
  // out is taken here rather than waited beside.
  std::unique_lock<std::mutex> lock(m_Mutex);
  while (m_nDonePrefix < a_nCount && m_nFailedBlock < 0) {
    if (m_nNextBlock < m_nBlocks) {
      const int nBlock = m_nNextBlock++;
      lock.unlock();
      RunBlock(nBlock, 0);
      lock.lock();
      continue;
    }
    m_Done.wait(lock);
  }
  return m_nFailedBlock < 0;
}

void CBlockThreads::HelperLoop(int a_nThread) {
  long long nSeen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_Mutex);
      m_Wake.wait(lock, [&] { return m_bEnd || m_nStage != nSeen; });
      if (m_bEnd) return;
      nSeen = m_nStage;
    }
    TakeBlocks(a_nThread);
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      --m_nBusy;
    }
    m_Done.notify_all();
  }
}

void CBlockThreads::TakeBlocks(int a_nThread) {
  for (;;) {
    int nBlock;
    {
      std::lock_guard<std::mutex> lock(m_Mutex);
      if (m_nNextBlock >= m_nBlocks || m_nFailedBlock >= 0) return;
      nBlock = m_nNextBlock++;
    }
    RunBlock(nBlock, a_nThread);
  }
}

void CBlockThreads::RunBlock(int a_nBlock, int a_nThread) {
  try {
    (*m_pBlock)(a_nBlock, a_nThread);
  } catch (...) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_nFailedBlock < 0 || a_nBlock < m_nFailedBlock) {
      m_nFailedBlock = a_nBlock;
      m_pFault = std::current_exception();
    }
  }
  MarkDone(a_nBlock);
}

void CBlockThreads::MarkDone(int a_nBlock) {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bWaiting) return;
    m_vBlockDone[a_nBlock] = 1;
    while (m_nDonePrefix < m_nBlocks && m_vBlockDone[m_nDonePrefix]) ++m_nDonePrefix;
  }
  m_Done.notify_all();
}

}  // namespace KwSigLib
