// velskincodecs.cpp - the third-party picture code the skin pipeline uses (nanosvg, stb_image_write),
// compiled as it comes, without the project's warning set.
#define SDLCALL
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#define NANOSVG_IMPLEMENTATION
#include <nanosvg/nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvg/nanosvgrast.h>
