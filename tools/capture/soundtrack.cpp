// soundtrack.cpp -- libvorbisfile decoding of the soundtrack for the capture's audio stream.
#include "tools/capture/soundtrack.h"
#include "tools/capture/capture.h"
#include <cstring>

bool soundtrackOpen(Soundtrack& track, const char* path)
{
    track.open = false;
    if (ov_fopen(path, &track.file) != 0)
        return false;
    vorbis_info* info = ov_info(&track.file, -1);
    ogg_int64_t total = ov_pcm_total(&track.file, -1);
    if (!info || info->channels < 1 || total <= 0) {
        ov_clear(&track.file);
        return false;
    }
    track.rate = int(info->rate);
    track.channels = info->channels;
    track.total = total;
    track.open = true;
    return true;
}

void soundtrackClose(Soundtrack& track)
{
    if (track.open)
        ov_clear(&track.file);
    track.open = false;
}

bool soundtrackSeek(Soundtrack& track, int64_t showSample)
{
    return ov_pcm_seek(&track.file, loopedSample(showSample, track.total)) == 0;
}

bool soundtrackRead(Soundtrack& track, int16_t* out, int64_t count)
{
    int64_t bytesLeft = count * track.channels * 2;
    char* at = reinterpret_cast<char*>(out);
    bool restarted = false;
    while (bytesLeft > 0) {
        int section = 0;
        int chunk = bytesLeft > 65536 ? 65536 : int(bytesLeft);
        long got = ov_read(&track.file, at, chunk, 0, 2, 1, &section);
        if (got == OV_HOLE)
            continue;  // a gap in the stream's pages: vorbisfile carries on after it
        if (got < 0 || (got == 0 && restarted)) {
            std::memset(at, 0, size_t(bytesLeft));
            return false;
        }
        if (got == 0) {
            // End of the track: it loops from its first sample, as the show plays it.
            if (ov_pcm_seek(&track.file, 0) != 0) {
                std::memset(at, 0, size_t(bytesLeft));
                return false;
            }
            restarted = true;
            continue;
        }
        restarted = false;
        at += got;
        bytesLeft -= got;
    }
    return true;
}
