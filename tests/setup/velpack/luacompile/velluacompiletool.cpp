// velluacompiletool.cpp - compiles Lua files into one chunk with the packer's compiler, for tests:
//   velluacompiletool OUT SIZE_T FILE...   (exit 0 written, 1 compile error on stderr, 2 usage)
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "velluacompile.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: velluacompiletool OUT SIZE_T FILE...\n");
    return 2;
  }
  std::vector<VelLuaSource> files;
  for (int i = 3; i < argc; ++i) {
    std::string path = argv[i];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 2;
    }
    const size_t slash = path.find_last_of("/\\");
    files.push_back({path.substr(slash == std::string::npos ? 0 : slash + 1),
                     std::string(std::istreambuf_iterator<char>(in), {})});
  }
  const VelLuaResult result = VelCompileLua(files, static_cast<unsigned>(std::atoi(argv[2])));
  if (!result.ok) {
    std::fprintf(stderr, "%s\n", result.message.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(result.chunk.data()), static_cast<std::streamsize>(result.chunk.size()));
  return out ? 0 : 2;
}
