// statjson.h - a small writer for the flat JSON objects of the statistics reports.
#pragma once
#include <string>
#include <string_view>
#include <vector>

class StatJson {
 public:
  StatJson& Number(const char* name, unsigned long long value);
  // Text is taken as UTF-8 and escaped as JSON requires.
  StatJson& String(const char* name, std::string_view text);
  StatJson& Numbers(const char* name, const std::vector<unsigned int>& values);
  std::string Text() const { return text_ + "}"; }

 private:
  void Key(const char* name);
  std::string text_ = "{";
};

std::string StatJsonEscape(std::string_view text);
