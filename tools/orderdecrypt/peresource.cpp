// peresource: walks a PE image's resource tree to one string table entry. The
// file is outside input: every offset is checked against the file's size.
#include "peresource.h"

#include <cstdint>

namespace {

const int RT_STRING_TYPE = 6;
const uint32_t SUBDIRECTORY = 0x80000000u;

class IMAGE {
public:
    explicit IMAGE(const std::string& bytes) : Bytes(bytes) {}
    bool Has(uint64_t at, uint64_t count) const { return at <= Bytes.size() && count <= Bytes.size() - at; }
    uint32_t U16(uint64_t at) const { return Has(at, 2) ? Byte(at) | Byte(at + 1) << 8 : 0; }
    uint32_t U32(uint64_t at) const { return Has(at, 4) ? U16(at) | U16(at + 2) << 16 : 0; }

private:
    uint32_t Byte(uint64_t at) const { return (unsigned char)Bytes[(size_t)at]; }
    const std::string& Bytes;
};

struct SECTION {
    uint32_t Rva, Size, Raw;
};

// File offset of the resource directory and the mapping of its RVAs.
struct LAYOUT {
    uint64_t SectionTable = 0;
    uint32_t Sections = 0;
    uint32_t ResourceRva = 0;
};

bool ReadLayout(const IMAGE& image, LAYOUT& layout, std::string& error)
{
    if (image.U16(0) != 0x5A4D) {   // "MZ"
        error = "not a Windows program or library (no MZ header)";
        return false;
    }
    uint64_t pe = image.U32(0x3C);
    if (!image.Has(pe, 24) || image.U32(pe) != 0x00004550) {   // "PE\0\0"
        error = "not a PE image";
        return false;
    }
    uint64_t optional = pe + 24;
    uint32_t optionalSize = image.U16(pe + 20);
    uint32_t magic = image.U16(optional);
    uint64_t directories = optional + (magic == 0x20B ? 112 : 96);   // PE32+ or PE32
    uint32_t count = image.U32(optional + (magic == 0x20B ? 108 : 92));
    if ((magic != 0x10B && magic != 0x20B) || count < 3 || directories + 3 * 8 > optional + optionalSize) {
        error = "the PE image has no resource directory";
        return false;
    }
    layout.ResourceRva = image.U32(directories + 2 * 8);
    layout.SectionTable = optional + optionalSize;
    layout.Sections = image.U16(pe + 6);
    if (layout.ResourceRva == 0) {
        error = "the PE image has no resources";
        return false;
    }
    return true;
}

// The file offset of an RVA, through the section that holds it; 0 when none.
uint64_t FileOffset(const IMAGE& image, const LAYOUT& layout, uint32_t rva)
{
    for (uint32_t i = 0; i < layout.Sections; ++i) {
        uint64_t s = layout.SectionTable + (uint64_t)i * 40;
        if (!image.Has(s, 40))
            return 0;
        SECTION section = {image.U32(s + 12), image.U32(s + 16), image.U32(s + 20)};
        if (rva >= section.Rva && (uint64_t)rva - section.Rva < section.Size)
            return (uint64_t)section.Raw + (rva - section.Rva);
    }
    return 0;
}

// The entry of directory (a file offset) with this id, or, with id -1, its
// first entry; returns the entry's offset field, or 0 when there is none.
uint32_t Entry(const IMAGE& image, uint64_t directory, int id)
{
    if (!image.Has(directory, 16))
        return 0;
    uint32_t named = image.U16(directory + 12), ids = image.U16(directory + 14);
    for (uint32_t i = 0; i < named + ids; ++i) {
        uint64_t e = directory + 16 + (uint64_t)i * 8;
        if (!image.Has(e, 8))
            return 0;
        uint32_t name = image.U32(e);
        if (id < 0 || (!(name & SUBDIRECTORY) && name == (uint32_t)id))
            return image.U32(e + 4);
    }
    return 0;
}

} // namespace

bool PeStringResource(const std::string& bytes, int id, std::string& text, std::string& error)
{
    IMAGE image(bytes);
    LAYOUT layout;
    if (!ReadLayout(image, layout, error))
        return false;
    uint64_t root = FileOffset(image, layout, layout.ResourceRva);
    if (root == 0 || id < 0 || id > 0xFFFF) {
        error = "the resources cannot be read";
        return false;
    }
    // Type, then name (string tables come in blocks of 16), then language.
    uint32_t type = Entry(image, root, RT_STRING_TYPE);
    uint32_t block = (type & SUBDIRECTORY) ? Entry(image, root + (type & ~SUBDIRECTORY), id / 16 + 1) : 0;
    uint32_t language = (block & SUBDIRECTORY) ? Entry(image, root + (block & ~SUBDIRECTORY), -1) : 0;
    if (language == 0 || (language & SUBDIRECTORY)) {
        error = "no string " + std::to_string(id) + " in the library";
        return false;
    }
    uint64_t data = root + language;
    uint64_t at = image.Has(data, 16) ? FileOffset(image, layout, image.U32(data)) : 0;
    uint64_t end = at + image.U32(data + 4);
    if (at == 0 || !image.Has(at, end - at)) {
        error = "the string table of string " + std::to_string(id) + " is damaged";
        return false;
    }
    // Sixteen counted UTF-16 strings; skip to ours.
    for (int i = 0; i < id % 16 && at + 2 <= end; ++i)
        at += 2 + 2 * (uint64_t)image.U16(at);
    uint32_t length = at + 2 <= end ? image.U16(at) : 0;
    if (at + 2 + 2 * (uint64_t)length > end || length == 0) {
        error = "no string " + std::to_string(id) + " in the library";
        return false;
    }
    text.clear();
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t c = image.U16(at + 2 + 2 * (uint64_t)i);
        if (c < 0x20 || c > 0x7E) {
            error = "string " + std::to_string(id) + " holds characters other than printable ASCII";
            return false;
        }
        text += (char)c;
    }
    return true;
}
