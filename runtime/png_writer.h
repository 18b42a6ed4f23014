// PNG files from packed 8-bit RGB pixels, with our own minimal encoder: one IDAT chunk of
// stored (uncompressed) deflate blocks, and the CRC-32 and Adler-32 it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Checksums

// Both continue from a previous result, as zlib's crc32 and adler32 do: start a CRC-32
// with 0 and an Adler-32 with 1.
uint32_t fr_crc32(uint32_t crc, const unsigned char* data, size_t size);
uint32_t fr_adler32(uint32_t adler, const unsigned char* data, size_t size);

// Encoding

// Frames one chunk whose length bytes of data already sit at out + 8, so that the image
// data is never copied twice: writes the length and the type before the data and the CRC
// of type and data after it. Returns the end of the chunk (out + 12 + length).
unsigned char* write_chunk(unsigned char* out, const char* type, size_t length);

// Writes width x height pixels, 3 bytes each, rows top to bottom without padding, as
// path. Creates the missing parent directories. The file is complete when true is
// returned; otherwise error says why, and an existing regular file at path is left as it
// was whenever its directory lets us write the new image beside it first.
bool fr_write_png_rgb(const std::string& path, int width, int height,
                      const std::vector<unsigned char>& rgb, std::string& error);
