// commandline.cpp - splits the command line at every "/" into key/value pairs, reads the
// switches the scripts act on, and names the globals they travel in.
#include "commandline.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "velscriptcontract.h"

// Spaces and every character below 0x1E are trimmed; that takes in tab, CR and LF, but not 0x1E or
// 0x1F.
static bool is_trimmed(VelChar c) { return c == ' ' || c < 0x1E; }

// Text made only of trimmed characters comes back empty.
static VelString trim(const VelString& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_trimmed(text[begin])) ++begin;
  while (end > begin && is_trimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// The key is the text up to the first space, untrimmed. The value is the rest, trimmed, with one
// pair of enclosing quotes removed. For example, "Dir  \"C:\\A B\" " gives key "Dir" and value
// C:\A B. A token without a space gives an empty value, and a repeated key keeps its last value.
static void store_token(CommandLineArgs& args, const VelString& token) {
  const size_t space = token.find(' ');
  const VelString key = token.substr(0, space);
  VelString value = space == VelString::npos ? VelString() : trim(token.substr(space));
  // The size check keeps a lone quote character as the value.
  if (value.size() > 1 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  args[key] = value;
}

// Every '/' splits the text, including one inside quotes, and text before the first slash is a
// token of its own. For "/A 1/B 2", the loop yields "A 1" and then "B 2".
CommandLineArgs ParseCommandLineArgs(const VelString& commandLine) {
  CommandLineArgs args;
  size_t start = 0;
  // The loop runs while start <= size so that the segment after the last slash is still stored.
  while (start <= commandLine.size()) {
    size_t slash = commandLine.find('/', start);
    if (slash == VelString::npos) slash = commandLine.size();
    // Empty segments, from adjacent slashes or a trailing slash, are skipped.
    if (slash > start) store_token(args, commandLine.substr(start, slash - start));
    start = slash + 1;
  }
  return args;
}

unsigned long CommandLineNumber(const CommandLineArgs& args, const VelString& key) {
  auto it = args.find(key);
  if (it == args.end()) return 0;
  // The C library reads the number (as wide text also where VelChar is not wchar_t).
  const std::wstring wide(it->second.begin(), it->second.end());
  return std::wcstoul(wide.c_str(), nullptr, 10);
}

bool CommandLineAsksSilence(const CommandLineArgs& args) {
  const auto it = args.find(kVelKeyInstallSilence);
  // The comparison is exact and case-sensitive, so "True" or " true" asks for nothing.
  return it != args.end() && it->second == VEL_TEXT("true");
}

// ---------------------------------------------------------------- Lua's number reading

static bool lua_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// At most one sign is consumed; only '-' reports negative.
static bool take_sign(const char*& s) {
  if (*s == '-') {
    ++s;
    return true;
  }
  if (*s == '+') ++s;
  return false;
}

// The count is shared with the caller: it counts integer digits first and fraction digits on the
// second call.
static double read_hex_digits(const char*& s, double value, int& count) {
  for (; hex_digit(*s) >= 0; ++s, ++count) value = value * 16.0 + hex_digit(*s);
  return value;
}

// "0x" numbers as the Lua library reads them (its own reading: the build's strtod is not asked
// for hexadecimal): digits, an optional fraction and a binary exponent "p".
static double lua_hex_number(const char* s, const char** end) {
  *end = s;
  while (lua_space(*s)) ++s;
  const bool negative = take_sign(s);
  if (!(s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))) return 0.0;
  s += 2;
  int digits = 0, fraction = 0;
  double value = read_hex_digits(s, 0.0, digits);
  if (*s == '.') {
    ++s;
    value = read_hex_digits(s, value, fraction);
  }
  // A bare "0x" or "0x." leaves *end at the start, so the caller rejects it.
  if (digits == 0 && fraction == 0) return 0.0;
  // Each fraction digit is four bits. For "0x1.8", the digits read as 0x18 = 24 with exponent -4,
  // giving 1.5; "0x1.8p1" gives 3.0.
  int exponent = fraction * -4;
  *end = s;
  // A 'p' without digits leaves *end before it, so the trailing 'p' makes the caller reject the
  // text.
  if (*s == 'p' || *s == 'P') {
    ++s;
    const bool negativeExponent = take_sign(s);
    if (*s >= '0' && *s <= '9') {
      int given = 0;
      // Held below overflow: past a few thousand every exponent gives infinity or zero.
      for (; *s >= '0' && *s <= '9'; ++s) given = given < 100000 ? given * 10 + (*s - '0') : given;
      exponent += negativeExponent ? -given : given;
      *end = s;
    }
  }
  return std::ldexp(negative ? -value : value, exponent);
}

std::optional<double> LuaTextNumber(const VelString& text) {
  std::string narrow;
  for (VelChar c : text) {
    // Lua stops at a zero byte and reads no number or space outside ASCII.
    if (c == 0 || static_cast<unsigned>(c) > 0x7F) return std::nullopt;
    narrow.push_back(static_cast<char>(c));
  }
  // Any 'n' or 'N' anywhere rejects the text, which covers "inf", "infinity" and "nan".
  if (narrow.find_first_of("nN") != std::string::npos) return std::nullopt;  // no "inf" or "nan"
  const char* s = narrow.c_str();
  const char* end = s;
  double value = 0.0;
  // Any 'x' selects the hex reader; text that then does not begin with "0x" yields no end advance
  // and so no number.
  if (narrow.find_first_of("xX") != std::string::npos) {
    value = lua_hex_number(s, &end);
  } else {
    char* stop = nullptr;
    value = std::strtod(s, &stop);
    end = stop;
  }
  // Empty or all-space text also lands here.
  if (end == s) return std::nullopt;
  while (lua_space(*end)) ++end;
  // Only trailing whitespace may follow the number: " 12 " gives 12, "12a" gives none.
  if (end != s + narrow.size()) return std::nullopt;
  return value;
}

// ---------------------------------------------------------------- switches

static bool starts_with_any(const VelString& arg, std::initializer_list<const VelChar*> prefixes, size_t length) {
  // The prefix must fill the first length characters, since callers then take arg.substr(length)
  // as the value.
  for (const VelChar* prefix : prefixes)
    if (arg.compare(0, length, prefix) == 0 && arg.size() >= length) return true;
  return false;
}

// ASCII letters only: the switches are ASCII, and no locale decides what a letter's case is.
static bool equals_ignoring_case(const VelString& text, const char* ascii) {
  size_t i = 0;
  for (; ascii[i]; ++i) {
    if (i >= text.size()) return false;
    VelChar c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<VelChar>(c - 'a' + 'A');
    char want = ascii[i];
    if (want >= 'a' && want <= 'z') want = static_cast<char>(want - 'a' + 'A');
    if (c != static_cast<VelChar>(static_cast<unsigned char>(want))) return false;
  }
  // Reaching the end of the pattern is not enough: longer text such as "/ALLUSERSX" fails here.
  return i == text.size();
}

// Tests run in order and the first match wins, so each argument sets at most one field; an
// unmatched argument is ignored without a note.
static void read_switch(CommandLineSwitches& out, const VelString& arg) {
  if (equals_ignoring_case(arg, "/ALLUSERS")) {
    out.scope = ScopeSwitch::kAllUsers;
  } else if (equals_ignoring_case(arg, "/CURRENTUSER")) {
    out.scope = ScopeSwitch::kCurrentUser;
  } else if (equals_ignoring_case(arg, "/ALLOWDOWNGRADE")) {
    out.allowDowngrade = true;
  } else if (arg == VEL_TEXT("/s") || arg == VEL_TEXT("-s")) {
    out.silent = true;
  } else if (arg == VEL_TEXT("/sUpdate") || arg == VEL_TEXT("-sUpdate")) {
    out.silentUpdate = true;
  } else if (arg == VEL_TEXT("/NormalUpdate")) {
    out.normalUpdate = true;
  } else if (arg == VEL_TEXT("/ForceUpdate")) {
    out.forceUpdate = true;
  } else if (starts_with_any(arg, {VEL_TEXT("-uid="), VEL_TEXT("-uid:"), VEL_TEXT("/uid:")}, 5)) {
    // A non-number keeps any earlier union id and only adds a note.
    if (const std::optional<double> uid = LuaTextNumber(arg.substr(5)))
      out.unionId = uid;
    else
      out.notes.push_back(VEL_TEXT("union id switch is not a number, ignored: ") + arg);
  } else if (starts_with_any(arg, {VEL_TEXT("-path="), VEL_TEXT("-path:"), VEL_TEXT("/path:")}, 6)) {
    out.installPath = arg.substr(6);
  } else if (starts_with_any(arg, {VEL_TEXT("/startup:")}, 9)) {
    out.startupGiven = true;
    // Unlike the union id, a non-number clears an earlier startup value.
    out.startup = LuaTextNumber(arg.substr(9));
  }
}

CommandLineSwitches ReadCommandLineSwitches(const std::vector<VelString>& arguments) {
  CommandLineSwitches switches;
  // Arguments are read in order, which is what lets a later switch override an earlier one.
  for (const VelString& arg : arguments) read_switch(switches, arg);
  return switches;
}

std::vector<SwitchGlobal> SwitchGlobals(const CommandLineSwitches& s) {
  std::vector<SwitchGlobal> globals;
  if (s.silent) globals.push_back({kVelGlobalSwitchSilent, true});
  if (s.silentUpdate) globals.push_back({kVelGlobalSwitchSilentUpdate, true});
  if (s.normalUpdate) globals.push_back({kVelGlobalSwitchNormalUpdate, true});
  if (s.forceUpdate) globals.push_back({kVelGlobalSwitchForceUpdate, true});
  if (s.unionId) globals.push_back({kVelGlobalSwitchUnionId, *s.unionId});
  if (s.installPath) globals.push_back({kVelGlobalSwitchInstallPath, *s.installPath});
  if (s.scope == ScopeSwitch::kAllUsers) globals.push_back({kVelGlobalSwitchAllUsers, true});
  if (s.scope == ScopeSwitch::kCurrentUser) globals.push_back({kVelGlobalSwitchCurrentUser, true});
  if (s.allowDowngrade) globals.push_back({kVelGlobalSwitchAllowDowngrade, true});
  // A startup switch that was not a number still gives the global, as false.
  if (s.startupGiven) {
    if (s.startup)
      globals.push_back({kVelGlobalSwitchStartup, *s.startup});
    else
      globals.push_back({kVelGlobalSwitchStartup, false});
  }
  return globals;
}
