// project_fuzz.cpp - the project file reader: any folder and bytes; a failure says where, and a
// success holds what a packer relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzinput.h"
#include "velproject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const std::string folder = input.Piece('\n');
  const std::string text = input.Rest();
  VelProject project;
  const VelProjectResult result = VelParseProject(text.data(), text.size(), folder, project);
  if (!result) {
    if (result.message.empty() || (result.line == 0) != (result.status == VelProjectStatus::kMissingKey))
      std::abort();
    if (result.line != 0 && result.column == 0) std::abort();
    if (VelProjectErrorText(result, kVelProjectFile).empty()) std::abort();
    return 0;
  }
  if (project.name.empty() || project.payloadFolder.empty() || project.configurationScripts.empty() ||
      project.installScripts.empty() || project.uninstallScripts.empty() || project.skin.empty() ||
      project.nameI686.empty() || project.nameX86_64.empty() || project.outputFolder.empty() ||
      project.description.empty())
    std::abort();
  // The same bytes give the same values.
  VelProject again;
  if (!VelParseProject(text.data(), text.size(), folder, again) || again.name != project.name ||
      again.installScripts != project.installScripts || again.skin != project.skin)
    std::abort();
  return 0;
}
