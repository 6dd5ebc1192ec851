#pragma once
// The helper threads of one backup or restore.
#include <QtCore/QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zr::maintenance::detail {

// Chunks are independent, so a batch of them is packed or unpacked on several threads and then
// written in order: the bytes are those one thread would write.

inline constexpr int kBatchChunks = 128;
inline constexpr qsizetype kPendingBytes = 256 * 1024;

// Helper threads that live as long as one operation. run() calls fn(item, worker) for every item
// of [0, count) and returns when all are done; the calling thread takes items too, so a helper
// that the scheduler wakes late never holds the batch up: it simply finds nothing left.
class ChunkPool {
public:
  explicit ChunkPool(int threads) {
    try {
      for (int w = 1; w < threads; ++w)
        m_threads.emplace_back([this, w] { loop(w); });
    } catch (const std::system_error &) {
      // No more threads to be had: the ones we got do the work.
    }
  }
  ~ChunkPool() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
      t.join();
  }
  ChunkPool(const ChunkPool &) = delete;
  ChunkPool &operator=(const ChunkPool &) = delete;

  int workers() const { return 1 + int(m_threads.size()); }

  void run(int count, const std::function<void(int, int)> &fn) {
    if (count <= 1 || m_threads.empty()) {
      for (int i = 0; i < count; ++i)
        fn(i, 0);
      return;
    }
    {
      std::unique_lock lock(m_mutex);
      m_idle.wait(lock, [this] { return m_inside == 0; }); // a late helper has left the last batch
      m_fn = &fn;
      m_count = count;
      m_next = 0;
      m_done = 0;
      ++m_generation;
    }
    m_wake.notify_all();
    take(fn, count, 0);
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this, count] { return m_done.load() == count && m_inside == 0; });
    m_fn = nullptr;
  }

private:
  void take(const std::function<void(int, int)> &fn, int count, int worker) {
    for (int i = m_next.fetch_add(1); i < count; i = m_next.fetch_add(1)) {
      fn(i, worker);
      m_done.fetch_add(1);
    }
  }

  void loop(int worker) {
    std::uint64_t seen = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
      if (m_stop)
        return;
      seen = m_generation;
      const std::function<void(int, int)> *fn = m_fn;
      const int count = m_count;
      if (!fn)
        continue;
      ++m_inside;
      lock.unlock();
      take(*fn, count, worker);
      lock.lock();
      --m_inside;
      m_idle.notify_all();
    }
  }

  std::vector<std::thread> m_threads;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  bool m_stop = false;
  std::uint64_t m_generation = 0;
  const std::function<void(int, int)> *m_fn = nullptr;
  int m_count = 0;
  int m_inside = 0;
  std::atomic<int> m_next{0};
  std::atomic<int> m_done{0};
};

inline int resolvedThreads(int wanted) {
  const int n = wanted > 0 ? wanted : QThread::idealThreadCount();
  return std::clamp(n, 1, 16);
}
} // namespace zr::maintenance::detail
