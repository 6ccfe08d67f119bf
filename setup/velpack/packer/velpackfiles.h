// velpackfiles.h - the packer's file reading and writing: whole files in, outputs written beside
// and then put in place, so an interrupted pack leaves no half-written setup program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A path from UTF-8 text, for std::filesystem and the streams (wide on Windows).
#include <filesystem>
std::filesystem::path VelPackPath(const std::string& utf8);

bool VelPackReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& message);
bool VelPackReadText(const std::string& path, std::string& text, std::string& message);

// Writes bytes to "<path>.part-<pid>" in the same folder (made when missing) and returns that
// name; the caller puts it in place with VelPackReplaceFile or removes it with VelPackRemove.
bool VelPackWriteBeside(const std::string& path, const std::vector<uint8_t>& bytes, std::string& written,
                        std::string& message);
void VelPackRemove(const std::string& path);

bool VelPackIsFolder(const std::string& path);
bool VelPackIsFile(const std::string& path);
// The last part of a path, either separator.
std::string VelPackFileName(const std::string& path);
