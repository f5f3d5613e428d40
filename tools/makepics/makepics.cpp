// makepics DATA_DIR [EXAMPLE_DIR]: draws the show's pictures procedurally.
//
// Every GIF shares one palette: entry 0 black, 1..131 four ramps of picture
// colours (wood, brick, stone, sky), 132..255 exactly the shade ramps that
// the shaded surfaces use. So loading any of these pictures keeps shaded
// surfaces right, and a PXM drawn in the wood ramp looks the same under any
// of them. logo.pxm is drawn for the adapter's default palette instead: its
// scene loads no picture.
//
// DATA_DIR gets crate.gif, sky.gif and logo.pxm; EXAMPLE_DIR, if given, the
// example scene's sky.gif, brick.gif, marble.gif and tex/wood.pxm.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>


namespace {

constexpr double PI = 3.14159265358979323846;

// ---- the show palette (6-bit components) ----

struct Rgb {
    double r, g, b;
};

struct Ramp {
    int first, count;
};

constexpr Ramp WOOD{1, 24};
constexpr Ramp BRICK{25, 24};
constexpr Ramp STONE{49, 32};
constexpr Ramp SKY{81, 51};   // up to 131: 132 on belongs to the shade ramps

Rgb lerp(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Colour at t in 0..1 along a path of key colours.
Rgb along(const std::vector<Rgb> &keys, double t) {
    const double at = std::clamp(t, 0.0, 1.0) * static_cast<double>(keys.size() - 1);
    const size_t i = std::min(static_cast<size_t>(at), keys.size() - 2);
    return lerp(keys[i], keys[i + 1], at - static_cast<double>(i));
}

void fill_ramp(std::array<std::uint8_t, 768> &pal, Ramp ramp, const std::vector<Rgb> &keys) {
    for (int k = 0; k < ramp.count; k++) {
        Rgb c = along(keys, static_cast<double>(k) / (ramp.count - 1));
        std::uint8_t *e = &pal[3 * (ramp.first + k)];
        e[0] = static_cast<std::uint8_t>(std::lround(std::clamp(c.r, 0.0, 63.0)));
        e[1] = static_cast<std::uint8_t>(std::lround(std::clamp(c.g, 0.0, 63.0)));
        e[2] = static_cast<std::uint8_t>(std::lround(std::clamp(c.b, 0.0, 63.0)));
    }
}

std::array<std::uint8_t, 768> show_palette() {
    std::array<std::uint8_t, 768> pal{};
    fill_ramp(pal, WOOD, {{9, 4, 1}, {24, 13, 5}, {38, 24, 11}, {52, 37, 20}});
    fill_ramp(pal, BRICK, {{14, 3, 2}, {32, 9, 5}, {46, 18, 10}, {56, 30, 20}});
    fill_ramp(pal, STONE, {{8, 8, 9}, {28, 28, 30}, {48, 48, 48}, {62, 61, 58}});
    fill_ramp(pal, SKY, {{0, 0, 3}, {4, 4, 16}, {10, 10, 32}, {26, 10, 38}, {46, 16, 42}, {58, 38, 50}, {63, 58, 60}});
    // The shade ramps, as the shaded surfaces expect them.
    for (int i = 1; i <= 31; i++) {
        const std::uint8_t v = static_cast<std::uint8_t>(20 + i);
        const std::uint8_t ramps[4][3] = {{v, 0, 0}, {0, v, 0}, {0, 0, v}, {v, v, v}};
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 3; c++)
                pal[3 * (131 + 31 * r + i) + c] = ramps[r][c];
    }
    return pal;
}

// ---- noise ----

double lattice(int x, int y, unsigned seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                      seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / static_cast<double>(0x1000000);
}

// Smooth value noise; a period above 0 makes it tile.
double value_noise(double x, double y, int period, unsigned seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    int x1 = x0 + 1, y1 = y0 + 1;
    if (period > 0) {
        auto wrap = [period](int v) { return ((v % period) + period) % period; };
        x0 = wrap(x0), x1 = wrap(x1), y0 = wrap(y0), y1 = wrap(y1);
    }
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    const double sx = smooth(x - fx), sy = smooth(y - fy);
    const double top = lattice(x0, y0, seed) + (lattice(x1, y0, seed) - lattice(x0, y0, seed)) * sx;
    const double bottom = lattice(x0, y1, seed) + (lattice(x1, y1, seed) - lattice(x0, y1, seed)) * sx;
    return top + (bottom - top) * sy;
}

double fbm(double x, double y, int octaves, int period, unsigned seed) {
    double sum = 0, amplitude = 0.5, norm = 0;
    for (int o = 0; o < octaves; o++) {
        sum += amplitude * value_noise(x, y, period, seed + 17u * o);
        norm += amplitude;
        amplitude *= 0.5;
        x *= 2, y *= 2;
        if (period > 0)
            period *= 2;
    }
    return sum / norm;
}

// ---- pictures ----

struct Picture {
    int width, height;
    std::vector<std::uint8_t> pixels;
    Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    std::uint8_t &at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Ordered dithering between the steps of a ramp.
constexpr int BAYER[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

std::uint8_t shade(Ramp ramp, double t, int x, int y) {
    const double threshold = (BAYER[y & 3][x & 3] + 0.5) / 16.0;
    const int k = static_cast<int>(std::floor(std::clamp(t, 0.0, 1.0) * (ramp.count - 1) + threshold));
    return static_cast<std::uint8_t>(ramp.first + std::clamp(k, 0, ramp.count - 1));
}

// Wood grain: u runs along the grain, v across it.
double grain(double u, double v, unsigned seed) {
    const double warp = fbm(u / 24.0, v / 6.0, 3, 0, seed);
    const double rings = 0.5 + 0.5 * std::sin(v * 0.9 + warp * 9.0);
    const double fibre = value_noise(u / 3.0, v * 1.5, 0, seed + 5);
    return 0.30 + 0.32 * rings + 0.18 * fibre;
}

Picture crate() {
    Picture p(64, 64);
    constexpr int BORDER = 7;
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            double t;
            const bool frame = x < BORDER || x >= 64 - BORDER || y < BORDER || y >= 64 - BORDER;
            // The brace from the lower left to the upper right corner.
            const double brace = std::abs((x + y) - 63.0) / std::sqrt(2.0);
            if (frame) {
                const bool sideways = (y < BORDER || y >= 64 - BORDER) && x >= 2 && x < 62;
                t = sideways ? grain(x, y, 11) : grain(y, x, 12);
                const int edge = std::min({x, y, 63 - x, 63 - y});
                const int inner = BORDER - 1 - edge;
                if (edge == 0 || inner == 0)
                    t -= 0.25;   // the board's outline
                else if (x < BORDER ? x == 1 : y == 1)
                    t += 0.12;   // light catches the upper and left rims
                // Nails near the corners.
                const int cx = x < 32 ? 3 : 60, cy = y < 32 ? 3 : 60;
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 1)
                    t = (x == cx && y == cy) ? 0.95 : 0.05;
            } else if (brace < 4.5) {
                t = grain((x - y) / 1.4, brace, 13) + 0.08;
                if (brace > 3.6)
                    t -= 0.3;
            } else {
                // Vertical planks behind, a little darker, with seams.
                const int plank = (x - BORDER) / 10;
                t = grain(y + plank * 37, x, 20 + plank) - 0.08;
                if ((x - BORDER) % 10 == 0)
                    t -= 0.28;
                t -= 0.10 * std::clamp(6.0 - brace, 0.0, 1.5);   // the brace's shadow
            }
            p.at(x, y) = shade(WOOD, t, x, y);
        }
    }
    return p;
}

Picture brick() {
    Picture p(64, 64);
    constexpr int BRICK_W = 16, BRICK_H = 8;
    for (int y = 0; y < 64; y++) {
        const int row = y / BRICK_H;
        const int shift = (row & 1) * (BRICK_W / 2);
        for (int x = 0; x < 64; x++) {
            const int bx = (x + shift) % BRICK_W, by = y % BRICK_H;
            const int column = ((x + shift) / BRICK_W) % (64 / BRICK_W);
            if (bx == 0 || by == 0) {
                // Mortar: rough mid grey, darker where it meets a brick's shadow.
                double t = 0.45 + 0.2 * fbm(x / 4.0, y / 4.0, 2, 16, 31);
                if (bx == 1 || by == 1)
                    t -= 0.1;
                p.at(x, y) = shade(STONE, t, x, y);
                continue;
            }
            double t = 0.35 + 0.3 * lattice(column, row, 33) + 0.25 * (fbm(x / 5.0, y / 5.0, 3, 13, 34) - 0.5) +
                       0.12 * (value_noise(x * 1.7, y * 1.7, 0, 35) - 0.5);
            if (by == 1 || bx == 1)
                t += 0.15;   // lit upper and left edges
            if (by == BRICK_H - 1 || bx == BRICK_W - 1)
                t -= 0.15;
            p.at(x, y) = shade(BRICK, t, x, y);
        }
    }
    return p;
}

Picture marble() {
    Picture p(64, 64);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            // Veins: the zero lines of a warped sine, tiling over 64 pixels.
            const double warp = fbm(x / 16.0, y / 16.0, 4, 4, 41);
            const double s = std::sin(2 * PI * (x + y) / 64.0 + warp * 3.5);
            const double faint = std::sin(2 * PI * (x - 2 * y) / 64.0 + warp * 5.0);
            const double vein = std::pow(1.0 - std::abs(s), 4.0) + 0.4 * std::pow(1.0 - std::abs(faint), 8.0);
            const double cloud = fbm(x / 8.0, y / 8.0, 3, 8, 42);
            const double t = 0.95 - 0.22 * cloud - 0.5 * vein;
            p.at(x, y) = shade(STONE, t, x, y);
        }
    }
    return p;
}

Picture wood_boards() {
    Picture p(64, 64);
    for (int y = 0; y < 64; y++) {
        const int board = y / 16;
        for (int x = 0; x < 64; x++) {
            double t = grain(x + board * 29, y, 50 + board);
            if (y % 16 == 0)
                t -= 0.3;
            else if (y % 16 == 1)
                t += 0.1;
            p.at(x, y) = shade(WOOD, t, x, y);
        }
    }
    return p;
}

Picture nebula() {
    Picture p(320, 200);
    for (int y = 0; y < 200; y++) {
        for (int x = 0; x < 320; x++) {
            const double u = x / 80.0, v = y / 80.0;
            const double wx = fbm(u, v, 4, 0, 61), wy = fbm(u + 5.2, v + 1.3, 4, 0, 62);
            double d = fbm(u + 2.5 * wx, v + 2.5 * wy, 6, 0, 63);
            // A band of gas across the picture, thinning towards the corners.
            const double band = std::exp(-std::pow((y - 100 - 0.35 * (x - 160)) / 70.0, 2));
            d = std::clamp((d - 0.38) * 2.2, 0.0, 1.0) * (0.35 + 0.65 * band);
            p.at(x, y) = shade(SKY, std::pow(d, 1.3), x, y);
        }
    }
    // Stars: mostly faint points, a few bright ones with rays.
    std::uint32_t state = 1994;
    auto next = [&state](int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    };
    for (int i = 0; i < 260; i++) {
        const int x = next(320), y = next(200), kind = next(100);
        const int level = kind < 80 ? 14 + next(10) : 31;
        p.at(x, y) = static_cast<std::uint8_t>(STONE.first + level);
        if (kind >= 94 && x > 1 && x < 318 && y > 1 && y < 198) {
            const std::uint8_t ray = static_cast<std::uint8_t>(STONE.first + 20);
            p.at(x - 1, y) = p.at(x + 1, y) = p.at(x, y - 1) = p.at(x, y + 1) = ray;
        }
    }
    return p;
}

// For the adapter's default palette: a rainbow ring of the hue entries
// 32..55 around a dark disc that carries a white K with a grey shadow.
Picture logo() {
    Picture p(64, 64);
    auto on_k = [](double x, double y) {
        auto segment = [](double px, double py, double ax, double ay, double bx, double by) {
            const double vx = bx - ax, vy = by - ay;
            const double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
            return std::hypot(px - ax - t * vx, py - ay - t * vy);
        };
        const double w = 3.2;
        return segment(x, y, 22, 16, 22, 47) < w || segment(x, y, 24, 33, 42, 16) < w ||
               segment(x, y, 28, 29, 43, 47) < w;
    };
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 64; x++) {
            const double dx = x - 31.5, dy = y - 31.5;
            const double r = std::hypot(dx, dy);
            int index;
            if (r >= 23.0) {
                const double angle = std::atan2(dy, dx) / (2 * PI) + 0.5;
                index = 32 + static_cast<int>(angle * 24) % 24;
                if (r >= 30.5)
                    index += 72;   // the darker copy of the ring at the rim
            } else if (on_k(x, y)) {
                index = 15;
            } else if (on_k(x - 2, y - 2)) {
                index = 8;
            } else {
                index = 1;         // dark blue
            }
            p.at(x, y) = static_cast<std::uint8_t>(index);
        }
    }
    return p;
}

// ---- files ----

bool write_gif(const std::string &path, const Picture &p, const std::array<std::uint8_t, 768> &pal) {
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif)
        return false;
    GifColorType colors[256];
    for (int i = 0; i < 256; i++) {
        // Six bits widened so that the decoder's shift by 2 gives them back.
        colors[i].Red = static_cast<GifByteType>(pal[3 * i] << 2);
        colors[i].Green = static_cast<GifByteType>(pal[3 * i + 1] << 2);
        colors[i].Blue = static_cast<GifByteType>(pal[3 * i + 2] << 2);
    }
    ColorMapObject *map = GifMakeMapObject(256, colors);
    bool ok = EGifPutScreenDesc(gif, p.width, p.height, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, p.width, p.height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> row(p.width);
    for (int y = 0; ok && y < p.height; y++) {
        std::copy_n(p.pixels.begin() + static_cast<long>(y) * p.width, p.width, row.begin());
        ok = EGifPutLine(gif, row.data(), p.width) == GIF_OK;
    }
    GifFreeMapObject(map);
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    // giflib creates its files private; these are data for everyone.
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                 ignored);
    if (!ok)
        std::fprintf(stderr, "makepics: cannot write %s\n", path.c_str());
    return ok;
}

bool write_pxm(const std::string &path, const Picture &p) {
    std::FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp) {
        std::fprintf(stderr, "makepics: cannot write %s\n", path.c_str());
        return false;
    }
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(p.width), static_cast<std::uint8_t>(p.width >> 8),
                                    static_cast<std::uint8_t>(p.height), static_cast<std::uint8_t>(p.height >> 8)};
    bool ok = std::fwrite(header, 1, 4, fp) == 4 && std::fwrite(p.pixels.data(), 1, p.pixels.size(), fp) == p.pixels.size();
    ok = std::fclose(fp) == 0 && ok;
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: makepics DATA_DIR [EXAMPLE_DIR]\n");
        return 2;
    }
    const auto pal = show_palette();
    const std::string data = argv[1];
    const Picture sky = nebula();
    bool ok = write_gif(data + "/crate.gif", crate(), pal) && write_gif(data + "/sky.gif", sky, pal) &&
              write_pxm(data + "/logo.pxm", logo());
    if (ok && argc == 3) {
        const std::string example = argv[2];
        std::filesystem::create_directories(example + "/tex");
        ok = write_gif(example + "/sky.gif", sky, pal) && write_gif(example + "/brick.gif", brick(), pal) &&
             write_gif(example + "/marble.gif", marble(), pal) && write_pxm(example + "/tex/wood.pxm", wood_boards());
    }
    return ok ? 0 : 1;
}
