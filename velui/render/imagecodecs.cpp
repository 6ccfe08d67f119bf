// imagecodecs.cpp - the one translation unit that compiles stb_image.
// Skin images are small: larger claims in a file's header are refused before any allocation.
#include <cstdlib>

#define STBI_NO_STDIO
// A skin's raster images are PNG, JPEG or BMP; the decoder's other formats are left out (its
// PNM reader, for one, overran its buffer on 16-bit samples converted to four channels).
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_MAX_DIMENSIONS 8192
// Zeroed allocations: a JPEG scan may name a Huffman table the file never defined, and the
// decoder then reads that table from its fresh state block as it is.
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(p, size) realloc(p, size)
#define STBI_FREE(p) free(p)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
