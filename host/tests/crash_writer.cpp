// Saves crash documents 0, 1, 2, ... into the data folder given as the argument until killed.
#include <cstdio>

#include "core/store/record_store.hpp"
#include "crash_document.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: crash_writer <data folder> <first index>\n", stderr);
    return 2;
  }
  const std::filesystem::path data = argv[1];
  for (long i = std::atol(argv[2]);; ++i) {
    tmr::LocalTime day{2026, 1, 1 + static_cast<int>(i % 28), 12, 0, 0};
    if (auto error = tmr::saveRecords(data, tmr::testing::crashDocument(i), day).outcome) {
      std::fprintf(stderr, "%s\n", error->text.c_str());
      return 1;
    }
  }
}
