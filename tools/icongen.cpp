// Draws the program's two icons and writes them as .ico files into the folder given on the
// command line, and the installer's pictures as .bmp files:
//
//     icongen <folder>            writes <folder>/mainframe.ico and <folder>/tray.ico
//     icongen --installer <dir>   writes <dir>/header.bmp and <dir>/wizard.bmp
//
// The icons are kept in res/ so that the Windows build needs no host tool; a unit test runs this
// program and compares its output with them, so edit the pictures here and copy the output over
// the files in res/ (the target qm_icons does that). The installer's pictures are drawn when
// the installer is built.
//
// Each icon holds first a 32 x 32 and a 16 x 16 image with 4 bits per pixel in the standard
// 16-colour palette and a transparency mask, drawn pixel by pixel below; then the same picture
// at 20, 24, 32, 40, 48, 64 and 256 pixels with 8 bits of alpha, drawn from its outlines with
// smoothed edges and stored PNG-compressed, which the system loads for every size since
// Windows Vista. None of them is loaded at start at 96 DPI (the tray takes the 16-colour
// 16-pixel image, and the hidden frame's class has no icon), so none needs to be a bitmap.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The standard 16-colour palette as red, green, blue.
constexpr uint8_t kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
    {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0},
    {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x00},
    {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

// One character per pixel. A transparent pixel is black in the colour bitmap and set in the
// mask, which is what the system expects for an icon drawn over any background.
constexpr int kTransparent = -1;
int PaletteIndex(char c) {
    switch (c) {
    case '.':
        return kTransparent;
    case '#':
        return 0; // black
    case '=':
        return 8; // dark grey
    case '-':
        return 7; // light grey
    case 'W':
        return 15; // white
    default:
        throw std::runtime_error(std::string("unknown pixel character '") + c + "'");
    }
}

// The panel with its top line, crossed by the white band. The large image of the tray icon
// differs only in its checkered panel; both icons share the small image.
// clang-format off
const std::vector<std::string> kPlainLarge = {
    "..........................##....",
    ".........................#WW#...",
    "........................#WWWW#..",
    ".......................#WWWWWW#.",
    "......................#WWWWWWWW#",
    ".....................#WWWWWWWWW#",
    "....#################WWWWWWWWW#.",
    "....#--------------#WWWWWWWWW#..",
    "....#-------------#WWWWWWWWW#...",
    "....#============#WWWWWWWWW#....",
    "....#-----------#WWWWWWWWW##....",
    "....#----------#WWWWWWWWW#-#....",
    "....#---------#WWWWWWWWW#--#....",
    "....#--------#WWWWWWWWW#---#....",
    "....#-------#WWWWWWWWW#----#....",
    "....#------#WWWWWWWWW#-----#....",
    "....#-----#WWWWWWWWW#------#....",
    "....#----#WWWWWWWWW#-------#....",
    "....#---#WWWWWWWWW#--------#....",
    "....#--#WWWWWWWWW#---------#....",
    "....#-#WWWWWWWWW#----------#....",
    "....##WWWWWWWWW#-----------#....",
    "....#WWWWWWWWW#------------#....",
    "...#WWWWWWWWW#-------------#....",
    "..#WWWWWWWWW#--------------#....",
    ".#WWWWWWWWW#---------------#....",
    "#WWWWWWWWW#----------------#....",
    "#WWWWWWWW###################....",
    ".#WWWWWW#.......................",
    "..#WWWW#........................",
    "...#WW#.........................",
    "....##..........................",
};

const std::vector<std::string> kCheckeredLarge = {
    "..........................##....",
    ".........................#WW#...",
    "........................#WWWW#..",
    ".......................#WWWWWW#.",
    "......................#WWWWWWWW#",
    ".....................#WWWWWWWWW#",
    "....#################WWWWWWWWW#.",
    "....#-=-=-=-=-=-=-=#WWWWWWWWW#..",
    "....#=-=-=-=-=-=-=#WWWWWWWWW#...",
    "....#============#WWWWWWWWW#....",
    "....#=-=-=-=-=-=#WWWWWWWWW##....",
    "....#-=-=-=-=-=#WWWWWWWWW#=#....",
    "....#=-=-=-=-=#WWWWWWWWW#=-#....",
    "....#-=-=-=-=#WWWWWWWWW#=-=#....",
    "....#=-=-=-=#WWWWWWWWW#=-=-#....",
    "....#-=-=-=#WWWWWWWWW#=-=-=#....",
    "....#=-=-=#WWWWWWWWW#=-=-=-#....",
    "....#-=-=#WWWWWWWWW#=-=-=-=#....",
    "....#=-=#WWWWWWWWW#=-=-=-=-#....",
    "....#-=#WWWWWWWWW#=-=-=-=-=#....",
    "....#=#WWWWWWWWW#=-=-=-=-=-#....",
    "....##WWWWWWWWW#=-=-=-=-=-=#....",
    "....#WWWWWWWWW#=-=-=-=-=-=-#....",
    "...#WWWWWWWWW#=-=-=-=-=-=-=#....",
    "..#WWWWWWWWW#=-=-=-=-=-=-=-#....",
    ".#WWWWWWWWW#=-=-=-=-=-=-=-=#....",
    "#WWWWWWWWW#=-=-=-=-=-=-=-=-#....",
    "#WWWWWWWW###################....",
    ".#WWWWWW#.......................",
    "..#WWWW#........................",
    "...#WW#.........................",
    "....##..........................",
};

const std::vector<std::string> kSmall = {
    ".............#..",
    "............#W#.",
    "...........#WWW#",
    "..#########WWW#.",
    "..#------#WWW#..",
    "..#=====#WWW##..",
    "..#----#WWW#-#..",
    "..#---#WWW#--#..",
    "..#--#WWW#---#..",
    "..#-#WWW#----#..",
    "..##WWW#-----#..",
    "..#WWW#------#..",
    ".#WWW#-------#..",
    "#WWW##########..",
    ".#W#............",
    "..#.............",
};
// clang-format on

void PutU16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// The image as it is stored in an icon: a bitmap header with twice the height (colour bitmap
// and mask), the palette, the colour rows and the mask rows, both bottom-up, each row padded to
// 32 bits.
std::vector<uint8_t> IconImage(const std::vector<std::string>& art) {
    const size_t size = art.size();
    for (const std::string& row : art) {
        if (row.size() != size) {
            throw std::runtime_error("a picture must be square");
        }
    }
    const size_t colourRow = (size * 4 + 31) / 32 * 4;
    const size_t maskRow = (size + 31) / 32 * 4;
    std::vector<uint8_t> colour(colourRow * size), mask(maskRow * size);
    for (size_t y = 0; y < size; ++y) {
        const size_t line = size - 1 - y;
        for (size_t x = 0; x < size; ++x) {
            int index = PaletteIndex(art[y][x]);
            if (index == kTransparent) {
                mask[line * maskRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                index = 0;
            }
            colour[line * colourRow + x / 2] |= static_cast<uint8_t>(x % 2 ? index : index << 4);
        }
    }
    std::vector<uint8_t> out;
    PutU32(out, 40); // header size
    PutU32(out, static_cast<uint32_t>(size));
    PutU32(out, static_cast<uint32_t>(size * 2));
    PutU16(out, 1); // planes
    PutU16(out, 4); // bits per pixel
    PutU32(out, 0); // no compression
    PutU32(out, static_cast<uint32_t>(colour.size() + mask.size()));
    PutU32(out, 0); // horizontal resolution
    PutU32(out, 0); // vertical resolution
    PutU32(out, 0); // colours used: all of the palette
    PutU32(out, 0); // important colours: all
    for (const auto& rgb : kPalette) {
        out.push_back(rgb[2]);
        out.push_back(rgb[1]);
        out.push_back(rgb[0]);
        out.push_back(0);
    }
    out.insert(out.end(), colour.begin(), colour.end());
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

// ---- The picture drawn from its outlines --------------------------------------------------

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

constexpr Rgba kBlack{0x00, 0x00, 0x00, 0xFF};
constexpr Rgba kDarkGrey{0x80, 0x80, 0x80, 0xFF};
constexpr Rgba kLightGrey{0xC0, 0xC0, 0xC0, 0xFF};
constexpr Rgba kWhite{0xFF, 0xFF, 0xFF, 0xFF};
constexpr Rgba kClear{};

// The picture's shapes at `size` pixels, after the 32-pixel drawing above: the panel's edges
// fall on whole pixels, its outline and top line are whole pixels thick, and the band runs along
// the diagonal from the lower left to the upper right corner, a rectangle turned by 45 degrees
// whose far ends reach past the picture.
class Picture {
  public:
    Picture(int size, bool checkered) : size_(size), checkered_(checkered) {
        const double s = size / 32.0;
        line_ = size <= 48 ? 1 : size < 128 ? 2 : static_cast<int>(std::lround(size / 40.0));
        left_ = static_cast<int>(std::lround(4 * s));
        top_ = static_cast<int>(std::lround(6 * s));
        right_ = static_cast<int>(std::lround(28 * s));
        bottom_ = static_cast<int>(std::lround(28 * s));
        topLine_ = static_cast<int>(std::lround(9 * s));
        cell_ = std::max(1, static_cast<int>(std::lround(s / 2)));
        // The band in the turned coordinates u = x + y (across it) and v = x - y (along it).
        bandNear_ = 26.5 * s;
        bandFar_ = 37.5 * s;
        bandEnd_ = 27.5 * s;
        bandLine_ = line_ * std::sqrt(2.0);
        // Each outline of the band centred on a diagonal row of pixel centres, where u and v
        // are whole numbers: a staircase of dark pixels, not two half-dark ones.
        auto snap = [this](double edge, double inward) {
            return std::round(edge + inward * bandLine_ / 2) - inward * bandLine_ / 2;
        };
        bandNear_ = snap(bandNear_, 1);
        bandFar_ = snap(bandFar_, -1);
        bandEnd_ = snap(bandEnd_, -1);
    }

    // The colour at the point (x, y), in pixels from the top left corner.
    Rgba At(double x, double y) const {
        const double u = x + y, v = x - y;
        if (u >= bandNear_ && u <= bandFar_ && std::fabs(v) <= bandEnd_) {
            const bool inside = u >= bandNear_ + bandLine_ && u <= bandFar_ - bandLine_ &&
                                std::fabs(v) <= bandEnd_ - bandLine_;
            return inside ? kWhite : kBlack;
        }
        if (x < left_ || x >= right_ || y < top_ || y >= bottom_) {
            return kClear;
        }
        const int px = static_cast<int>(x), py = static_cast<int>(y);
        if (px < left_ + line_ || px >= right_ - line_ || py < top_ + line_ ||
            py >= bottom_ - line_) {
            return kBlack;
        }
        if (py >= topLine_ && py < topLine_ + line_) {
            return kDarkGrey;
        }
        if (checkered_ && (px / cell_ + py / cell_) % 2 != 0) {
            return kDarkGrey;
        }
        return kLightGrey;
    }

    int Size() const { return size_; }

  private:
    int size_;
    bool checkered_;
    int line_, left_, top_, right_, bottom_, topLine_, cell_;
    double bandNear_, bandFar_, bandEnd_, bandLine_;
};

// The picture's pixels, top row first, each the mean of 8 x 8 points inside it (colours
// weighted by their coverage), with straight (not premultiplied) alpha.
std::vector<Rgba> Draw(const Picture& picture) {
    constexpr int kSamples = 8;
    const int size = picture.Size();
    std::vector<Rgba> pixels(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            unsigned r = 0, g = 0, b = 0, a = 0;
            for (int j = 0; j < kSamples; ++j) {
                for (int i = 0; i < kSamples; ++i) {
                    const Rgba c = picture.At(x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            Rgba& out = pixels[static_cast<size_t>(y) * size + x];
            if (a != 0) {
                out.r = static_cast<uint8_t>((r + a / 2) / a);
                out.g = static_cast<uint8_t>((g + a / 2) / a);
                out.b = static_cast<uint8_t>((b + a / 2) / a);
                out.a = static_cast<uint8_t>((a + kSamples * kSamples / 2) / (kSamples * kSamples));
            }
        }
    }
    return pixels;
}

// ---- PNG --------------------------------------------------------------------------------

void PutU32BigEndian(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

uint32_t Crc32(const uint8_t* data, size_t n) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// Bits into bytes, the lowest bit first, as the deflate format packs them.
class BitWriter {
  public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            Bit((value >> i) & 1);
        }
    }
    // A Huffman code, which the format stores from its highest bit down.
    void Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            Bit((code >> i) & 1);
        }
    }
    void Flush() {
        if (used_ != 0) {
            out_.push_back(byte_);
            byte_ = 0;
            used_ = 0;
        }
    }

  private:
    void Bit(uint32_t bit) {
        byte_ = static_cast<uint8_t>(byte_ | bit << used_);
        if (++used_ == 8) {
            Flush();
        }
    }
    std::vector<uint8_t>& out_;
    uint8_t byte_ = 0;
    int used_ = 0;
};

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// A literal or length symbol in the fixed code table of the deflate format.
void FixedSymbol(BitWriter& bits, unsigned symbol) {
    if (symbol < 144) {
        bits.Code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        bits.Code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        bits.Code(symbol - 256, 7);
    } else {
        bits.Code(0xC0 + symbol - 280, 8);
    }
}

// One deflate block with the fixed codes; repeats are found through chains of earlier places
// with the same three bytes, the longest of the nearest 4096 taken.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
    constexpr size_t kWindow = 32768, kMaxLength = 258, kMinLength = 3, kChain = 4096;
    std::vector<uint8_t> out;
    BitWriter bits(out);
    bits.Bits(1, 1); // the last block
    bits.Bits(1, 2); // fixed codes
    std::vector<int64_t> head(1 << 16, -1), previous(data.size(), -1);
    auto hash = [&](size_t at) {
        return ((data[at] << 10) ^ (data[at + 1] << 5) ^ data[at + 2]) & 0xFFFF;
    };
    auto insert = [&](size_t at) {
        if (at + kMinLength <= data.size()) {
            const unsigned h = hash(at);
            previous[at] = head[h];
            head[h] = static_cast<int64_t>(at);
        }
    };
    size_t at = 0;
    while (at < data.size()) {
        size_t bestLength = 0, bestDistance = 0;
        if (at + kMinLength <= data.size()) {
            const size_t limit = std::min(kMaxLength, data.size() - at);
            size_t tries = 0;
            for (int64_t from = head[hash(at)];
                 from >= 0 && at - static_cast<size_t>(from) <= kWindow && tries < kChain;
                 from = previous[static_cast<size_t>(from)], ++tries) {
                size_t length = 0;
                while (length < limit &&
                       data[static_cast<size_t>(from) + length] == data[at + length]) {
                    ++length;
                }
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = at - static_cast<size_t>(from);
                    if (length == limit) {
                        break;
                    }
                }
            }
        }
        if (bestLength >= kMinLength) {
            int code = 28;
            while (kLengthBase[code] > bestLength) {
                --code;
            }
            FixedSymbol(bits, 257 + static_cast<unsigned>(code));
            bits.Bits(static_cast<uint32_t>(bestLength - kLengthBase[code]), kLengthExtra[code]);
            int dcode = 29;
            while (kDistanceBase[dcode] > bestDistance) {
                --dcode;
            }
            bits.Code(static_cast<uint32_t>(dcode), 5);
            bits.Bits(static_cast<uint32_t>(bestDistance - kDistanceBase[dcode]),
                      kDistanceExtra[dcode]);
            for (size_t i = 0; i < bestLength; ++i) {
                insert(at + i);
            }
            at += bestLength;
        } else {
            FixedSymbol(bits, data[at]);
            insert(at);
            ++at;
        }
    }
    FixedSymbol(bits, 256); // end of block
    bits.Flush();
    return out;
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out = {0x78, 0x01}; // deflate, 32 KB window, no dictionary
    const std::vector<uint8_t> packed = Deflate(data);
    out.insert(out.end(), packed.begin(), packed.end());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutU32BigEndian(out, b << 16 | a);
    return out;
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    PutU32BigEndian(out, static_cast<uint32_t>(body.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    PutU32BigEndian(out, Crc32(out.data() + start, out.size() - start));
}

// The pixels as a PNG file: 8 bits per channel with alpha, each row with the filter whose
// output has the smallest sum of magnitudes.
std::vector<uint8_t> Png(const std::vector<Rgba>& pixels, int size) {
    const size_t stride = static_cast<size_t>(size) * 4;
    std::vector<uint8_t> raw(stride * size);
    for (size_t i = 0; i < pixels.size(); ++i) {
        raw[i * 4] = pixels[i].r;
        raw[i * 4 + 1] = pixels[i].g;
        raw[i * 4 + 2] = pixels[i].b;
        raw[i * 4 + 3] = pixels[i].a;
    }
    std::vector<uint8_t> filtered;
    std::vector<uint8_t> zero(stride, 0), row(stride);
    for (size_t y = 0; y < static_cast<size_t>(size); ++y) {
        const uint8_t* line = &raw[y * stride];
        const uint8_t* up = y == 0 ? zero.data() : &raw[(y - 1) * stride];
        std::vector<uint8_t> best;
        unsigned bestType = 0;
        uint64_t bestCost = UINT64_MAX;
        for (unsigned type = 0; type < 5; ++type) {
            uint64_t cost = 0;
            for (size_t i = 0; i < stride; ++i) {
                const int a = i >= 4 ? line[i - 4] : 0;
                const int b = up[i];
                const int c = i >= 4 ? up[i - 4] : 0;
                int predicted = 0;
                switch (type) {
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    predicted = (a + b) / 2;
                    break;
                case 4: {
                    const int p = a + b - c;
                    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default:
                    break;
                }
                row[i] = static_cast<uint8_t>(line[i] - predicted);
                cost += row[i] < 128 ? row[i] : 256 - row[i];
            }
            if (cost < bestCost) {
                bestCost = cost;
                bestType = type;
                best = row;
            }
        }
        filtered.push_back(static_cast<uint8_t>(bestType));
        filtered.insert(filtered.end(), best.begin(), best.end());
    }
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutU32BigEndian(header, static_cast<uint32_t>(size));
    PutU32BigEndian(header, static_cast<uint32_t>(size));
    header.insert(header.end(),
                  {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, standard filters, no interlace
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", Zlib(filtered));
    Chunk(out, "IEND", {});
    return out;
}

// ---- Icon files ---------------------------------------------------------------------------

// An image of an icon file as its directory describes it.
struct IconFileImage {
    int size;
    int colours; // 16, or 0 for more than 256
    int bitCount;
    std::vector<uint8_t> data;
};

// The sizes of the smoothed images.
constexpr int kAlphaSizes[] = {20, 24, 32, 40, 48, 64, 256};
std::vector<IconFileImage> IconImages(const std::vector<std::vector<std::string>>& pictures,
                                      bool checkered) {
    std::vector<IconFileImage> images;
    for (const auto& art : pictures) {
        images.push_back({static_cast<int>(art.size()), 16, 4, IconImage(art)});
    }
    for (int size : kAlphaSizes) {
        const std::vector<Rgba> pixels = Draw(Picture(size, checkered));
        images.push_back({size, 0, 32, Png(pixels, size)});
    }
    return images;
}

std::vector<uint8_t> IconFile(const std::vector<IconFileImage>& images) {
    std::vector<uint8_t> out;
    PutU16(out, 0); // reserved
    PutU16(out, 1); // an icon, not a cursor
    PutU16(out, static_cast<unsigned>(images.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const IconFileImage& image : images) {
        out.push_back(static_cast<uint8_t>(image.size & 0xFF)); // width, 0 for 256
        out.push_back(static_cast<uint8_t>(image.size & 0xFF)); // height
        out.push_back(static_cast<uint8_t>(image.colours));
        out.push_back(0); // reserved
        PutU16(out, 1);   // planes
        PutU16(out, static_cast<unsigned>(image.bitCount));
        PutU32(out, static_cast<uint32_t>(image.data.size()));
        PutU32(out, offset);
        offset += static_cast<uint32_t>(image.data.size());
    }
    for (const IconFileImage& image : images) {
        out.insert(out.end(), image.data.begin(), image.data.end());
    }
    return out;
}

// ---- The installer's pictures ---------------------------------------------------------

struct Rgb {
    uint8_t r, g, b;
};

// A picture of the installer's: an opaque canvas that the icon is laid onto.
class Canvas {
  public:
    Canvas(int width, int height) : width_(width), height_(height), pixels_(width * height) {}

    void Fill(const std::function<Rgb(int x, int y)>& colour) {
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                pixels_[static_cast<size_t>(y) * width_ + x] = colour(x, y);
            }
        }
    }

    // The picture drawn at `size` pixels with its top left corner at (left, top), blended by
    // its alpha over what is there.
    void Lay(const Picture& picture, int left, int top) {
        const int size = picture.Size();
        const std::vector<Rgba> image = Draw(picture);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const int cx = left + x, cy = top + y;
                if (cx < 0 || cy < 0 || cx >= width_ || cy >= height_) {
                    continue;
                }
                const Rgba& c = image[static_cast<size_t>(y) * size + x];
                Rgb& under = pixels_[static_cast<size_t>(cy) * width_ + cx];
                auto mix = [&](uint8_t top, uint8_t bottom) {
                    return static_cast<uint8_t>((top * c.a + bottom * (255 - c.a) + 127) / 255);
                };
                under = {mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b)};
            }
        }
    }

    // As a 24-bit bitmap file, rows bottom-up and padded to 32 bits.
    std::vector<uint8_t> Bmp() const {
        const size_t row = (static_cast<size_t>(width_) * 3 + 3) / 4 * 4;
        const size_t bits = row * height_;
        std::vector<uint8_t> out = {'B', 'M'};
        PutU32(out, static_cast<uint32_t>(14 + 40 + bits));
        PutU32(out, 0);       // reserved
        PutU32(out, 14 + 40); // where the pixels start
        PutU32(out, 40);
        PutU32(out, static_cast<uint32_t>(width_));
        PutU32(out, static_cast<uint32_t>(height_));
        PutU16(out, 1);
        PutU16(out, 24);
        PutU32(out, 0); // no compression
        PutU32(out, static_cast<uint32_t>(bits));
        PutU32(out, 2835); // 72 dots per inch, as pixels per metre
        PutU32(out, 2835);
        PutU32(out, 0);
        PutU32(out, 0);
        for (int y = height_ - 1; y >= 0; --y) {
            for (int x = 0; x < width_; ++x) {
                const Rgb& p = pixels_[static_cast<size_t>(y) * width_ + x];
                out.insert(out.end(), {p.b, p.g, p.r});
            }
            out.insert(out.end(), row - static_cast<size_t>(width_) * 3, 0);
        }
        return out;
    }

  private:
    int width_, height_;
    std::vector<Rgb> pixels_;
};

// The header of the installer's pages (150 x 57, shown at the header's right on white) and
// the side picture of its welcome and finish pages (164 x 314): the program's icon on the
// header's white, and large on a blue that darkens downwards.
std::vector<uint8_t> HeaderPicture() {
    Canvas canvas(150, 57);
    canvas.Fill([](int, int) { return Rgb{0xFF, 0xFF, 0xFF}; });
    // Small enough to stay whole where the page stretches the header to fit its control,
    // which cuts off its top and bottom rows.
    canvas.Lay(Picture(40, false), 150 - 40 - 8, (57 - 40) / 2);
    return canvas.Bmp();
}

std::vector<uint8_t> WizardPicture() {
    Canvas canvas(164, 314);
    canvas.Fill([](int, int y) {
        auto shade = [y](int top, int bottom) {
            return static_cast<uint8_t>(top + (bottom - top) * y / 313);
        };
        return Rgb{shade(0x2E, 0x12), shade(0x6E, 0x35), shade(0xA5, 0x5E)};
    });
    canvas.Lay(Picture(128, false), (164 - 128) / 2, 36);
    return canvas.Bmp();
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace

int main(int argc, char** argv) {
    const bool installer = argc == 3 && std::string(argv[1]) == "--installer";
    if (argc != 2 && !installer) {
        std::fprintf(stderr, "usage: icongen <output folder>\n"
                             "       icongen --installer <output folder>\n");
        return 2;
    }
    const std::string folder = argv[argc - 1];
    try {
        if (installer) {
            Write(folder + "/header.bmp", HeaderPicture());
            Write(folder + "/wizard.bmp", WizardPicture());
        } else {
            Write(folder + "/mainframe.ico", IconFile(IconImages({kPlainLarge, kSmall}, false)));
            Write(folder + "/tray.ico", IconFile(IconImages({kCheckeredLarge, kSmall}, true)));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "icongen: %s\n", e.what());
        return 1;
    }
    return 0;
}
