// oggenc.cpp -- the Vorbis analysis loop: headers, then blocks as the samples go in, then
// the end of the stream, each finished page written as it comes.
#include "tools/makedata/oggenc.h"
#include <vorbis/vorbisfile.h>
#include <algorithm>
#include <cstdio>
#include <vorbis/vorbisenc.h>

bool encodeOggVorbis(const std::string& path, int rate, int channels, float quality, const float* const* samples,
                     int64_t frames, const std::vector<std::pair<const char*, const char*>>& tags,
                     std::string& error)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    // A nonzero return means the encoder cannot take this rate, channel count and quality, and vi
    // still has to be cleared because it was initialised.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        error = "the Vorbis encoder refused " + std::to_string(rate) + " Hz with " + std::to_string(channels) +
                " channels";
        vorbis_info_clear(&vi);
        return false;
    }
    // The file is opened only after the format is accepted, so a refused format creates no file.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path;
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const auto& [name, value] : tags)
        vorbis_comment_add_tag(&vc, name, value);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4C41534B);
    bool ok = true;
    // After the first short write, ok stays false and later fwrite calls are skipped, while
    // encoding still runs on so every piece of state is released.
    auto writePage = [&](const ogg_page& page) {
        ok = ok && std::fwrite(page.header, 1, page.header_len, f) == static_cast<size_t>(page.header_len);
        ok = ok && std::fwrite(page.body, 1, page.body_len, f) == static_cast<size_t>(page.body_len);
    };
    ogg_page page;
    {
        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
        ogg_stream_packetin(&os, &header);
        ogg_stream_packetin(&os, &comments);
        ogg_stream_packetin(&os, &codebooks);
        // Flushing puts the three header packets on pages of their own, so the first audio packet
        // starts a new page.
        while (ogg_stream_flush(&os, &page) != 0)
            writePage(page);
    }
    const int chunk = 4096;
    int64_t done = 0;
    bool finished = false;
    while (!finished) {
        // count is at most 4096 frames: for example, 10000 frames go in as 4096, 4096, 1808 and
        // then 0.
        const int count = static_cast<int>(std::min<int64_t>(chunk, frames - done));
        if (count > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, count);
            for (int c = 0; c < channels; ++c)
                std::copy(samples[c] + done, samples[c] + done + count, buffer[c]);
            done += count;
        }
        // Writing zero frames tells the encoder the input has ended, so it emits its last blocks
        // and the end-of-stream packet.
        vorbis_analysis_wrote(&vd, std::max(count, 0));  // 0: the end of the stream
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // With a null packet, analysis leaves the packets to the bitrate manager, and
            // vorbis_bitrate_flushpacket then hands them out.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    writePage(page);
                    if (ogg_page_eos(&page))
                        finished = true;
                }
            }
        }
        // The zero-frame pass ends the loop even without an end-of-stream page, and the flush
        // below writes any partial page.
        if (count <= 0)
            finished = true;
    }
    while (ogg_stream_flush(&os, &page) != 0)
        writePage(page);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // ferror and fclose run before ok is tested, so the file is closed even after a failed write.
    ok = std::ferror(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

std::vector<int16_t> decodeOggVorbis(const std::string& path, int64_t maxFrames)
{
    std::vector<int16_t> samples;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0)
        return samples;
    vorbis_info* info = ov_info(&file, -1);
    const size_t channels = info ? size_t(info->channels) : 2;
    // If maxFrames is zero or less, there is no limit.
    const size_t wanted = maxFrames > 0 ? size_t(maxFrames) * channels : SIZE_MAX;
    char buffer[4096];
    int section;
    long got;
    // The arguments ask for little-endian, 2-byte, signed samples. The size is checked before each
    // read, so the last read can overshoot, and the resize below trims it.
    while (samples.size() < wanted && (got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) != 0) {
        if (got == OV_HOLE)
            continue;  // a gap between pages: vorbisfile carries on after it
        if (got < 0)
            break;
        const auto* s = reinterpret_cast<const int16_t*>(buffer);
        // got is in bytes: 4096 bytes give 2048 samples.
        samples.insert(samples.end(), s, s + got / 2);
    }
    ov_clear(&file);
    if (samples.size() > wanted)
        samples.resize(wanted);
    return samples;
}
