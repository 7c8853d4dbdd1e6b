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

struct Job {
  std::string data;
  std::string method;
};

std::string Compress(const Job& job) {
  void* archive = nullptr;
  size_t size = 0;
  if (kavsol_compress(job.data.data(), job.data.size(), job.method.c_str(), "DATA.BIN", 0, 0x20,
                      &archive, &size) != KAVSOL_OK) {
    return "failed";
  }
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
  std::vector<std::string> restored(jobs.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < jobs.size(); ++i) {
    threads.emplace_back([&, i] { together[i] = Compress(jobs[i]); });
    threads.emplace_back([&, i] { restored[i] = Restore(alone[i]); });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].method + " #" + std::to_string(i));
    EXPECT_NE(alone[i], "failed");
    EXPECT_TRUE(together[i] == alone[i]);
    EXPECT_TRUE(restored[i] == jobs[i].data);
  }
}

}  // namespace
}  // namespace kavsol::test
