// imagecodecs.cpp - the one translation unit that compiles stb_image and nanosvg's parser.
// Skin images are small: larger claims in a file's header are refused before any allocation.
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define SDLCALL
#include <cstdio>
#include <cstring>
#include <cmath>
#define NANOSVG_IMPLEMENTATION
#include <nanosvg/nanosvg.h>
