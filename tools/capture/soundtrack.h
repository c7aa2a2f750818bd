// soundtrack.h -- the show's Ogg soundtrack decoded to interleaved 16-bit PCM, looped the
// way the show plays it, for muxing into a capture.
#pragma once
#include <cstdint>
#include <vorbis/vorbisfile.h>

struct Soundtrack {
    OggVorbis_File file;
    bool open = false;
    int rate = 0;          // samples per second
    int channels = 0;
    int64_t total = 0;     // samples per channel in the whole track
};

// False (track left closed) when the file is missing, not Ogg Vorbis, or empty.
bool soundtrackOpen(Soundtrack& track, const char* path);
void soundtrackClose(Soundtrack& track);

// Positions the decoder at show sample `showSample` (looped into the track).
bool soundtrackSeek(Soundtrack& track, int64_t showSample);

// Decodes `count` samples per channel from the current position into out (count *
// channels values), starting over at the track's first sample when it ends. False on a
// decoding error (the rest of out is then silence).
bool soundtrackRead(Soundtrack& track, int16_t* out, int64_t count);
