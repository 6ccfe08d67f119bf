// restestio.h - file helpers of the resource tests: whole files in and out, a stub with resources.
#pragma once
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "processrun.h"
#include "velperesource.h"

inline std::vector<uint8_t> ReadBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The test stub with the tree as its resources, written to TestBinDir()/name; false on failure.
inline bool WriteStubWith(const CVelResTree& tree, const std::wstring& name) {
  std::vector<uint8_t> stub = ReadBytes(TestBinDir() + L"resstub.exe"), out;
  if (stub.empty() || !VelWritePeResources(stub.data(), stub.size(), tree, out)) return false;
  WriteBytes(TestBinDir() + name, out);
  return true;
}

// A resource's bytes in a module loaded as data.
inline std::vector<uint8_t> ResourceBytes(HMODULE module, const wchar_t* type, const wchar_t* name) {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const uint8_t* p = static_cast<const uint8_t*>(LockResource(loaded));
  return p ? std::vector<uint8_t>(p, p + SizeofResource(module, found)) : std::vector<uint8_t>();
}
