// oggenc.h -- planar float samples into an Ogg Vorbis file (libvorbisenc), the same bytes
// for the same samples on every run: the stream's serial number is fixed; and back, for
// whoever checks what was played against the file.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// samples[c][i] is sample i of channel c, in -1 ... 1. Tags are (name, value) comment pairs.
// False with the reason in error when the encoder refuses the format or the file cannot be
// written.
bool encodeOggVorbis(const std::string& path, int rate, int channels, float quality, const float* const* samples,
                     int64_t frames, const std::vector<std::pair<const char*, const char*>>& tags,
                     std::string& error);

// The whole file (or its first maxFrames frames per channel, when maxFrames > 0) decoded by
// libvorbisfile to interleaved signed 16-bit little-endian samples, as the show plays them.
// Empty when the file cannot be opened as Ogg Vorbis.
std::vector<int16_t> decodeOggVorbis(const std::string& path, int64_t maxFrames = 0);
