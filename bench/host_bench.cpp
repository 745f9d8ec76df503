// Host speed: saving a 20 MB document against writing its bytes twice with the same flushing (a
// ratio, best of runs), and the JSON reader's speed on the same document.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/json.hpp"
#include "core/bridge/bridge.hpp"
#include "core/files/file_io.hpp"
#include "core/store/record_store.hpp"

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

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  fs::path dir = fs::temp_directory_path() / "tamarino-bench";
  fs::remove_all(dir);
  fs::create_directories(dir / "backups");
  const std::string doc = storeDocument(20u << 20);
  const std::string message = saveMessage(doc);
  const LocalTime today{2026, 1, 5, 12, 0, 0};

  std::vector<double> save, baselineWrite, check, decode;
  for (int i = 0; i < runs; ++i) {
    save.push_back(seconds([&] {
      auto decoded = JsonObject::parse(message);
      if (!decoded || saveRecords(dir, *decoded->text("data"), today).outcome) std::abort();
    }));
    baselineWrite.push_back(seconds([&] {
      if (writeAtomic(dir / "a.json", doc) || writeAtomic(dir / "b.json", doc)) std::abort();
    }));
    check.push_back(seconds([&] {
      if (!isJsonText(doc)) std::abort();
    }));
    decode.push_back(seconds([&] {
      if (!JsonObject::parse(message)) std::abort();
    }));
  }
  fs::remove_all(dir);

  const double s = best(save), w = best(baselineWrite);
  const double megabytes = doc.size() / 1048576.0;
  std::printf("document: %.1f MB, message: %.1f MB, best of %d runs\n", megabytes,
              message.size() / 1048576.0, runs);
  std::printf("save (decode + records.json + daily backup + prune): %8.1f ms\n", s * 1000);
  std::printf("baseline: write the bytes twice, same flushing:       %8.1f ms\n", w * 1000);
  std::printf("  ratio %.2f (goal <= 1.5)\n", s / w);
  std::printf("JSON reader: check the document %.1f ms (%.0f MB/s), decode the message %.1f ms "
              "(%.0f MB/s)\n",
              best(check) * 1000, megabytes / best(check), best(decode) * 1000,
              message.size() / 1048576.0 / best(decode));
  return 0;
}
