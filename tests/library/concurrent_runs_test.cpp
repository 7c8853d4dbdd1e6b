// Runs of the library in several threads at once give the same archives and the same
// restored bytes as the same runs one after the other: nothing of a run lives outside it.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kavsol/kavsol.h"
#include "library_inputs.h"

namespace kavsol::test {
namespace {

// Runs a set of compressions and restorations through the C interface in many threads at once and
// compares the bytes with known results. A job pairs input bytes with method letters, and its
// index ties together its archive, its restored bytes and the input they must equal. Archives are
// first made one after the other; the threads then only read them and write to result slots of
// their own, so no lock is needed. The main thread checks results after joining. One test uses the
// plain calls, the other gives each thread a restoration context.
struct Job {
  std::string data;
  std::string method;
};

std::string Compress(const Job& job) {
  void* archive = nullptr;
  size_t size = 0;
  if (kavsol_compress(job.data.data(), job.data.size(), job.method.c_str(), "DATA.BIN", 0, 0x20,
                      &archive, &size) != KAVSOL_OK) {
    // Errors travel as this marker because the caller runs in a thread and just stores a string.
    return "failed";
  }
  // Built with the explicit size, since an archive may hold zero bytes, and copied before the
  // library's buffer is freed.
  std::string bytes(static_cast<const char*>(archive), size);
  kavsol_free(archive);
  return bytes;
}

std::string Restore(const std::string& archive) {
  void* data = nullptr;
  size_t size = 0;
  if (kavsol_restore(archive.data(), archive.size(), nullptr, &data, &size) != KAVSOL_OK) {
    return "failed";
  }
  std::string bytes(static_cast<const char*>(data), size);
  kavsol_free(data);
  return bytes;
}

TEST(ConcurrentRuns, ThreadsGiveTheBytesOfOneRunAfterTheOther) {
  std::vector<Job> jobs;
  const std::vector<LibraryInput> inputs = LibraryInputs();
  for (const char* method : {"b", "m", "f", "h", "a", "m2", "s"}) {
    jobs.push_back({inputs[0].bytes, method});
    jobs.push_back({inputs[8].bytes, method});
  }
  std::vector<std::string> alone;
  for (const Job& job : jobs) alone.push_back(Compress(job));

  // Every job in a thread of its own, and a second thread restoring each archive at once.
  std::vector<std::string> together(jobs.size());
  // Sized before the threads start: growing the vector later would move strings other threads are
  // writing.
  std::vector<std::string> restored(jobs.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // The index is captured by value because the loop goes on changing it; the vectors are shared
    // by reference and must outlive the join.
    threads.emplace_back([&, i] { together[i] = Compress(jobs[i]); });
    threads.emplace_back([&, i] { restored[i] = Restore(alone[i]); });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].method + " #" + std::to_string(i));
    // Two failed compressions would compare equal below, so the marker is ruled out first.
    EXPECT_NE(alone[i], "failed");
    EXPECT_TRUE(together[i] == alone[i]);
    EXPECT_TRUE(restored[i] == jobs[i].data);
  }
}

TEST(ConcurrentRuns, ThreadsWithAContextEachGiveTheBytesOfOneRunAfterTheOther) {
  std::vector<Job> jobs;
  const std::vector<LibraryInput> inputs = LibraryInputs();
  for (const char* method : {"b", "m", "f", "h", "a", "m2", "s", "m4"}) {
    jobs.push_back({inputs[0].bytes, method});
    jobs.push_back({inputs[6].bytes, method});
    jobs.push_back({inputs[8].bytes, method});
  }
  std::vector<std::string> archives;
  for (const Job& job : jobs) archives.push_back(Compress(job));

  // Each thread restores every archive through its own context, starting at another one,
  // with a damaged copy of each before it.
  constexpr size_t kThreads = 4;
  std::vector<std::vector<std::string>> restored(kThreads,
                                                 std::vector<std::string>(archives.size()));
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      kavsol_restore_context* context = kavsol_restore_context_create();
      for (size_t k = 0; k < archives.size(); ++k) {
        // With 24 archives, thread 3 starts at 15 and at k = 10 wraps to 25 % 24 = 1; each thread
        // still visits every archive once.
        const size_t i = (k + t * 5) % archives.size();
        std::string damaged = archives[i];
        // XOR with a nonzero value always changes the byte.
        damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x41);
        void* data = nullptr;
        size_t size = 0;
        const kavsol_result refused = kavsol_restore_with_context(
            context, damaged.data(), damaged.size(), nullptr, &data, &size);
        // Either outcome is accepted here, but a returned buffer must be freed before the next
        // call reuses the pointer.
        if (refused == KAVSOL_OK) kavsol_free(data);
        if (kavsol_restore_with_context(context, archives[i].data(), archives[i].size(), nullptr,
                                        &data, &size) == KAVSOL_OK) {
          restored[t][i].assign(static_cast<const char*>(data), size);
          kavsol_free(data);
        } else {
          restored[t][i] = "failed";
        }
      }
      kavsol_restore_context_free(context);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t t = 0; t < kThreads; ++t) {
    for (size_t i = 0; i < jobs.size(); ++i) {
      SCOPED_TRACE(jobs[i].method + " #" + std::to_string(i) + ", thread " + std::to_string(t));
      // This also catches a failed compression, whose marker cannot restore to the input.
      EXPECT_TRUE(restored[t][i] == jobs[i].data);
    }
  }
}

}  // namespace
}  // namespace kavsol::test
