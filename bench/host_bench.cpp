// Host speed: saving a 20 MB document against writing its bytes twice with the same flushing, and
// reading records.json at start against reading the file. Prints both ratios (best of runs, and the
// medians of the start read).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/bridge.hpp"
#include "core/file_io.hpp"
#include "core/json.hpp"
#include "core/record_store.hpp"

namespace fs = std::filesystem;
using namespace tmr;

namespace {

// A store-like document: entries with Japanese memos, amounts and dates, about `bytes` long.
std::string storeDocument(std::size_t bytes) {
  std::string doc = "{\n \"entries\": [\n";
  for (int i = 0; doc.size() < bytes; ++i) {
    if (i) doc += ",\n";
    doc +=
        "  {\n   \"id\": \"e" + std::to_string(i) + "\",\n   \"date\": \"2026-0" +
        std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) +
        "\",\n   \"kind\": \"expense\",\n   \"amount\": " + std::to_string(1000 + i * 37 % 90000) +
        ",\n   \"memo\": \"打ち合わせの交通費 \\\"東京\\\" 往復\",\n   \"share\": 80\n  }";
  }
  doc += "\n ],\n \"settings\": {}\n}";
  return doc;
}

std::string saveMessage(const std::string& doc) {
  std::string message = "{\"op\":\"save\",\"data\":";
  message += jsonStringLiteral(doc);
  message += "}";
  return message;
}

double seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest run: the machine is shared, and slower runs measure other work.
double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// The middle run, printed beside the fastest to show how much the machine's load moved things.
double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Drops the file's pages from the page cache (they are clean after the flushed write), so the next
// read comes from the disk as at a first start after boot.
void evict(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  fs::path dir = fs::temp_directory_path() / "tamarino-bench";
  fs::remove_all(dir);
  fs::create_directories(dir / "backups");
  const std::string doc = storeDocument(20u << 20);
  const std::string message = saveMessage(doc);
  const LocalTime today{2026, 1, 5, 12, 0, 0};

  std::vector<double> save, baselineWrite, load, baselineRead, coldLoad, coldRead;
  for (int i = 0; i < runs; ++i) {
    save.push_back(seconds([&] {
      auto decoded = JsonObject::parse(message);
      if (!decoded || saveRecords(dir, *decoded->text("data"), today).outcome) std::abort();
    }));
    baselineWrite.push_back(seconds([&] {
      if (writeAtomic(dir / "a.json", doc) || writeAtomic(dir / "b.json", doc)) std::abort();
    }));
    load.push_back(seconds([&] {
      if (loadInitialJSON(dir, today).size() != doc.size()) std::abort();
    }));
    baselineRead.push_back(seconds([&] {
      if (readFile(recordsPath(dir))->size() != doc.size()) std::abort();
    }));
    evict(recordsPath(dir));
    coldLoad.push_back(seconds([&] {
      if (loadInitialJSON(dir, today).size() != doc.size()) std::abort();
    }));
    evict(recordsPath(dir));
    coldRead.push_back(seconds([&] {
      if (readFile(recordsPath(dir))->size() != doc.size()) std::abort();
    }));
  }
  fs::remove_all(dir);

  double s = best(save), w = best(baselineWrite), l = best(load), r = best(baselineRead);
  std::printf("document: %.1f MB, message: %.1f MB, best of %d runs\n", doc.size() / 1048576.0,
              message.size() / 1048576.0, runs);
  std::printf("save (decode + records.json + daily backup + prune): %8.1f ms\n", s * 1000);
  std::printf("baseline: write the bytes twice, same flushing:       %8.1f ms\n", w * 1000);
  std::printf("  ratio %.2f (goal <= 1.5)\n", s / w);
  std::printf("start read (read + validate):                         %8.1f ms\n", l * 1000);
  std::printf("baseline: read the file:                              %8.1f ms\n", r * 1000);
  std::printf("  ratio %.2f (goal <= 2.0), file in the page cache\n", l / r);
  double cl = best(coldLoad), cr = best(coldRead);
  std::printf("start read from disk (read + validate):               %8.1f ms\n", cl * 1000);
  std::printf("baseline: read the file from disk:                    %8.1f ms\n", cr * 1000);
  std::printf("  ratio %.2f (goal <= 2.0), file not in the page cache\n", cl / cr);
  std::printf(
      "medians: start read %.1f / %.1f ms (ratio %.2f), from disk %.1f / %.1f ms (ratio %.2f)\n",
      median(load) * 1000, median(baselineRead) * 1000, median(load) / median(baselineRead),
      median(coldLoad) * 1000, median(coldRead) * 1000, median(coldLoad) / median(coldRead));
  return 0;
}
