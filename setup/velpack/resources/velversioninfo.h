// velversioninfo.h - the setup program's version resource (RT_VERSION 1) from the project's names.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// UTF-8 text as the project gives it. version is "a.b.c.d" (one to four numbers up to 65535;
// missing ones are 0); productVersion defaults to version.
struct CVelVersionFields {
  std::string version;
  std::string productVersion;
  std::string companyName;
  std::string fileDescription;
  std::string legalCopyright;
  std::string originalFilename;
  std::string productName;
};

struct CVelVersionResult {
  bool ok = false;
  std::string message;
  std::vector<uint8_t> bytes;  // the VS_VERSIONINFO block
};

// The block with a fixed part (file and product version, NT Windows 32, an application) and one
// string table, US English in UTF-16 (040904b0), with its translation entry.
CVelVersionResult VelVersionInfo(const CVelVersionFields& fields);
