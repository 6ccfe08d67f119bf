// velnanosvg.cpp - the packer's one unit compiling nanosvg's parser and rasteriser (built as they
// come: without our warnings, wrapping on signed overflow as in the toolkit's svgcodec.cpp). Other
// packer parts that rasterise SVG link this unit rather than compile nanosvg again.
#define SDLCALL
#include <cmath>
#include <cstdio>
#include <cstring>
#define NANOSVG_IMPLEMENTATION
#include <nanosvg/nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvg/nanosvgrast.h>
