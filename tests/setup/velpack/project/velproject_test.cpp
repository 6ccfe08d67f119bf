// velproject_test.cpp - the project file reader: good files to values, bad files to status, place
// and message, and the reference page's example.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "velproject.h"

namespace {

// Eleven lines: every required key, nothing else.
const char kMinimal[] =
    "[product]\n"
    "name = App\n"
    "version = 1.2.3.4\n"
    "[payload]\n"
    "folder = files\n"
    "[scripts]\n"
    "configuration = config.lua\n"
    "install = install.lua\n"
    "uninstall = uninstall.lua\n"
    "[skin]\n"
    "source = skin\n";

// What kMinimal gives in the folder C:\proj.
VelProject MinimalValues() {
  // Besides the file's own values, the defaults apply: description copies the name, both builds
  // get their default file names, and output goes to a folder named output. Relative paths are
  // joined to C:\proj with a backslash.
  VelProject p;
  p.name = "App";
  p.version.parts[0] = 1;
  p.version.parts[1] = 2;
  p.version.parts[2] = 3;
  p.version.parts[3] = 4;
  p.description = "App";
  p.payloadFolder = "C:\\proj\\files";
  p.configurationScripts = {"C:\\proj\\config.lua"};
  p.installScripts = {"C:\\proj\\install.lua"};
  p.uninstallScripts = {"C:\\proj\\uninstall.lua"};
  p.skin = "C:\\proj\\skin";
  p.builds = VelProjectBuilds::kBoth;
  p.nameI686 = "setup-i686.exe";
  p.nameX86_64 = "setup-x86_64.exe";
  p.outputFolder = "C:\\proj\\output";
  return p;
}

// Compares field by field so a failure names the field that differs.
void ExpectSame(const VelProject& want, const VelProject& got) {
  EXPECT_EQ(want.name, got.name);
  EXPECT_TRUE(want.version == got.version);
  EXPECT_EQ(want.company, got.company);
  EXPECT_EQ(want.copyright, got.copyright);
  EXPECT_EQ(want.description, got.description);
  EXPECT_EQ(want.payloadFolder, got.payloadFolder);
  EXPECT_EQ(want.configurationScripts, got.configurationScripts);
  EXPECT_EQ(want.installScripts, got.installScripts);
  EXPECT_EQ(want.uninstallScripts, got.uninstallScripts);
  EXPECT_EQ(want.commonScripts, got.commonScripts);
  EXPECT_EQ(want.skin, got.skin);
  EXPECT_EQ(want.skinIsZip, got.skinIsZip);
  EXPECT_EQ(want.iconFile, got.iconFile);
  EXPECT_EQ(want.builds, got.builds);
  EXPECT_EQ(want.nameI686, got.nameI686);
  EXPECT_EQ(want.nameX86_64, got.nameX86_64);
  EXPECT_EQ(want.outputFolder, got.outputFolder);
  EXPECT_EQ(want.licenceUrl, got.licenceUrl);
  EXPECT_EQ(want.qrCodeUrl, got.qrCodeUrl);
  EXPECT_EQ(want.statisticsHost, got.statisticsHost);
  EXPECT_EQ(want.signCommand, got.signCommand);
}

// Parses with no -D overrides.
VelProjectResult Parse(const std::string& text, const std::string& folder, VelProject& out) {
  return VelParseProject(text.data(), text.size(), folder, out);
}

// kMinimal without the line that begins with prefix.
std::string Without(const std::string& prefix) {
  std::istringstream in(kMinimal);
  std::string line, text;
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) != 0) text += line + "\n";
  return text;
}

// One accepted text, the project folder it is parsed in, and the edit it makes to MinimalValues.
struct GoodCase {
  const char* label;
  std::string text;
  std::string folder;
  std::function<void(VelProject&)> change;  // from MinimalValues() to what the text gives
};

TEST(VelProject, GoodFilesGiveTheirValues) {
  const std::string minimal = kMinimal;
  // In the BOM case, the BOM, CRLF endings, both comment markers, indented keys, tabs around '=',
  // trailing spaces and spaces inside "[ skin ]" must all parse like kMinimal.
  const std::vector<GoodCase> cases = {
      {"defaults", minimal, "C:\\proj", [](VelProject&) {}},
      {"no last newline", minimal.substr(0, minimal.size() - 1), "C:\\proj", [](VelProject&) {}},
      {"BOM, CRLF, comments, blanks",
       "\xEF\xBB\xBF; a comment\r\n  # another\r\n\r\n" + std::string("[product]\r\n  name=App\r\n\tversion =\t1.2.3.4  \r\n") +
           "[payload]\r\nfolder = files\r\n[scripts]\r\nconfiguration = config.lua\r\ninstall = install.lua\r\n"
           "uninstall = uninstall.lua\r\n[ skin ]\r\nsource = skin\r\n",
       "C:\\proj", [](VelProject&) {}},
      {"quoted values, hash and semicolon inside values",
       minimal + "[product]\ncopyright = \"  \\\"Quoted\\\" \\\\ kept  \"  \ncompany = \"\"\ndescription = a # b ; c\n",
       "C:\\proj",
       [](VelProject& p) {
         p.copyright = "  \"Quoted\" \\ kept  ";
         // In an unquoted value, '#' and ';' are plain text; only a line that starts with one is a
         // comment.
         p.description = "a # b ; c";
       }},
      {"lists and both separators", minimal + "[scripts]\ncommon = common.lua , lib\\util.lua,/abs/x.lua,D:\\y.lua\n",
       "C:\\proj\\", [](VelProject& p) {
         // Entries are trimmed around commas with or without spaces. The folder's trailing
         // backslash is not doubled, and "/abs/x.lua" and "D:\y.lua" are kept as absolute.
         p.commonScripts = {"C:\\proj\\common.lua", "C:\\proj\\lib\\util.lua", "/abs/x.lua", "D:\\y.lua"};
       }},
      {"forward-slash project folder", minimal, "/home/me/proj", [](VelProject& p) {
         // A folder written with '/' is joined with '/'.
         p.payloadFolder = "/home/me/proj/files";
         p.configurationScripts = {"/home/me/proj/config.lua"};
         p.installScripts = {"/home/me/proj/install.lua"};
         p.uninstallScripts = {"/home/me/proj/uninstall.lua"};
         p.skin = "/home/me/proj/skin";
         p.outputFolder = "/home/me/proj/output";
       }},
      {"no project folder keeps paths relative", minimal + "[skin]\n", "", [](VelProject& p) {
         // With an empty folder nothing is joined. The extra "[skin]" reopens a section with no
         // keys, which is accepted.
         p.payloadFolder = "files";
         p.configurationScripts = {"config.lua"};
         p.installScripts = {"install.lua"};
         p.uninstallScripts = {"uninstall.lua"};
         p.skin = "skin";
         p.outputFolder = "output";
       }},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.label);
    VelProject got;
    const VelProjectResult result = Parse(c.text, c.folder, got);
    // A failure prints line:column: message.
    ASSERT_TRUE(result) << result.line << ":" << result.column << ": " << result.message;
    VelProject want = MinimalValues();
    c.change(want);
    ExpectSame(want, got);
  }
}

TEST(VelProject, EveryOptionalKeyIsRead) {
  const std::string minimal = kMinimal;
  // Sections may come in any order. The optional sections come first, then kMinimal without
  // version, cut just before "source" so [skin] is last and takes a zip source. [product] reopens
  // at the end to give the version.
  const std::string text =
      "[sign]\ncommand = signer.exe /sign {file}\n[links]\nlicence = https://127.0.0.1/licence\n"
      "qrcode = HTTP://127.0.0.1:8088/app?x=1#top\nstatistics = 127.0.0.1:8125\n[output]\nbuilds = x86_64\n"
      "name_i686 = same.exe\nname_x86_64 = SAME.exe\nfolder = D:\\out\n[icon]\nfile = art/app.ico\n" +
      Without("version").substr(0, Without("version").find("source")) + "source = pictures/skin.ZIP\n[product]\n" +
      "version = 0.0.0.65535\n";
  VelProject got;
  const VelProjectResult result = Parse(text, "C:\\proj", got);
  ASSERT_TRUE(result) << result.line << ":" << result.column << ": " << result.message;
  VelProject want = MinimalValues();
  // 65535 is the largest value a version part may take.
  want.version = VelProjectVersion{{0, 0, 0, 65535}};
  want.signCommand = "signer.exe /sign {file}";
  want.licenceUrl = "https://127.0.0.1/licence";
  want.qrCodeUrl = "HTTP://127.0.0.1:8088/app?x=1#top";
  want.statisticsHost = "127.0.0.1:8125";
  want.builds = VelProjectBuilds::kX86_64;
  // Names that differ only in case are accepted with builds = x86_64. The bad cases show such a
  // pair refused when both builds go to one folder.
  want.nameI686 = "same.exe";
  want.nameX86_64 = "SAME.exe";
  // Absolute values stay as written, so D:\out replaces the project-relative default.
  want.outputFolder = "D:\\out";
  // The joined path keeps the value's '/' after the folder's '\'; separators are not made uniform.
  want.iconFile = "C:\\proj\\art/app.ico";
  want.skin = "C:\\proj\\pictures/skin.ZIP";
  // The upper-case .ZIP suffix marks the skin as a zip.
  want.skinIsZip = true;
  ExpectSame(want, got);
}

// line and column are 1-based, and column counts characters. Both are 0 when the fault has no
// place in the text, as with a missing key.
struct BadCase {
  std::string text;
  VelProjectStatus status;
  size_t line;
  size_t column;
  std::string message;
};

// The non-UTF-8 case counts the valid two-byte character before the bad byte as one column, so the
// bad byte is at 9. CRLF endings are accepted, but a lone CR inside a line is a control character.
// A misspelt name close to a known one gets a suggestion; otherwise the message lists every
// choice.
TEST(VelProject, BadFilesSayWhatAndWhere) {
  using S = VelProjectStatus;
  const std::string m = kMinimal;  // 11 lines: what is appended starts on line 12
  // Columns point at the fault. In "[product] x" the x is column 11, and in "name = \"App" the
  // opening quote is 8. The unknown escape's backslash is 10, "version = 1.2.3" starts its value
  // at 11, and " = App" points at the '=' in column 2.
  const std::vector<BadCase> cases = {
      {"[product]\nname App\n", S::kMalformedLine, 2, 1, "expected 'key = value', a [section] or a comment"},
      {"[product\n", S::kMalformedLine, 1, 1, "missing ']' after the section name"},
      {"[product] x\n", S::kMalformedLine, 1, 11, "text after the section's ']'"},
      {"[ ]\n", S::kMalformedLine, 1, 1, "empty section name"},
      {"name = App\n", S::kMalformedLine, 1, 1, "key 'name' before any [section]"},
      {"[product]\n = App\n", S::kMalformedLine, 2, 2, "missing key name before '='"},
      {"[product]\nname = \"App\n", S::kMalformedLine, 2, 8, "missing '\"' at the end of the quoted value"},
      {"[product]\nname = \"A\\nB\"\n", S::kMalformedLine, 2, 10,
       "unknown escape in a quoted value; only \\\" and \\\\ are escapes"},
      {"[product]\nname = \"App\" x\n", S::kMalformedLine, 2, 14, "text after the quoted value"},
      {"[product]\nname = A\x01" "B\n", S::kMalformedLine, 2, 9, "control character in the line"},
      {"[product]\nname = \xC3\xA9\xFF\n", S::kMalformedLine, 2, 9, "the text is not UTF-8"},
      {"[product]\r\nname = A\rB\r\n", S::kMalformedLine, 2, 9, "control character in the line"},
      {"[prodcut]\n", S::kUnknownSection, 1, 2, "unknown section [prodcut]; did you mean [product]?"},
      {"[zzzzzzzzzz]\n", S::kUnknownSection, 1, 2,
       "unknown section [zzzzzzzzzz]; the sections are [product], [payload], [scripts], [skin], [icon], [output], "
       "[links], [sign]"},
      {"[product]\n  nmae = App\n", S::kUnknownKey, 2, 3, "unknown key 'nmae' in [product]; did you mean 'name'?"},
      {"[output]\nname_x8664 = a.exe\n", S::kUnknownKey, 2, 1,
       "unknown key 'name_x8664' in [output]; did you mean 'name_x86_64'?"},
      {"[links]\nqqqqqqqq = x\n", S::kUnknownKey, 2, 1,
       "unknown key 'qqqqqqqq' in [links]; its keys are 'licence', 'qrcode', 'statistics'"},
      {"[product]\nname = A\n\n[product]\n name = B\n", S::kDuplicateKey, 5, 2,
       "duplicate key 'name' in [product] (first on line 2)"},
      {"[product]\nversion = 1.2.3\n", S::kWrongType, 2, 11,
       "version in [product] must be four numbers a.b.c.d, each 0 to 65535, not '1.2.3'"},
      {"[product]\nversion = 1.2.3.65536\n", S::kWrongType, 2, 11,
       "version in [product] must be four numbers a.b.c.d, each 0 to 65535, not '1.2.3.65536'"},
      {"[product]\nversion = 1.2.-3.4\n", S::kWrongType, 2, 11,
       "version in [product] must be four numbers a.b.c.d, each 0 to 65535, not '1.2.-3.4'"},
      {"[output]\nbuilds = arm\n", S::kWrongType, 2, 10, "builds in [output] must be i686, x86_64 or both, not 'arm'"},
      {"[links]\nlicence = ftp://127.0.0.1/l\n", S::kWrongType, 2, 11,
       "licence in [links] must be an http:// or https:// URL, not 'ftp://127.0.0.1/l'"},
      {"[links]\nqrcode = 127.0.0.1/app\n", S::kWrongType, 2, 10,
       "qrcode in [links] must be an http:// or https:// URL, not '127.0.0.1/app'"},
      {"[links]\nstatistics = http://127.0.0.1\n", S::kWrongType, 2, 14,
       "statistics in [links] must be a host name or address with an optional :port, not 'http://127.0.0.1'"},
      {"[output]\nname_i686 = out/setup.exe\n", S::kWrongType, 2, 13,
       "name_i686 in [output] must be a file name without a folder, not 'out/setup.exe'"},
      {"[sign]\ncommand = signer.exe\n", S::kWrongType, 2, 11,
       "command in [sign] must name the file to sign as {file}, not 'signer.exe'"},
      {"[product]\nname = \"\"\n", S::kWrongType, 2, 8, "name in [product] must not be empty"},
      {"[scripts]\ninstall = a.lua,,b.lua\n", S::kWrongType, 2, 11,
       "install in [scripts] must be a comma-separated list without empty entries, not 'a.lua,,b.lua'"},
      {m + "[output]\nname_i686 = Setup.exe\nname_x86_64 = setup.EXE\n", S::kWrongType, 14, 1,
       "name_i686 and name_x86_64 in [output] must differ: both builds are written to one folder"},
      {Without("version"), S::kMissingKey, 0, 0, "missing key 'version' in [product]"},
      {Without("uninstall"), S::kMissingKey, 0, 0, "missing key 'uninstall' in [scripts]"},
      {Without("source") + "[skin]\n", S::kMissingKey, 0, 0, "missing key 'source' in [skin]"},
      {Without("[skin]").substr(0, Without("[skin]").find("source")), S::kMissingKey, 0, 0,
       "missing section [skin] with its key 'source'"},
      {"", S::kMissingKey, 0, 0, "missing section [product] with its key 'name'"},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.text);
    VelProject out;
    out.name = "untouched";
    const VelProjectResult result = Parse(c.text, "C:\\proj", out);
    EXPECT_FALSE(result);
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(c.line, result.line);
    EXPECT_EQ(c.column, result.column);
    EXPECT_EQ(c.message, result.message);
    // A failed parse leaves out as it was.
    EXPECT_EQ("untouched", out.name);
  }
}

TEST(VelProject, ErrorTextReadsLikeACompilers) {
  VelProject out;
  const std::string unknown = "[product]\n  nmae = App\n";
  // A placed error reads file:line:column: message.
  EXPECT_EQ("velpack.ini:2:3: unknown key 'nmae' in [product]; did you mean 'name'?",
            VelProjectErrorText(Parse(unknown, "", out), kVelProjectFile));
  EXPECT_EQ("velpack.ini: missing key 'version' in [product]",
            VelProjectErrorText(Parse(Without("version"), "", out), kVelProjectFile));
  // Success gives empty text.
  EXPECT_EQ("", VelProjectErrorText(Parse(kMinimal, "", out), kVelProjectFile));
}

// -D overrides take the file's place, are checked like it, and resolve against their own folder.
TEST(VelProject, OverridesReplaceTheFilesValues) {
  struct Case {
    const char* label;
    std::vector<VelProjectOverride> overrides;
    std::function<void(VelProject&)> change;  // what the overrides change in MinimalValues()
  };
  // "built" resolves against the override folder D:\cwd, not C:\proj. Statistics is set though the
  // file lacks it, and an empty builds override is accepted and leaves kBoth. Overriding the icon
  // moves only the icon; output stays C:\proj\output.
  const std::vector<Case> cases = {
      {"version", {{"product", "version", "2.0.0.1"}}, [](VelProject& p) { p.version.parts[0] = 2; p.version.parts[1] = 0;
                                                                           p.version.parts[2] = 0; p.version.parts[3] = 1; }},
      {"relative path to the override folder", {{"payload", "folder", "built"}},
       [](VelProject& p) { p.payloadFolder = "D:\\cwd\\built"; }},
      {"a key the file lacks", {{"links", "statistics", "127.0.0.1:9"}}, [](VelProject& p) { p.statisticsHost = "127.0.0.1:9"; }},
      {"empty clears to the default", {{"output", "builds", ""}}, [](VelProject&) {}},
      {"the default output folder stays the project's", {{"icon", "file", "x.ico"}},
       [](VelProject& p) { p.iconFile = "D:\\cwd\\x.ico"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The file sets builds itself, so the empty override has a value to replace.
    const std::string text = std::string(kMinimal) + "[output]\nbuilds = both\n";
    VelProject got;
    const VelProjectResult result = VelParseProject(text.data(), text.size(), "C:\\proj", c.overrides, "D:\\cwd", got);
    ASSERT_TRUE(result) << result.message;
    VelProject want = MinimalValues();
    c.change(want);
    ExpectSame(want, got);
  }
}

TEST(VelProject, BadOverridesSayWhichOverride) {
  struct Case {
    VelProjectOverride given;
    VelProjectStatus status;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"product", "nmae", "x"}, VelProjectStatus::kUnknownKey, "-D product.nmae: unknown key 'nmae' in [product]; did you mean 'name'?"},
      {{"prodcut", "name", "x"}, VelProjectStatus::kUnknownSection, "-D prodcut.name: unknown section [prodcut]"},
      {{"product", "version", "1.2"}, VelProjectStatus::kWrongType,
       "-D product.version: version in [product] must be four numbers a.b.c.d, each 0 to 65535, not '1.2'"},
      {{"product", "name", ""}, VelProjectStatus::kWrongType, "-D product.name: name in [product] must not be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    VelProject got;
    // sizeof counts kMinimal's closing zero, hence the - 1.
    const VelProjectResult result = VelParseProject(kMinimal, sizeof(kMinimal) - 1, "", {c.given}, "", got);
    EXPECT_EQ(c.status, result.status);
    EXPECT_EQ(0u, result.line);
    EXPECT_EQ(c.message, result.message);
  }
}

// The first ```ini block of the reference page.
std::string DocExample() {
#ifdef _WIN32
  std::ifstream in(std::string("Z:") + VEL_PROJECT_DOC, std::ios::binary);
#else
  std::ifstream in(VEL_PROJECT_DOC, std::ios::binary);
#endif
  std::stringstream all;
  all << in.rdbuf();
  // A page that cannot be opened reads as empty, so the find fails and the test's assert reports
  // it.
  const std::string page = all.str();
  const size_t open = page.find("```ini\n");
  if (open == std::string::npos) return std::string();
  // 7 is the length of "```ini\n", so the block starts on the line after the fence. With no
  // closing fence, the rest of the page is taken.
  const size_t begin = open + 7;
  const size_t close = page.find("```", begin);
  return page.substr(begin, close == std::string::npos ? std::string::npos : close - begin);
}

TEST(VelProject, TheReferencePagesExampleParses) {
  const std::string example = DocExample();
  ASSERT_FALSE(example.empty()) << "no ```ini block in " << VEL_PROJECT_DOC;
  VelProject p;
  const VelProjectResult result = Parse(example, "C:\\sample", p);
  ASSERT_TRUE(result) << VelProjectErrorText(result, "docs/velpack-project.md example");
  EXPECT_EQ("Tessaly", p.name);
  EXPECT_EQ("C:\\sample\\payload", p.payloadFolder);
  // The example's "scripts/" paths keep their '/' after "C:\sample\".
  EXPECT_EQ(std::vector<std::string>{"C:\\sample\\scripts/global_var.lua"}, p.configurationScripts);
  EXPECT_EQ(std::vector<std::string>{"C:\\sample\\scripts/common.lua"}, p.commonScripts);
  // The skin folder keeps its trailing '/', and without a zip suffix it is a folder, not a zip.
  EXPECT_EQ("C:\\sample\\skin/", p.skin);
  EXPECT_FALSE(p.skinIsZip);
  // Nothing in the example points off this machine.
  for (const std::string* url : {&p.licenceUrl, &p.qrCodeUrl})
    EXPECT_EQ(0u, url->rfind("http://127.0.0.1", 0)) << *url;
  EXPECT_EQ("127.0.0.1", p.statisticsHost);
}

}  // namespace
