// velpackcontent.h - the parts of a setup program made from a project: compiled scripts, the
// payload archive, the skin archive, icon and version resources.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "vel7zwriter.h"
#include "velluacompile.h"
#include "velpackconsole.h"
#include "velpackwriter.h"
#include "velproject.h"

class CVelPackContent {
 public:
  CVelPackContent(const VelProject& project, CVelPackConsole& console) : project_(project), console_(console) {}

  // Each reports its faults to the console and returns false; nothing is written by any.
  bool ReadScripts();
  bool CheckConfiguration();
  bool CompileFor(unsigned sizeT, VelPackChunks& out);
  bool MakeSkin();
  bool MakeIcon();
  bool MakeVersion(const std::string& outputName, std::vector<uint8_t>& out);
  bool ScanPayload();
  bool PackPayload();

  const VelPackParts& Parts() const { return parts_; }
  uint64_t PayloadBytes() const { return payload_bytes_; }

 private:
  bool Read(const std::string& path, std::vector<VelLuaSource>& into);
  bool Fail(const std::string& message) {
    console_.Error(message);
    return false;
  }

  const VelProject& project_;
  CVelPackConsole& console_;
  std::vector<VelLuaSource> configuration_;
  std::vector<VelLuaSource> install_;
  std::vector<VelLuaSource> uninstall_;
  std::vector<VelPackEntry> entries_;
  uint64_t payload_bytes_ = 0;
  VelPackParts parts_;
};

// The configuration lines the project's [links] give, as Lua source run ahead of the configuration
// scripts: the licence link when given, the statistics host always (nil: statistics off).
std::string VelPackLinksSource(const VelProject& project);

// The manifest level an install scope asks for (global_install_scope: machine, user, either);
// false for any other text.
bool VelExecutionLevelOfScope(const std::string& scope, VelExecutionLevel* level);
