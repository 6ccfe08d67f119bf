// imagecodecs.cpp - the one translation unit that compiles stb_image.
// Skin images are small: larger claims in a file's header are refused before any allocation.
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

