// A small ZIP writer for tests that need archives of their own making: stored
// or deflated members, optionally with a wrong CRC. Works natively and under
// Wine, where no zip program is at hand.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace zipwriter {

struct MEMBER {
    std::string name;
    std::string data;
    bool deflate = false;
    bool badCrc = false;   // declare a CRC the data does not have
};

inline void Put16(std::string& s, uint32_t v)
{
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>((v >> 8) & 0xff);
}
inline void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}

inline std::string Deflated(const std::string& data)
{
    z_stream z = {};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The bytes of an archive of the members, in that order.
inline std::string Archive(const std::vector<MEMBER>& members)
{
    const uint32_t dosTime = 0x52644000;   // 2021-03-04 08:00:00
    std::string out, directory;
    for (const MEMBER& m : members) {
        std::string packed = m.deflate ? Deflated(m.data) : m.data;
        uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
        if (m.badCrc)
            crc ^= 0x5a5a5a5a;
        uint32_t offset = static_cast<uint32_t>(out.size());
        uint16_t method = m.deflate ? 8 : 0;
        std::string common;   // from the method to the name's length
        Put16(common, method);
        Put32(common, dosTime);
        Put32(common, crc);
        Put32(common, static_cast<uint32_t>(packed.size()));
        Put32(common, static_cast<uint32_t>(m.data.size()));
        Put16(common, static_cast<uint32_t>(m.name.size()));
        Put16(common, 0);   // extra field length
        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        out += common + m.name + packed;

        Put32(directory, 0x02014b50);
        Put16(directory, 20);   // made by: FAT
        Put16(directory, 20);
        Put16(directory, 0);
        directory += common;
        Put16(directory, 0);    // comment
        Put16(directory, 0);    // disk
        Put16(directory, 0);    // internal attributes
        Put32(directory, m.name.empty() || m.name.back() != '/' ? 0x20 : 0x10);
        Put32(directory, offset);
        directory += m.name;
    }
    uint32_t at = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(members.size()));
    Put16(out, static_cast<uint32_t>(members.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, at);
    Put16(out, 0);
    return out;
}

inline bool Write(const std::string& path, const std::vector<MEMBER>& members)
{
    std::ofstream file(path, std::ios::binary);
    file << Archive(members);
    return static_cast<bool>(file);
}

} // namespace zipwriter
