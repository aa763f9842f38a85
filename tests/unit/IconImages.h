// Reads the images of an icon resource back into pixels, for the tests of the icons: the
// 16-colour bitmaps with their mask, and PNG images (8 bits per channel, RGBA, no interlace)
// through a small inflater of its own, so that the tests do not take the generator's word for
// what it wrote.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace icons {

// A default pixel is transparent black. Alpha runs from 0, transparent, to 255, opaque, and each
// reader below converts its own format to this channel order.
struct Pixel {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct Image {
    int width = 0, height = 0;
    std::vector<Pixel> pixels; // top row first
    // Rows lie one after another with no padding, so in an image 16 wide (3, 2) is element 2 * 16
    // + 3 = 35. Neither coordinate is checked; the caller keeps them inside width and height.
    const Pixel& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Assembles four bytes into a number: PNG stores them high byte first, the bitmap header low byte
// first. Bytes 00 00 00 0D read big-endian give 13, and 28 00 00 00 read little-endian give 40.
// Reading past the end throws std::out_of_range, because of at().
inline uint32_t ReadU32(const std::vector<unsigned char>& d, size_t at, bool bigEndian) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t byte = d.at(at + static_cast<size_t>(i));
        v |= bigEndian ? byte << (24 - 8 * i) : byte << (8 * i);
    }
    return v;
}

// An icon image in its bitmap form with 4 bits per pixel: header, 16-entry palette, colour
// rows and mask rows, both bottom-up. A pixel set in the mask is transparent.
inline std::optional<Image> ReadBitmap4(const std::vector<unsigned char>& d) {
    // The size is tested first, so the header fields can be indexed afterwards. 40 is the header's
    // length, which it also states in its first field, and 64 is 16 palette entries of 4 bytes.
    // Offset 14 holds the bits per pixel.
    if (d.size() < 40 + 64 || ReadU32(d, 0, false) != 40 || (d[14] | d[15] << 8) != 4) {
        return std::nullopt;
    }
    Image img;
    img.width = static_cast<int>(ReadU32(d, 4, false));
    // The header of an icon bitmap counts colour and mask rows together, so a 16-pixel image says
    // 32.
    img.height = static_cast<int>(ReadU32(d, 8, false)) / 2;
    // Both kinds of row are padded to a multiple of 4 bytes. A width of 16 needs 64 colour bits,
    // so 8 bytes, and 16 mask bits, rounded up to 4 bytes.
    const size_t colourRow = (static_cast<size_t>(img.width) * 4 + 31) / 32 * 4;
    const size_t maskRow = (static_cast<size_t>(img.width) + 31) / 32 * 4;
    const size_t colours = 40 + 64, mask = colours + colourRow * img.height;
    if (d.size() < mask + maskRow * img.height) {
        return std::nullopt;
    }
    img.pixels.resize(static_cast<size_t>(img.width) * img.height);
    for (int y = 0; y < img.height; ++y) {
        const size_t line = static_cast<size_t>(img.height - 1 - y);
        for (int x = 0; x < img.width; ++x) {
            // Two pixels share a byte with the left one in the high half: x = 5 is the low half of
            // byte 2. In the mask the leftmost pixel is the highest bit, so x = 10 is bit 5 of
            // byte 1.
            const unsigned char packed = d[colours + line * colourRow + x / 2];
            const unsigned index = x % 2 ? packed & 0xF : packed >> 4;
            const bool clear = (d[mask + line * maskRow + x / 8] >> (7 - x % 8)) & 1;
            Pixel& p = img.pixels[static_cast<size_t>(y) * img.width + x];
            // A palette entry is stored as blue, green, red and a fourth byte that is skipped.
            // Opacity comes from the mask alone.
            p.b = d[40 + index * 4];
            p.g = d[40 + index * 4 + 1];
            p.r = d[40 + index * 4 + 2];
            p.a = clear ? 0 : 255;
        }
    }
    return img;
}

// An icon image in its bitmap form with 32 bits per pixel: header, rows of blue, green, red
// and alpha bottom-up, then the mask (not read: the alpha says it all).
inline std::optional<Image> ReadBitmap32(const std::vector<unsigned char>& d) {
    if (d.size() < 40 || ReadU32(d, 0, false) != 40 || (d[14] | d[15] << 8) != 32) {
        return std::nullopt;
    }
    Image img;
    img.width = static_cast<int>(ReadU32(d, 4, false));
    img.height = static_cast<int>(ReadU32(d, 8, false)) / 2;
    const size_t mask = (static_cast<size_t>(img.width) + 31) / 32 * 4 * img.height;
    // The size has to match exactly, mask included, although the mask is not read. A 16 by 16
    // image takes 40 + 1024 + 64 = 1128 bytes.
    if (d.size() != 40 + static_cast<size_t>(img.width) * img.height * 4 + mask) {
        return std::nullopt;
    }
    for (int y = 0; y < img.height; ++y) {
        const size_t line = 40 + static_cast<size_t>(img.height - 1 - y) * img.width * 4;
        for (int x = 0; x < img.width; ++x) {
            const unsigned char* q = &d[line + static_cast<size_t>(x) * 4];
            img.pixels.push_back({q[2], q[1], q[0], q[3]});
        }
    }
    return img;
}

// Inflates a zlib stream; nullopt for a broken one.
class Inflater {
  public:
    // Keeps a reference to the input, which must outlive the inflater.
    explicit Inflater(const std::vector<unsigned char>& in) : in_(in) {}

    std::optional<std::vector<unsigned char>> Run() {
        // The low four bits of the first byte must name deflate, 8, and the two header bytes taken
        // as one big-endian number must divide by 31: 78 9C is 30876 = 31 * 996.
        if (in_.size() < 6 || (in_[0] & 0x0F) != 8 || ((in_[0] << 8) | in_[1]) % 31 != 0) {
            return std::nullopt;
        }
        at_ = 2;
        bool last = false;
        while (!last) {
            // Each block starts with a last-block bit and two type bits, read in this order. Type
            // 3 matches no branch, so ok stays false and the stream is refused.
            last = Bits(1) == 1;
            const unsigned type = Bits(2);
            bool ok = false;
            if (type == 0) {
                ok = Stored();
            } else if (type == 1) {
                std::array<uint8_t, 288> lit{};
                std::array<uint8_t, 30> dist{};
                for (size_t i = 0; i < 288; ++i) {
                    // The fixed code is given by its lengths alone; Huffman derives the codes. Of
                    // the 32 possible 5-bit distance codes 30 are filled in, so the other two find
                    // no symbol in Decode.
                    lit[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                }
                dist.fill(5);
                ok = Codes(Huffman(lit.data(), 288), Huffman(dist.data(), 30));
            } else if (type == 2) {
                ok = Dynamic();
            }
            if (!ok || failed_) {
                return std::nullopt;
            }
        }
        return out_;
    }

  private:
    // A canonical Huffman code, kept as the number of codes per length and the symbols sorted by
    // length, then by value. Lengths {2, 1, 3, 3} give one code of length 1, one of length 2, two
    // of length 3, and the symbols 1, 0, 2, 3. Lengths must stay below 16.
    struct Huffman {
        Huffman(const uint8_t* lengths, size_t n) : counts{}, symbols(n) {
            for (size_t i = 0; i < n; ++i) {
                ++counts[lengths[i]];
            }
            // Length 0 marks a symbol that has no code. Were these counted, the offsets of the
            // real codes would start too far along.
            counts[0] = 0;
            std::array<uint16_t, 16> offsets{};
            for (size_t len = 1; len < 16; ++len) {
                offsets[len] = static_cast<uint16_t>(offsets[len - 1] + counts[len - 1]);
            }
            for (size_t i = 0; i < n; ++i) {
                if (lengths[i] != 0) {
                    symbols[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
                }
            }
        }
        std::array<uint16_t, 16> counts;
        std::vector<uint16_t> symbols;
    };

    // Takes n bits, lowest first, so the first bit read becomes bit 0 of the result. At the end of
    // the input it sets failed_ and returns 0, which looks like data; callers have to test
    // failed_. Bits(0) consumes nothing.
    unsigned Bits(int n) {
        unsigned v = 0;
        for (int i = 0; i < n; ++i) {
            if (at_ >= in_.size()) {
                failed_ = true;
                return 0;
            }
            v |= ((in_[at_] >> bit_) & 1u) << i;
            if (++bit_ == 8) {
                bit_ = 0;
                ++at_;
            }
        }
        return v;
    }

    // Code bits arrive highest first, so they are added one at a time. first is the lowest code of
    // the current length and index its place in symbols. With the lengths {2, 1, 3, 3}, bits 1, 0
    // miss at length 1, then give code 2 with first 2 and index 1: symbol 0.
    int Decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= static_cast<int>(Bits(1));
            const int count = h.counts[static_cast<size_t>(len)];
            if (code - count < first) {
                return h.symbols[static_cast<size_t>(index + (code - first))];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        failed_ = true;
        return -1;
    }

    bool Stored() {
        // A stored block begins on a byte boundary, so what is left of a partly read byte is
        // dropped.
        if (bit_ != 0) {
            bit_ = 0;
            ++at_;
        }
        if (at_ + 4 > in_.size()) {
            return false;
        }
        const size_t len = in_[at_] | in_[at_ + 1] << 8;
        // Steps over the two length bytes and the two bytes of their complement, which is not
        // compared.
        at_ += 4;
        if (at_ + len > in_.size()) {
            return false;
        }
        out_.insert(out_.end(), in_.begin() + static_cast<std::ptrdiff_t>(at_),
                    in_.begin() + static_cast<std::ptrdiff_t>(at_ + len));
        at_ += len;
        return true;
    }

    bool Dynamic() {
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
        // The three counts are read in this order, giving 257 to 288, 1 to 32 and 4 to 19. Code
        // lengths that are not sent stay 0.
        const unsigned nlit = Bits(5) + 257, ndist = Bits(5) + 1, ncode = Bits(4) + 4;
        std::array<uint8_t, 19> codeLengths{};
        for (unsigned i = 0; i < ncode; ++i) {
            codeLengths[kOrder[i]] = static_cast<uint8_t>(Bits(3));
        }
        const Huffman lengthCode(codeLengths.data(), 19);
        std::vector<uint8_t> lengths;
        // Literal and distance lengths form one sequence, so a repeat may run across the border
        // between them. When Decode fails, its -1 is pushed as 255, but the loop then ends and the
        // check below returns before a table is built from it.
        while (lengths.size() < nlit + ndist && !failed_) {
            const int sym = Decode(lengthCode);
            if (sym < 16) {
                lengths.push_back(static_cast<uint8_t>(sym));
                continue;
            }
            if (sym == 16 && lengths.empty()) {
                return false;
            }
            const uint8_t repeat = sym == 16 ? lengths.back() : 0;
            // Symbol 16 repeats the previous length 3 to 6 times, 17 gives 3 to 10 zeros and 18
            // gives 11 to 138.
            const unsigned times = sym == 16 ? 3 + Bits(2) : sym == 17 ? 3 + Bits(3) : 11 + Bits(7);
            lengths.insert(lengths.end(), times, repeat);
        }
        if (failed_ || lengths.size() != nlit + ndist) {
            return false;
        }
        return Codes(Huffman(lengths.data(), nlit), Huffman(lengths.data() + nlit, ndist));
    }

    bool Codes(const Huffman& lit, const Huffman& dist) {
        static constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                     15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                     67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr uint16_t kDistBase[30] = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr uint8_t kDistExtra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                   4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                   9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            const int sym = Decode(lit);
            if (failed_ || sym < 0) {
                return false;
            }
            if (sym < 256) {
                out_.push_back(static_cast<unsigned char>(sym));
                continue;
            }
            if (sym == 256) {
                return true;
            }
            // The fixed code also has symbols 286 and 287, which would index past the 29 table
            // entries.
            if (sym > 285) {
                return false;
            }
            // The base is the shortest length of the symbol and the extra bits are added to it:
            // symbol 266 has base 13 and one extra bit, so 13 or 14. Distances work alike: symbol
            // 10 covers 33 to 48.
            const size_t length = kLengthBase[sym - 257] + Bits(kLengthExtra[sym - 257]);
            const int dsym = Decode(dist);
            if (dsym < 0 || dsym >= 30) {
                return false;
            }
            const size_t distance = kDistBase[dsym] + Bits(kDistExtra[dsym]);
            if (distance > out_.size()) {
                return false;
            }
            // Copied byte by byte because source and target may overlap: distance 1 with length 5
            // repeats the last byte five times.
            for (size_t i = 0; i < length; ++i) {
                out_.push_back(out_[out_.size() - distance]);
            }
        }
    }

    const std::vector<unsigned char>& in_;
    size_t at_ = 0;
    int bit_ = 0;
    bool failed_ = false;
    std::vector<unsigned char> out_;
};

inline bool IsPng(const std::vector<unsigned char>& d) {
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return d.size() >= 8 && std::equal(kSignature, kSignature + 8, d.begin());
}

// A PNG image of 8-bit RGBA; nullopt for anything else or a broken file.
inline std::optional<Image> ReadPng(const std::vector<unsigned char>& d) {
    if (!IsPng(d)) {
        return std::nullopt;
    }
    Image img;
    std::vector<unsigned char> packed;
    bool header = false;
    // Every chunk has 12 bytes around its data: length, type and checksum. The checksum is
    // skipped. The image data may be split over several IDAT chunks, which together make one zlib
    // stream and so are joined before inflating.
    for (size_t at = 8; at + 12 <= d.size();) {
        const size_t len = ReadU32(d, at, true);
        if (at + 12 + len > d.size()) {
            return std::nullopt;
        }
        const std::string type(d.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               d.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (type == "IHDR") {
            img.width = static_cast<int>(ReadU32(d, at + 8, true));
            img.height = static_cast<int>(ReadU32(d, at + 12, true));
            // 8 bits, colour with alpha, no interlace
            header = len == 13 && d[at + 16] == 8 && d[at + 17] == 6 && d[at + 20] == 0;
        } else if (type == "IDAT") {
            packed.insert(packed.end(), d.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          d.begin() + static_cast<std::ptrdiff_t>(at + 8 + len));
        }
        at += 12 + len;
    }
    if (!header || img.width <= 0 || img.height <= 0) {
        return std::nullopt;
    }
    std::optional<std::vector<unsigned char>> raw = Inflater(packed).Run();
    const size_t stride = static_cast<size_t>(img.width) * 4;
    // Each row carries a filter byte in front, so 16 by 16 pixels inflate to (64 + 1) * 16 = 1040
    // bytes.
    if (!raw || raw->size() != (stride + 1) * img.height) {
        return std::nullopt;
    }
    // The row above the first one counts as zeros, which the filters rely on.
    std::vector<unsigned char> prev(stride, 0), line(stride);
    for (int y = 0; y < img.height; ++y) {
        const unsigned char* row = raw->data() + static_cast<size_t>(y) * (stride + 1);
        const unsigned filter = row[0];
        for (size_t i = 0; i < stride; ++i) {
            // The neighbours are the same channel of the pixel to the left, above, and above left,
            // taken from rebuilt bytes and not from filtered ones.
            const int a = i >= 4 ? line[i - 4] : 0, b = prev[i], c = i >= 4 ? prev[i - 4] : 0;
            int p = 0;
            if (filter == 1) {
                p = a;
            } else if (filter == 2) {
                p = b;
            } else if (filter == 3) {
                p = (a + b) / 2;
            } else if (filter == 4) {
                // Picks the neighbour closest to left + above - above left, with ties going to
                // left, then above. For 10, 20 and 12 the estimate is 18, the distances are 8, 2
                // and 6, and above, 20, wins.
                const int e = a + b - c, pa = std::abs(e - a), pb = std::abs(e - b),
                          pc = std::abs(e - c);
                p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            } else if (filter != 0) {
                return std::nullopt;
            }
            // The sum wraps at 256, as the filter is defined: 250 + 10 gives 4.
            line[i] = static_cast<unsigned char>(row[1 + i] + p);
        }
        for (int x = 0; x < img.width; ++x) {
            const unsigned char* q = &line[static_cast<size_t>(x) * 4];
            img.pixels.push_back({q[0], q[1], q[2], q[3]});
        }
        prev = line;
    }
    return img;
}

} // namespace icons
