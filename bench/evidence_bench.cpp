// Attaching a 50 MiB evidence file (copy, SHA-256, flush, history line) against a plain copy of
// the same file with the same flushing: pieces read and written, the copy flushed to the disk,
// renamed into place and the folder flushed. Prints the ratio of the fastest runs and the medians.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/evidence/evidence_store.hpp"
#include "core/files/file_io.hpp"

namespace fs = std::filesystem;
using namespace tmr;

namespace {

double cpuNow() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Wall time; the processor time of the same run goes to `cpu`. On a shared machine the wall
// time of work that needs the processor grows with the load, the processor time does not.
double seconds(const std::function<void()>& work, std::vector<double>& cpu) {
  const double cpuStart = cpuNow();
  auto start = std::chrono::steady_clock::now();
  work();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu.push_back(cpuNow() - cpuStart);
  return wall;
}

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

bool plainCopy(const fs::path& from, const fs::path& to) {
  std::error_code error;
  File in = File::openForReading(from, error);
  fs::path temporary = to;
  temporary += ".tmp";
  File out = File::create(temporary, error);
  if (!in || !out) return false;
  std::string buffer(256u << 10, '\0');
  while (std::size_t n = in.read(buffer.data(), buffer.size(), error)) {
    if (out.write(std::string_view(buffer.data(), n))) return false;
  }
  if (error || out.flushToDisk() || out.close()) return false;
  fs::rename(temporary, to, error);
  if (error) return false;
  flushFolder(to.parent_path());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  const fs::path dir = fs::temp_directory_path() / "tamarino-evidence-bench";
  fs::remove_all(dir);
  fs::create_directories(dir / "copies");
  const fs::path source = dir / "statement.pdf";
  {
    std::string bytes(50u << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(i * 2654435761u >> 13);
    if (writeFile(source, bytes, Flush::toDisk)) return 1;
  }
  const AttachFields fields{"2026-10-31", "110000", "取引先"};
  const LocalTime now{2026, 10, 31, 12, 0, 0};

  std::vector<double> attach, copy, attachCpu, copyCpu;
  for (int i = 0; i < runs; ++i) {
    const fs::path data = dir / "data";
    fs::remove_all(data);
    attach.push_back(seconds(
        [&] {
          if (attachFiles(data, fields, {source}, now).error) std::abort();
        },
        attachCpu));
    copy.push_back(seconds(
        [&] {
          if (!plainCopy(source, dir / "copies" / "statement.pdf")) std::abort();
        },
        copyCpu));
  }
  fs::remove_all(dir);

  std::printf("evidence file: 50.0 MiB, best of %d runs\n", runs);
  std::printf("attach (copy + SHA-256 + flush + history line): %8.1f ms\n", best(attach) * 1000);
  std::printf("baseline: plain copy, same flushing:            %8.1f ms\n", best(copy) * 1000);
  std::printf("  ratio %.2f (goal <= 1.5)\n", best(attach) / best(copy));
  std::printf("medians: %.1f / %.1f ms (ratio %.2f)\n", median(attach) * 1000, median(copy) * 1000,
              median(attach) / median(copy));
  std::printf("processor time, fastest: %.1f / %.1f ms\n", best(attachCpu) * 1000,
              best(copyCpu) * 1000);
  return 0;
}
