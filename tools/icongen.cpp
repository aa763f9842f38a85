// Draws the program's two icons and writes them as .ico files into the folder given on the
// command line:
//
//     icongen <folder>      writes <folder>/mainframe.ico and <folder>/tray.ico
//
// The generated files are kept in res/ so that the Windows build needs no host tool; a unit test
// runs this program and compares its output with them, so edit the pictures here and copy the
// output over the files in res/.
//
// Each icon holds a 32 x 32 and a 16 x 16 image with 4 bits per pixel in the standard 16-colour
// palette and a transparency mask.
#include <cstdint>
#include <cstdio>
#include <fstream>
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

std::vector<uint8_t> IconFile(const std::vector<std::vector<std::string>>& pictures) {
    std::vector<std::vector<uint8_t>> images;
    for (const auto& art : pictures) {
        images.push_back(IconImage(art));
    }
    std::vector<uint8_t> out;
    PutU16(out, 0); // reserved
    PutU16(out, 1); // an icon, not a cursor
    PutU16(out, static_cast<unsigned>(images.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<uint8_t>(pictures[i].size())); // width
        out.push_back(static_cast<uint8_t>(pictures[i].size())); // height
        out.push_back(16);                                       // colours
        out.push_back(0);                                        // reserved
        PutU16(out, 1);                                          // planes
        PutU16(out, 4);                                          // bits per pixel
        PutU32(out, static_cast<uint32_t>(images[i].size()));
        PutU32(out, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const auto& image : images) {
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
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
    if (argc != 2) {
        std::fprintf(stderr, "usage: icongen <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        Write(folder + "/mainframe.ico", IconFile({kPlainLarge, kSmall}));
        Write(folder + "/tray.ico", IconFile({kCheckeredLarge, kSmall}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "icongen: %s\n", e.what());
        return 1;
    }
    return 0;
}
