// velskinbuild.cpp - the skin pipeline: gather, check, rasterise, zip.
#include "velskinbuild.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "velskincheck.h"
#include "velskinraster.h"
#include "velskinzip.h"
#include "zipfiles.h"

namespace fs = std::filesystem;

namespace {

// The toolkit refuses markup files above this size (CMarkup::kMaxFileSize).
const uintmax_t kMaxDocumentSize = 4194304;
// 256 << 20 is 268435456 bytes. It is the limit for pictures, SVG sources, a ready skin zip and,
// passed on, for what ReadZipFiles accepts.
const uintmax_t kMaxFileSize = 256u << 20;

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Only the text side is case-folded, so tail must already be lowercase.
bool ends_with_ci(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && lower_ascii(text.substr(text.size() - tail.size())) == tail;
}

// The text must be strictly longer than head, so a bare "raster/" does not match; head must
// already be lowercase.
bool starts_with_ci(const std::string& text, const std::string& head) {
  return text.size() > head.size() && lower_ascii(text.substr(0, head.size())) == head;
}

// The size is checked before the file is opened, so an oversized file is never loaded. On failure,
// message names the path and the reason. A stream that reports an error other than reaching the
// end counts as unreadable.
bool read_file(const fs::path& path, uintmax_t limit, std::vector<uint8_t>& bytes, std::string& message) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec || size > limit) {
    message = path.u8string() + (ec ? ": cannot be read" : ": too large (over " + std::to_string(limit) + " bytes)");
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    message = path.u8string() + ": cannot be read";
    return false;
  }
  return true;
}

// A raster picture waiting to be made.
struct Raster {
  // The stem becomes the picture's entry names through variant_name.
  std::string stem;  // "Image/NAME" below the skin root
  fs::path svg;
};

struct Gathered {
  // Ready entries, including document and QR bytes, waiting for the zip as they are.
  std::vector<VelZipInput> files;   // taken as they are
  std::vector<Raster> rasters;
  std::vector<std::string> faults;
};

std::string variant_name(const std::string& stem, int percent) {
  return percent == 100 ? stem + ".png" : stem + "@" + std::to_string(percent) + ".png";
}

// rel uses '/' and is relative to the skin root. For a raster SVG, the stem drops the 7 characters
// of "raster/" and the 4 of ".svg": "raster/icons/ok.svg" becomes "Image/icons/ok". An .xml file
// is taken anywhere outside raster/, under the 4 MiB document limit. Other files under image/ are
// taken under the larger limit.
void gather_file(const fs::path& path, const std::string& rel, Gathered& g) {
  std::string message;
  if (starts_with_ci(rel, "raster/")) {
    if (!ends_with_ci(rel, ".svg")) {
      g.faults.push_back(rel + ": raster/ holds SVG pictures only");
      return;
    }
    g.rasters.push_back({"Image/" + rel.substr(7, rel.size() - 7 - 4), path});
    return;
  }
  const bool document = ends_with_ci(rel, ".xml");
  if (!document && !starts_with_ci(rel, "image/")) return;  // no part of the skin (build files, notes)
  VelZipInput file;
  file.name = rel;
  if (!read_file(path, document ? kMaxDocumentSize : kMaxFileSize, file.bytes, message)) {
    g.faults.push_back(message);
    return;
  }
  g.files.push_back(std::move(file));
}

// Only regular files are gathered. The first iteration error stops the walk with a single fault,
// while files gathered up to that point stay in g.
Gathered gather_folder(const fs::path& root) {
  Gathered g;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) {
    g.faults.push_back(root.u8string() + ": cannot be read as a skin folder");
    return g;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      g.faults.push_back(root.u8string() + ": a folder of the skin cannot be read");
      return g;
    }
    if (!it->is_regular_file(ec)) continue;
    gather_file(it->path(), it->path().lexically_relative(root).generic_u8string(), g);
  }
  return g;
}

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  // The lines are joined by "\n", with none before the first line or after the last.
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

std::vector<VelSkinDocument> documents_of(const std::vector<VelZipInput>& files) {
  std::vector<VelSkinDocument> documents;
  for (const VelZipInput& f : files)
    if (ends_with_ci(f.name, ".xml")) documents.push_back({f.name, f.bytes});
  return documents;
}

// The zip's entries are checked against its own entry names, and on success its bytes are returned
// unchanged. A QR matrix given with the input is therefore not used on this path.
VelSkinResult build_from_zip(const fs::path& path) {
  VelSkinResult result;
  std::vector<uint8_t> bytes;
  if (!read_file(path, kMaxFileSize, bytes, result.message)) return result;
  std::vector<VelUI::ZipFile> files;
  std::string message;
  if (!VelUI::ReadZipFiles(bytes.data(), bytes.size(), kMaxFileSize, files, message)) {
    result.message = path.u8string() + ": " + message;
    return result;
  }
  std::vector<VelSkinDocument> documents;
  std::vector<std::string> names;
  for (VelUI::ZipFile& f : files) {
    names.push_back(f.name);
    // The document bytes are moved out of the zip entries, which are not used again. Only the
    // entry names are still needed afterwards.
    if (ends_with_ci(f.name, ".xml")) documents.push_back({f.name, std::move(f.bytes)});
  }
  const VelSkinCheckResult check = VelCheckSkin(documents, names);
  if (!check.ok) {
    result.message = check.message;
    return result;
  }
  result.ok = true;
  result.zip = std::move(bytes);
  return result;
}

// The QR picture is added before the duplicate-name check, so a skin that also holds its own
// Image/QuickMark.jpg is reported as made twice. A rendering failure becomes a fault.
bool add_qr(const std::vector<std::vector<bool>>& matrix, Gathered& g) {
  const VelRasterResult code = VelRenderQrJpeg(matrix, kVelSkinQrSide);
  if (!code.ok) {
    g.faults.push_back(std::string(kVelSkinQrPicture) + ": " + code.message);
    return false;
  }
  g.files.push_back({kVelSkinQrPicture, code.png});
  return true;
}

// One PNG per scale in kVelSkinPercents is appended to out. The first failure stops the loop and
// leaves the reason in message.
bool rasterise(const Raster& r, std::vector<VelZipInput>& out, std::string& message) {
  std::vector<uint8_t> svg;
  if (!read_file(r.svg, kMaxFileSize, svg, message)) return false;
  const std::string text(svg.begin(), svg.end());
  for (int percent : kVelSkinPercents) {
    VelRasterResult png = VelRasterizeSvg(text, percent);
    if (!png.ok) {
      message = r.svg.u8string() + ": " + png.message;
      return false;
    }
    out.push_back({variant_name(r.stem, percent), std::move(png.png)});
  }
  return true;
}

}  // namespace

VelSkinResult VelBuildSkin(const VelSkinInput& input) {
  VelSkinResult result;
  std::error_code ec;
  // A regular file whose name ends in ".zip" (any case) takes the ready-zip path. Every other
  // source must be a folder.
  if (fs::is_regular_file(input.source, ec) && ends_with_ci(input.source.u8string(), ".zip"))
    return build_from_zip(input.source);
  if (!fs::is_directory(input.source, ec)) {
    result.message = input.source.u8string() + ": no skin folder or .zip file";
    return result;
  }
  Gathered g = gather_folder(input.source);
  if (input.qrMatrix) add_qr(*input.qrMatrix, g);
  // The names include each raster's PNG names before any rendering, so the costly rasterising runs
  // only after the checks pass.
  std::vector<std::string> names;
  for (const VelZipInput& f : g.files) names.push_back(f.name);
  for (const Raster& r : g.rasters)
    for (int percent : kVelSkinPercents) names.push_back(variant_name(r.stem, percent));
  std::sort(names.begin(), names.end());
  std::set<std::string> seen;
  // The names are compared case-folded: "Image/A.png" and "image/a.png" collide. After the sort,
  // the later of each colliding pair is the one reported.
  for (const std::string& name : names)
    if (!seen.insert(lower_ascii(name)).second)
      g.faults.push_back(name + ": made twice (a raster SVG and a ready picture of one name?)");
  // The check runs even when gathering already found faults, so every fault is reported in one
  // message.
  const VelSkinCheckResult check = VelCheckSkin(documents_of(g.files), names);
  if (!check.ok) g.faults.push_back(check.message);
  if (!g.faults.empty()) {
    result.message = join(g.faults);
    return result;
  }
  // Rasterising happens only once no fault remains. Its first failure returns with ok still false.
  for (const Raster& r : g.rasters)
    if (!rasterise(r, g.files, result.message)) return result;
  VelZipResult zip = VelWriteSkinZip(std::move(g.files));
  result.message = zip.message;
  result.ok = zip.ok;
  result.zip = std::move(zip.zip);
  return result;
}
