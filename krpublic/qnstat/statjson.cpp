// statjson.cpp - JSON text for the statistics reports.
#include "statjson.h"

#include <cstdio>

std::string StatJsonEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if ((unsigned char)c < 0x20) {
          char code[8];
          std::snprintf(code, sizeof code, "\\u%04x", (unsigned)(unsigned char)c);
          out += code;
        } else {
          out += c;
        }
    }
  }
  return out;
}

void StatJson::Key(const char* name) {
  // text_ starts as "{", so a size above 1 means a member is already written and a comma is
  // needed.
  if (text_.size() > 1) text_ += ',';
  text_ += '"';
  text_ += StatJsonEscape(name);
  text_ += "\":";
}

StatJson& StatJson::Number(const char* name, unsigned long long value) {
  Key(name);
  text_ += std::to_string(value);
  return *this;
}

StatJson& StatJson::String(const char* name, std::string_view text) {
  Key(name);
  text_ += '"';
  text_ += StatJsonEscape(text);
  text_ += '"';
  return *this;
}

StatJson& StatJson::Numbers(const char* name, const std::vector<unsigned int>& values) {
  Key(name);
  text_ += '[';
  // An empty list is written as [].
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) text_ += ',';
    text_ += std::to_string(values[i]);
  }
  text_ += ']';
  return *this;
}
