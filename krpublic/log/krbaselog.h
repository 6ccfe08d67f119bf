// krbaselog.h - the daily install log (CKRBaseLog) and the LogInfo call.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace spdlog { class logger; }

class CKRBaseLog {
 public:
  static CKRBaseLog& Instance();
  virtual ~CKRBaseLog();

  // path such as "C:\Temp\Install.log"; a failure leaves logging off.
  void InitLogger(const std::wstring& path);
  bool IsOpen() const { return logger_ != nullptr; }
  // One info record, prefixed "[file func: line] ".
  void WriteInfo(const char* file, const char* func, int line, const std::string& message);
  // Writes what the file's buffer holds; also a process-end hook once a logger was opened.
  void Flush();
  // Closes the file (used by tests and before the log file is moved away).
  void Shutdown();

 private:
  CKRBaseLog() = default;
  std::shared_ptr<spdlog::logger> logger_;
};

// Name of the daily file for a date: "Install" -> "Install_2024-03-07.log".
std::wstring KRLogDailyName(const std::wstring& baseName, int year, int month, int day);
// Deletes the earlier daily files of baseName in folder, keeping today's file.
void KRLogFolderCleanup(const std::wstring& folder, const std::wstring& baseName);

// "{}" placeholders filled with the arguments' text; wide strings go in as UTF-8.
namespace krlog_detail {
std::string ToText(const std::string& v);
std::string ToText(std::string_view v);
std::string ToText(const char* v);
std::string ToText(const std::wstring& v);
std::string ToText(const wchar_t* v);
std::string ToText(long long v);
std::string ToText(unsigned long long v);
std::string ToText(double v);
template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
std::string ToText(T v) {
  if constexpr (std::is_signed_v<T>) return ToText((long long)v);
  else return ToText((unsigned long long)v);
}
std::string Fill(std::string_view format, const std::string* args, size_t count);
template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
  const std::string texts[] = {std::string(), ToText(args)...};
  return Fill(format, texts + 1, sizeof...(Args));
}
}  // namespace krlog_detail

#define LogInfo(...)                                                                       \
  do {                                                                                     \
    if (CKRBaseLog::Instance().IsOpen())                                                   \
      CKRBaseLog::Instance().WriteInfo(__FILE__, __func__, __LINE__,                       \
                                       krlog_detail::Format(__VA_ARGS__));                 \
  } while (0)
