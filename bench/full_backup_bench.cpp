// A full backup of 500 MB of evidence files (100 files of 5 MB) against the platform's plain copy
// of the same folder (`cp -r`), and against that copy followed by `sync`, since the backup puts
// every file on the disk before it names the folder. Everything lives in a scratch folder under
// /tmp, removed at the end. Runs alternate; prints the fastest and the median of each.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/backup/full_backup.hpp"
#include "core/files/file_io.hpp"
#include "core/files/paths.hpp"

namespace fs = std::filesystem;
using namespace tmr;

namespace {

double cpuOf(int who) {
  rusage use{};
  ::getrusage(who, &use);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return s(use.ru_utime) + s(use.ru_stime);
}

// Wall time; the processor time of this process and of the programs it ran goes to `cpu`. On a
// shared machine the wall time of work that needs the processor grows with the load, the
// processor time does not.
double seconds(const std::function<void()>& work, std::vector<double>& cpu) {
  const double cpuStart = cpuOf(RUSAGE_SELF) + cpuOf(RUSAGE_CHILDREN);
  auto start = std::chrono::steady_clock::now();
  work();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  cpu.push_back(cpuOf(RUSAGE_SELF) + cpuOf(RUSAGE_CHILDREN) - cpuStart);
  return wall;
}

double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

bool run(const std::vector<std::string>& argv) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::string pattern = (fs::temp_directory_path() / "tmr-fullbench-XXXXXX").string();
  const fs::path scratch = ::mkdtemp(pattern.data());
  const fs::path data = scratch / "data";
  const fs::path evidence = data / pathFromUtf8("証憑");
  const fs::path target = scratch / "usb";
  fs::create_directories(target);

  constexpr std::size_t kFiles = 100, kBytes = 5u << 20;
  std::mt19937_64 random(1);
  std::string bytes(kBytes, '\0');
  for (std::size_t i = 0; i < kFiles; ++i) {
    for (std::size_t j = 0; j + 8 <= kBytes; j += 8) {
      std::uint64_t v = random();
      std::memcpy(bytes.data() + j, &v, 8);
    }
    const fs::path folder = evidence / std::to_string(2024 + i % 3);
    fs::create_directories(folder);
    writeFile(folder / pathFromUtf8("2026110" + std::to_string(i % 9 + 1) + "_110000_取引先_明細" +
                                    std::to_string(i) + ".pdf"),
              bytes);
  }
  ::sync();
  const LocalTime now{2026, 12, 15, 9, 30, 0};
  auto clear = [&] {
    for (const auto& e : fs::directory_iterator(target)) fs::remove_all(e.path());
    ::sync();
  };

  std::vector<double> backup, copy, copySync, backupCpu, copyCpu, copySyncCpu;
  for (int i = 0; i < runs; ++i) {
    // The order changes every run so neither side always finds the caches warmed by the other.
    std::vector<std::function<void()>> steps = {
        [&] {
          backup.push_back(seconds(
              [&] {
                FullBackupResult r =
                    writeFullBackup(data, target, "{}", now, [](const Progress&) { return true; });
                if (r.error) std::fprintf(stderr, "%s\n", r.error->text.c_str());
              },
              backupCpu));
          clear();
        },
        [&] {
          copy.push_back(seconds(
              [&] {
                run({"cp", "-r", evidence.string(), target.string()});
              },
              copyCpu));
          clear();
        },
        [&] {
          copySync.push_back(seconds(
              [&] {
                run({"cp", "-r", evidence.string(), target.string()});
                ::sync();
              },
              copySyncCpu));
          clear();
        },
    };
    if (i % 2) std::reverse(steps.begin(), steps.end());
    for (auto& step : steps) step();
  }
  fs::remove_all(scratch);

  std::printf("full backup of %zu files, %zu MB, %d runs\n", kFiles, (kFiles * kBytes) >> 20, runs);
  std::printf("  full backup       best %.3f s  median %.3f s\n", best(backup), median(backup));
  std::printf("  cp -r             best %.3f s  median %.3f s\n", best(copy), median(copy));
  std::printf("  cp -r; sync       best %.3f s  median %.3f s\n", best(copySync), median(copySync));
  std::printf("  processor time: full backup %.3f s, cp -r %.3f s, cp -r; sync %.3f s (medians)\n",
              median(backupCpu), median(copyCpu), median(copySyncCpu));
  std::printf("  ratio to cp -r        best %.2f  median %.2f\n", best(backup) / best(copy),
              median(backup) / median(copy));
  std::printf("  ratio to cp -r; sync  best %.2f  median %.2f\n", best(backup) / best(copySync),
              median(backup) / median(copySync));
  return 0;
}
