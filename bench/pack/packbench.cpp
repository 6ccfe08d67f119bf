// packbench.cpp - times the packer's archive writer on a folder (native build, see bench/pack.sh):
// prints seconds and bytes for the scan plus VelWritePackArchive.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vel7zwriter.h"
#include "velpayloadscan.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: packbench FOLDER OUT THREADS\n");
    return 2;
  }
  // The clock starts before the scan, so the printed seconds cover both the scan and the archive
  // writing.
  const auto start = std::chrono::steady_clock::now();
  std::vector<VelPackEntry> entries;
  const VelScanResult scan = VelScanPayload(std::filesystem::u8path(argv[1]), &entries);
  if (!scan.ok) {
    std::fprintf(stderr, "%s\n", scan.message.c_str());
    return 1;
  }
  VelPackOptions options;
  options.threads = std::atoi(argv[3]);
  options.storedForm = false;
  CVelPackFileSink sink(std::filesystem::u8path(argv[2]));
  const VelPackResult r = VelWritePackArchive(entries, options, sink, nullptr);
  // Close runs only when the write succeeded, so if r.ok is true here, closing the sink is what
  // failed.
  if (!r.ok || !sink.Close()) {
    std::fprintf(stderr, "%s\n", r.ok ? "cannot write the archive" : r.message.c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The output is two numbers on one line: the elapsed seconds and the archive size in bytes.
  std::printf("%.2f %llu\n", seconds, static_cast<unsigned long long>(r.archiveSize));
  return 0;
}
