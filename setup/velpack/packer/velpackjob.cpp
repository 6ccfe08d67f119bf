// velpackjob.cpp - the packer's run: read, check everything, make the parts, write each build.
#include "velpackjob.h"

#include "velpackconfigcheck.h"
#include "velpackcontent.h"
#include "velpackfiles.h"
#include "velpackplatform.h"
#include "velpackwriter.h"
#include "velproject.h"

namespace {

// One setup program per architecture; sizeT is the target's size_t width for the Lua compiler, and
// chunks are filled in by MakeParts.
struct Build {
  const char* arch;
  unsigned sizeT;
  std::string outputName;
  VelPackChunks chunks;
};

class CVelPackJob {
 public:
  CVelPackJob(const VelPackCommand& options, CVelPackConsole& console) : options_(options), console_(console) {}
  int Run();

 private:
  bool ReadProject();
  bool FindStubs();
  bool CheckInputs();
  bool MakeParts(CVelPackContent& content);
  bool Assemble(const CVelPackContent& content);
  bool WriteOutputs();
  uint32_t TimeStamp();
  bool Fail(const std::string& message) {
    console_.Error(message);
    return false;
  }

  const VelPackCommand& options_;
  CVelPackConsole& console_;
  VelProject project_;
  std::string project_file_;
  std::string stubs_folder_;
  std::vector<Build> builds_;
  // Same order as builds_, so outputs_[i] belongs to builds_[i].
  std::vector<std::vector<uint8_t>> outputs_;  // per build
};

// A project folder stands for its velpack.ini.
std::string ProjectFile(const std::string& given) {
  // Anything that is not a folder is returned as given, and a missing file is reported when it is
  // read. A separator is added only when the folder text lacks one.
  if (!VelPackIsFolder(given)) return given;
  const char last = given.empty() ? '/' : given.back();
  return given + (last == '/' || last == '\\' ? "" : "/") + kVelProjectFile;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  // "proj/velpack.ini" gives "proj", "/velpack.ini" keeps the root "/", and a bare name gives ".".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool CVelPackJob::ReadProject() {
  project_file_ = ProjectFile(options_.project);
  std::string text, message;
  if (!VelPackReadText(project_file_, text, message)) return Fail(message);
  // The project's relative paths are resolved against its own folder; the command line's overrides
  // are applied while parsing.
  const VelProjectResult result = VelParseProject(text.data(), text.size(), FolderOf(project_file_), options_.overrides,
                                                  VelPackCurrentFolder(), project_);
  if (!result) return Fail(VelProjectErrorText(result, project_file_));
  // Every setting except x86_64-only adds i686, and every setting except i686-only adds x86_64, so
  // a project asking for both gets i686 first.
  if (project_.builds != VelProjectBuilds::kX86_64) builds_.push_back({"i686", 4, project_.nameI686, {}});
  if (project_.builds != VelProjectBuilds::kI686) builds_.push_back({"x86_64", 8, project_.nameX86_64, {}});
  return true;
}

// Every file and folder the project names, all faults at once.
bool CVelPackJob::CheckInputs() {
  std::string faults;
  // Faults are collected, one indented line each, rather than stopping at the first.
  auto need_file = [&](const std::string& path, const char* what) {
    if (!VelPackIsFile(path)) faults += "\n  " + std::string(what) + ": " + path + ": no such file";
  };
  auto need_folder = [&](const std::string& path, const char* what) {
    if (!VelPackIsFolder(path)) faults += "\n  " + std::string(what) + ": " + path + ": no such folder";
  };
  need_folder(project_.payloadFolder, "payload");
  for (const std::string& path : project_.configurationScripts) need_file(path, "configuration script");
  for (const std::string& path : project_.commonScripts) need_file(path, "common script");
  for (const std::string& path : project_.installScripts) need_file(path, "install script");
  for (const std::string& path : project_.uninstallScripts) need_file(path, "uninstall script");
  if (project_.skinIsZip)
    need_file(project_.skin, "skin archive");
  else
    need_folder(project_.skin, "skin");
  if (!project_.iconFile.empty()) need_file(project_.iconFile, "icon");
  if (faults.empty()) return true;
  return Fail(project_file_ + ": missing inputs:" + faults);
}

// The stubs: --stubs, else beside the packer, else in its stubs/ folder.
bool CVelPackJob::FindStubs() {
  // With --stubs only that folder is tried; otherwise the packer's folder comes first and then its
  // stubs subfolder.
  std::vector<std::string> folders;
  if (!options_.stubs.empty()) {
    folders.push_back(options_.stubs);
  } else {
    const std::string self = VelPackProgramFolder();
    folders.push_back(self);
    folders.push_back(self + "/stubs");
  }
  for (const std::string& folder : folders) {
    bool all = true;
    // A folder is taken only when it holds a stub for every build; stubs are never mixed across
    // folders.
    for (const Build& build : builds_) all = all && VelPackIsFile(folder + "/velstub-" + build.arch + ".exe");
    if (!all) continue;
    stubs_folder_ = folder;
    return true;
  }
  std::string text = "no stubs (velstub-<arch>.exe) for the builds asked for in";
  for (const std::string& folder : folders) text += " " + folder;
  return Fail(text + "; give their folder with --stubs");
}

// Everything but the payload's compression, each fault reported; nothing written.
bool CVelPackJob::MakeParts(CVelPackContent& content) {
  console_.Step("compiling the scripts");
  // These two stop early because compiling needs the scripts read and checked; the steps after
  // them keep going so each fault is reported.
  if (!content.ReadScripts() || !content.CheckConfiguration()) return false;
  bool ok = true;
  for (Build& build : builds_) {
    ok = content.CompileFor(build.sizeT, build.chunks) && ok;
    ok = content.MakeVersion(build.outputName, build.chunks.versionInfo) && ok;
  }
  console_.Step("building the skin");
  ok = content.MakeSkin() && ok;
  ok = content.MakeIcon() && ok;
  console_.Step("reading the payload folder");
  // The scan runs even after earlier faults, and its result joins theirs.
  return content.ScanPayload() && ok;
}

// SOURCE_DATE_EPOCH, when set, is the outputs' time stamp; else the stub's stays.
uint32_t CVelPackJob::TimeStamp() {
  const std::string text = VelPackEnvironment("SOURCE_DATE_EPOCH");
  // Only 1 to 10 decimal digits are accepted, so stoull can neither throw nor overflow.
  // "12345678901" has 11 digits and is refused; "4294967296" parses but does not fit 32 bits, so
  // it also gives 0.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  const unsigned long long value = std::stoull(text);
  return value > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(value);
}

bool CVelPackJob::Assemble(const CVelPackContent& content) {
  // Read once, so every build carries the same stamp.
  const uint32_t stamp = TimeStamp();
  for (const Build& build : builds_) {
    const std::string stub_path = stubs_folder_ + "/velstub-" + build.arch + ".exe";
    std::vector<uint8_t> stub, out;
    std::string message;
    if (!VelPackReadFile(stub_path, stub, message)) return Fail(message);
    // The shared parts plus this build's own chunks and version block.
    const CVelResTree tree = VelPackResourceTree(content.Parts(), build.chunks);
    if (!VelPackAssemble(stub, tree, stamp, out, message)) return Fail(stub_path + ": " + message);
    outputs_.push_back(std::move(out));
  }
  return true;
}

// Both builds written beside and signed before either is put in place.
bool CVelPackJob::WriteOutputs() {
  // Holds the scratch names still to remove if a later step fails.
  std::vector<std::string> written;
  std::string message;
  auto give_up = [&]() {
    for (const std::string& path : written) VelPackRemove(path);
    return Fail(message);
  };
  for (size_t i = 0; i < builds_.size(); ++i) {
    const std::string path = project_.outputFolder + "/" + builds_[i].outputName;
    std::string beside;
    if (!VelPackWriteBeside(path, outputs_[i], beside, message)) return give_up();
    written.push_back(beside);
    if (!project_.signCommand.empty()) {
      console_.Step("signing " + path);
      std::string why;
      // The scratch file is signed, so the signed bytes are what is put in place.
      const int code = VelPackRunCommand(project_.signCommand, beside, why);
      if (code != 0) {
        // A negative code means the command never started, and why tells the reason; otherwise the
        // exit code is reported.
        message = path + ": the signing command " + (code < 0 ? why : "failed with exit code " + std::to_string(code));
        return give_up();
      }
    }
  }
  for (size_t i = 0; i < builds_.size(); ++i) {
    const std::string path = project_.outputFolder + "/" + builds_[i].outputName;
    if (!VelPackReplaceFile(written[i], path, message)) return give_up();
    // Cleared once moved, so give_up no longer names a file that now sits at its final path.
    written[i].clear();
    console_.Info("wrote " + path + " (" + std::to_string(outputs_[i].size()) + " bytes)");
  }
  return true;
}

int CVelPackJob::Run() {
  // Input faults stop the run before anything is made. A check-only run ends after MakeParts, so
  // the payload is never compressed and nothing is written.
  if (!ReadProject() || !FindStubs() || !CheckInputs()) return kVelPackBadInput;
  CVelPackContent content(project_, console_);
  if (!MakeParts(content)) return kVelPackBadInput;
  if (options_.checkOnly) {
    console_.Info(project_file_ + ": no faults found");
    return kVelPackOk;
  }
  console_.Step("packing the payload (" + std::to_string(content.PayloadBytes()) + " bytes)");
  // Packing and assembling faults also return the bad-input code; only WriteOutputs returns the
  // write-failure code.
  if (!content.PackPayload() || !Assemble(content)) return kVelPackBadInput;
  return WriteOutputs() ? kVelPackOk : kVelPackWriteFailed;
}

}  // namespace

int VelPackRun(const VelPackCommand& options, CVelPackConsole& console) {
  CVelPackJob job(options, console);
  return job.Run();
}
