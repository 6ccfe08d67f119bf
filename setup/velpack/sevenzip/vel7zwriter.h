// vel7zwriter.h - the payload's 7z archive writer: files streamed through the LZMA SDK's
// multi-threaded LZMA2 encoder (programs through the x86 filter first) into folders of bounded
// size, so the setup can decode folders in parallel. Pure code (no Win32).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// One file or folder of the payload.
struct VelPackEntry {
  std::string name;  // UTF-8, '/'-separated, relative to the payload root
  bool directory = false;
  uint64_t size = 0;
  uint64_t mtime = 0;        // FILETIME ticks (100 ns since 1601), UTC
  uint32_t attributes = 0;   // FILE_ATTRIBUTE_* values
  std::filesystem::path source;  // the file to read (not for folders)
};

constexpr uint64_t kVelPackDefaultBlockSize = uint64_t(64) << 20;

struct VelPackOptions {
  int level = 5;
  int threads = 2;
  uint64_t blockSize = 0;   // unpacked bytes per folder at most (a larger file is a folder alone); 0: default
  bool storedForm = true;   // the first two bytes exchanged, as the setup program stores its payload
};

class IVelPackSink {
 public:
  virtual ~IVelPackSink() = default;
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  // Overwrites bytes written before (the signature header, at the end).
  virtual bool WriteAt(uint64_t offset, const uint8_t* data, size_t size) = 0;
};

class IVelPackProgress {
 public:
  virtual ~IVelPackProgress() = default;
  // Payload bytes read so far and the file being read. May come from an encoder thread, one call
  // at a time.
  virtual void Advance(uint64_t bytesRead, const std::string& currentName) = 0;
};

struct VelPackResult {
  bool ok = false;
  std::string message;
  uint64_t archiveSize = 0;
  uint64_t payloadSize = 0;
};

// The archive of the entries, in an order of their own (folders, then files by kind, extension
// and name, then empty files): the bytes depend on the entries, level and blockSize only, never
// on the thread count.
VelPackResult VelWritePackArchive(const std::vector<VelPackEntry>& entries, const VelPackOptions& options,
                                  IVelPackSink& sink, IVelPackProgress* progress);

class CVelPackMemorySink : public IVelPackSink {
 public:
  bool Write(const uint8_t* data, size_t size) override;
  bool WriteAt(uint64_t offset, const uint8_t* data, size_t size) override;
  std::vector<uint8_t> bytes;
};

class CVelPackFileSink : public IVelPackSink {
 public:
  explicit CVelPackFileSink(const std::filesystem::path& path);
  bool IsOpen() const { return out_.is_open(); }
  bool Write(const uint8_t* data, size_t size) override;
  bool WriteAt(uint64_t offset, const uint8_t* data, size_t size) override;
  // Flushes and closes; false when any write failed.
  bool Close();

 private:
  std::ofstream out_;
};
