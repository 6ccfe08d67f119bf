// krbaselog.cpp - daily log file through spdlog; the only translation unit that includes spdlog.
#include "krbaselog.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <ctime>
#include <mutex>
#include <tuple>

#include <spdlog/sinks/daily_file_sink.h>
#include <spdlog/spdlog.h>

#include "velhandle.h"
#include "velprocess.h"
#include "velstring.h"

static const char kLoggerName[] = "both";
// Each record looks like this: local time with milliseconds, the level in colour markers, the
// thread id, then the text.
static const char kPattern[] = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] [%t] %v";

namespace {
// The daily file's name as spdlog's own calculator makes it ("<base>_YYYY-MM-DD<ext>"), without
// pulling fmt's wide-character formatting (~20 KB) into the setup program for it.
struct DailyFileName {
  // Called by daily_file_sink to name each day's file. For C:\Temp\Install.log on 7 March 2024 it
  // gives C:\Temp\Install_2024-03-07.log, which is the same name KRLogDailyName builds.
  static spdlog::filename_t calc_filename(const spdlog::filename_t& filename, const tm& now) {
    const auto parts = spdlog::details::file_helper::split_by_extension(filename);
    wchar_t date[32];
    swprintf(date, sizeof date / sizeof date[0], L"_%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1,
             now.tm_mday);
    return std::get<0>(parts) + date + std::get<1>(parts);
  }
};
}  // namespace

CKRBaseLog& CKRBaseLog::Instance() {
  static CKRBaseLog instance;
  return instance;
}

CKRBaseLog::~CKRBaseLog() { Shutdown(); }

std::wstring KRLogDailyName(const std::wstring& baseName, int year, int month, int day) {
  wchar_t date[32];
  swprintf(date, sizeof date / sizeof date[0], L"_%d-%02d-%02d.log", year, month, day);
  return baseName + date;
}

// Exactly "<base>_YYYY-MM-DD.log": nothing else in the shared temporary folder is ours.
static bool is_daily_name(const std::wstring& name, const std::wstring& baseName) {
  static const wchar_t shape[] = L"_dddd-dd-dd.log";
  // tail is 15, the length of the shape without its zero.
  const size_t tail = sizeof shape / sizeof shape[0] - 1;
  if (name.size() != baseName.size() + tail || name.compare(0, baseName.size(), baseName) != 0)
    return false;
  for (size_t i = 0; i < tail; ++i) {
    const wchar_t c = name[baseName.size() + i];
    // A 'd' in the shape stands for any decimal digit; every other character must match exactly.
    const bool ok = shape[i] == L'd' ? (c >= L'0' && c <= L'9') : c == shape[i];
    if (!ok) return false;
  }
  return true;
}

void KRLogFolderCleanup(const std::wstring& folder, const std::wstring& baseName) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::wstring today = KRLogDailyName(baseName, now.wYear, now.wMonth, now.wDay);
  WIN32_FIND_DATAW found;
  UniqueFindHandle find(FindFirstFileW((folder + L"\\*.*").c_str(), &found));
  if (!find) {
    printf("%s", VelWideToAnsi(L"搜索失败!").c_str());
    return;
  }
  do {
    const std::wstring name = found.cFileName;
    // Folders and today's file are kept. Only names of the exact daily shape for baseName are
    // deleted, so other files in the folder are left alone.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == today) continue;
    if (is_daily_name(name, baseName)) DeleteFileW((folder + L"\\" + name).c_str());
  } while (FindNextFileW(find.get(), &found));
}

void CKRBaseLog::InitLogger(const std::wstring& path) {
  // C:\Temp\Install.log gives folder C:\Temp and base name Install. A bare file name uses the
  // folder ".".
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : path.substr(0, slash);
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of(L'.');
  // Only the last extension is cut. A name starting with a dot, such as ".log", keeps its whole
  // text.
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  KRLogFolderCleanup(folder, name);
  try {
    // The file rotates at 23:59 and is opened without truncation, so a restart on the same day
    // appends to that day's file.
    auto sink = std::make_shared<spdlog::sinks::daily_file_sink<std::mutex, DailyFileName>>(path, 23, 59, false);
    auto logger = std::make_shared<spdlog::logger>(kLoggerName, sink);
    // Dropping any logger of the same name first lets a second InitLogger register again instead
    // of failing on the name.
    spdlog::drop(kLoggerName);
    spdlog::register_logger(logger);
    logger->set_level(spdlog::level::info);
    logger->set_pattern(kPattern, spdlog::pattern_time_type::local);
    // Every info record is flushed at once.
    logger->flush_on(spdlog::level::info);
    logger_ = logger;
    // However the process ends (os.exit on any thread, a fatal report), the last records are written.
    static const bool hooked = (VelOnProcessEnd([] { CKRBaseLog::Instance().Flush(); }), true);
    (void)hooked;
  } catch (const spdlog::spdlog_ex& e) {
    OutputDebugStringA(e.what());
  } catch (...) {
    OutputDebugStringA("Unknown exception in InitLogger");
  }
}

void CKRBaseLog::WriteInfo(const char* file, const char* func, int line, const std::string& message) {
  // Works on a local copy of the pointer, so the logger stays alive until this call ends even if
  // logger_ is reset.
  auto logger = logger_;
  if (!logger) return;
  const char* base = file ? file : "";
  // Keeps only the part after the last slash or backslash: C:\src\setup.cpp gives setup.cpp.
  for (const char* p = base; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  try {
    logger->info("[{} {}: {}] {}", base, func ? func : "", line, message);
  } catch (...) {
    // A lost record must never stop the install.
  }
}

void CKRBaseLog::Flush() {
  auto logger = logger_;
  if (!logger) return;
  try {
    logger->flush();
  } catch (...) {
    // Nothing more can be done for the log at the end.
  }
}

void CKRBaseLog::Shutdown() {
  if (!logger_) return;
  logger_->flush();
  spdlog::drop(kLoggerName);
  logger_.reset();
}

namespace krlog_detail {
std::string ToText(const std::string& v) { return v; }
std::string ToText(std::string_view v) { return std::string(v); }
std::string ToText(const char* v) { return v ? v : ""; }
std::string ToText(const std::wstring& v) { return VelWideToUtf8(v); }
std::string ToText(const wchar_t* v) { return v ? VelWideToUtf8(v) : std::string(); }
std::string ToText(long long v) { return std::to_string(v); }
std::string ToText(unsigned long long v) { return std::to_string(v); }
std::string ToText(double v) {
  char buf[64];
  // 14 significant digits, so 0.1 is written as "0.1".
  snprintf(buf, sizeof buf, "%.14g", v);
  return buf;
}

std::string Fill(std::string_view format, const std::string* args, size_t count) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    // Each "{}" takes the next argument. Once the arguments run out, any further "{}" is dropped,
    // and extra arguments are ignored: Fill("a{}b{}", {"1"}, 1) gives "a1b". A lone brace is
    // copied as it is.
    if (format[i] == '{' && i + 1 < format.size() && format[i + 1] == '}') {
      if (next < count) out += args[next++];
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}
}  // namespace krlog_detail
