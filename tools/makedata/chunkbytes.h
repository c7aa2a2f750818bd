// chunkbytes.h -- 3DS bytes: little-endian values and nested chunks whose length is
// patched in when they end. The data generator writes its meshes with it; tests build
// their hand-made and damaged files with it.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct ChunkBytes {
    std::vector<uint8_t> bytes;
    std::vector<size_t> open;

    ChunkBytes& u8(unsigned v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ChunkBytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    ChunkBytes& u32(uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    ChunkBytes& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // The characters and a NUL.
    ChunkBytes& text(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return u8(0);
    }
    // A chunk header whose length end() fills in.
    ChunkBytes& begin(unsigned id)
    {
        open.push_back(bytes.size());
        return u16(id).u32(0);
    }
    ChunkBytes& end()
    {
        const size_t at = open.back();
        open.pop_back();
        const uint32_t length = static_cast<uint32_t>(bytes.size() - at);
        for (int i = 0; i < 4; ++i)
            bytes[at + 2 + i] = static_cast<uint8_t>(length >> (8 * i));
        return *this;
    }
    // A chunk header with a length given by hand (the content follows).
    ChunkBytes& header(unsigned id, uint32_t length) { return u16(id).u32(length); }
};
