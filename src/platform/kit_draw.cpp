// Drawing on video memory. Every operation keeps to the 320-wide logical
// screen and to the 256 KB of memory, whatever coordinates it is given.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/kit.h"
#include "platform/machine.h"

namespace {

using i64 = std::int64_t;
constexpr i64 MEMORY = VIDEO_MEMORY_SIZE;

i64 pixel_index(word page, i64 x, i64 y) { return 4 * static_cast<i64>(page) + SCREEN_WIDTH * y + x; }

// length bytes of colour from at, length > 0.
void store_span(byte *at, i64 length, int color) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // Knowing a span is at most 320 bytes, the compiler would inline a
    // "rep stos", slow to start on short spans; the library's memset is not.
    // Elsewhere the plain call does the same work.
    asm("" : "+r"(length));
#endif
    std::memset(at, color, static_cast<size_t>(length));
}

// One row's span x0..x1-1, cut at the end of video memory.
void fill_span(word page, i64 y, i64 x0, i64 x1, int color) {
    i64 start = pixel_index(page, x0, y);
    i64 length = std::min(x1 - x0, MEMORY - start);
    if (length > 0)
        store_span(machine.vram.data() + start, length, color);
}

// Rows of the page that line and polygon may touch.
i64 clip_height() { return machine.page_height; }

bool inside_page(i64 x, i64 y, word page) {
    return x >= 0 && x < SCREEN_WIDTH && y >= 0 && y < clip_height() && pixel_index(page, x, y) < MEMORY;
}

// A w x h block from (sx, sy) of one page to (dx, dy) of another, both ends
// clamped, rows copied in the order that keeps an overlapping move intact.
void copy_block(i64 sx, i64 sy, i64 w, i64 h, i64 dx, i64 dy, word source_page, word dest_page) {
    auto clamp_low = [](i64 &a, i64 &b, i64 &size) {
        if (a < 0) {
            size += a;
            b -= a;
            a = 0;
        }
    };
    clamp_low(sx, dx, w);
    clamp_low(dx, sx, w);
    clamp_low(sy, dy, h);
    clamp_low(dy, sy, h);
    w = std::min({w, SCREEN_WIDTH - sx, SCREEN_WIDTH - dx});
    if (w <= 0 || h <= 0)
        return;
    i64 source = pixel_index(source_page, sx, sy);
    i64 dest = pixel_index(dest_page, dx, dy);
    if (source >= MEMORY || dest >= MEMORY)
        return;
    h = std::min(h, (MEMORY - std::max(source, dest) + SCREEN_WIDTH - 1) / SCREEN_WIDTH);
    byte *vram = machine.vram.data();
    auto copy_row = [&](i64 row) {
        i64 s = source + row * SCREEN_WIDTH, d = dest + row * SCREEN_WIDTH;
        i64 length = std::min({w, MEMORY - s, MEMORY - d});
        if (length > 0)
            std::memmove(vram + d, vram + s, static_cast<size_t>(length));
    };
    if (dest > source)
        for (i64 row = h - 1; row >= 0; --row)
            copy_row(row);
    else
        for (i64 row = 0; row < h; ++row)
            copy_row(row);
}

// Integer floor of a / b for b > 0.
i64 floor_div(i64 a, i64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Walks an edge down the rows, giving on each the first pixel column whose
// corner lies at or right of the edge, ceil(x), exactly: x is kept in 32.32
// fixed point with its step rounded down, so after k rows it lies under the
// true x by less than k / 2^32. A column's true x is a whole number or has
// a fraction of at least 1 / dy, and k < dy < 2^16 for ends of 16 bits, so
// the error never reaches it and rounding up gives the true column.
constexpr i64 FIXED_ONE = i64{1} << 32;

struct EdgeWalk {
    i64 x = 0, step = 0;
    i64 column() const { return (x + FIXED_ONE - 1) >> 32; }
};

// The edge from (px, py) down to (qx, qy) at a row at or below py: one
// division.
EdgeWalk edge_at(i64 px, i64 py, i64 qx, i64 qy, i64 row) {
    EdgeWalk e;
    e.step = floor_div((qx - px) * FIXED_ONE, qy - py);
    e.x = px * FIXED_ONE + (row - py) * e.step;
    return e;
}

void step(EdgeWalk &e) { e.x += e.step; }

// Rows y0..y1-1 between two edges, which are left at row y1. Rows wholly
// inside video memory are stored directly, the rest cut at its end.
void fill_between(EdgeWalk &left, EdgeWalk &right, i64 y0, i64 y1, word page, int color) {
    i64 y = y0;
    if (pixel_index(page, 0, y1) <= MEMORY) {
        byte *row = machine.vram.data() + pixel_index(page, 0, y0);
        for (; y < y1; ++y, row += SCREEN_WIDTH) {
            i64 x0 = std::max<i64>(left.column(), 0), x1 = std::min<i64>(right.column(), SCREEN_WIDTH);
            if (x0 < x1)
                store_span(row + x0, x1 - x0, color);
            step(left);
            step(right);
        }
        return;
    }
    for (; y < y1; ++y) {
        i64 x0 = std::max<i64>(left.column(), 0), x1 = std::min<i64>(right.column(), SCREEN_WIDTH);
        if (x0 < x1)
            fill_span(page, y, x0, x1, color);
        step(left);
        step(right);
    }
}

struct Vertex {
    i64 x, y;
};

i64 cross(Vertex a, Vertex b, Vertex c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

void fill_triangle(Vertex a, Vertex b, Vertex c, word page, int color) {
    if (cross(a, b, c) == 0)
        return;
    if (b.y < a.y)
        std::swap(a, b);
    if (c.y < a.y)
        std::swap(a, c);
    if (c.y < b.y)
        std::swap(b, c);
    // a top, b middle, c bottom; the long edge a-c is on the left when b
    // lies to its right.
    bool long_left = cross(a, c, b) < 0;
    i64 top = std::max<i64>(a.y, 0), bottom = std::min(c.y, clip_height());
    auto half = [&](Vertex p, Vertex q) {
        i64 y0 = std::max(p.y, top), y1 = std::min(q.y, bottom);
        if (y0 >= y1)
            return;
        EdgeWalk along = edge_at(a.x, a.y, c.x, c.y, y0);
        EdgeWalk shortside = edge_at(p.x, p.y, q.x, q.y, y0);
        if (long_left)
            fill_between(along, shortside, y0, y1, page, color);
        else
            fill_between(shortside, along, y0, y1, page, color);
    };
    half(a, b);
    half(b, c);
}

int sign(i64 v) { return (v > 0) - (v < 0); }

// +1 or -1 (the winding) for a convex polygon, 0 otherwise: every turn the
// same way, no reversal, and the edges go down and up once each, which rules
// out stars that wind twice.
// The vertex after i, going round (no division: this runs for every polygon).
int after(int i, int count) { return i + 1 == count ? 0 : i + 1; }

int convex_winding(const POINT_2D *points, int count) {
    auto edge = [&](int i, i64 &ex, i64 &ey) {
        if (i >= count)
            i -= count;
        const POINT_2D &p = points[i], &q = points[after(i, count)];
        ex = static_cast<i64>(q.x) - p.x;
        ey = static_cast<i64>(q.y) - p.y;
        return ex != 0 || ey != 0;
    };
    int first = 0;
    i64 px = 0, py = 0;
    while (first < count && !edge(first, px, py))
        ++first;
    if (first == count)
        return 0;
    // Going round once, the vertical direction changes exactly twice. Going
    // round it changes an even number of times, and the count along the
    // edges from here misses at most the one change back to the start: it
    // is at most 2 exactly when the whole count is.
    int turn = 0, y_changes = 0, last_dy = 0;
    for (int i = first + 1; i <= first + count; ++i) {
        i64 ex, ey;
        if (!edge(i, ex, ey))
            continue;
        int s = sign(px * ey - py * ex);
        if (s == 0 && px * ex + py * ey < 0)
            return 0;
        if (s != 0) {
            if (turn != 0 && s != turn)
                return 0;
            turn = s;
        }
        if (int dy = sign(ey); dy != 0) {
            if (last_dy != 0 && dy != last_dy)
                ++y_changes;
            last_dy = dy;
        }
        px = ex;
        py = ey;
    }
    return y_changes <= 2 ? turn : 0;
}

// The vertex before i, going round.
int before(int i, int count) { return i == 0 ? count - 1 : i - 1; }

// One side of a convex polygon, walked down from its top vertex along the
// vertex list, forwards or backwards: the edge from points[at] to
// points[next] that crosses the current row.
struct Side {
    const POINT_2D *points;
    int count;
    bool forward;
    int at, next;
    EdgeWalk walk;

    i64 bottom() const { return points[next].y; }

    // Moves on to the edge that crosses row y; false when none does.
    bool reach(i64 y) {
        for (int guard = 0; points[next].y <= y; ++guard) {
            if (guard == count)
                return false;
            at = next;
            next = forward ? after(next, count) : before(next, count);
        }
        walk = edge_at(points[at].x, points[at].y, points[next].x, points[next].y, y);
        return true;
    }
};

// A convex polygon in one pass, one span per row, each edge set up once
// where it starts. Gives exactly what its fan of triangles gives under the
// same rule, with half the spans.
void fill_convex(const POINT_2D *points, int count, int winding, word page, int color) {
    int top = 0;
    i64 ymax = points[0].y;
    for (int i = 1; i < count; ++i) {
        if (points[i].y < points[top].y)
            top = i;
        ymax = std::max<i64>(ymax, points[i].y);
    }
    i64 y = std::max<i64>(points[top].y, 0), y1 = std::min(ymax, clip_height());
    if (y >= y1)
        return;
    // Turning clockwise on the screen (y down), the vertex list goes down
    // the right side.
    Side left{points, count, winding < 0, top, top, {}}, right{points, count, winding > 0, top, top, {}};
    if (!left.reach(y) || !right.reach(y))
        return;
    for (;;) {
        i64 stop = std::min({left.bottom(), right.bottom(), y1});
        fill_between(left.walk, right.walk, y, stop, page, color);
        y = stop;
        if (y >= y1)
            return;
        if ((y >= left.bottom() && !left.reach(y)) || (y >= right.bottom() && !right.reach(y)))
            return;
    }
}

}  // namespace

void x_rect_fill(int x0, int y0, int x1, int y1, word page, int color) {
    i64 left = std::max(x0, 0), right = std::min(x1, SCREEN_WIDTH);
    if (left >= right)
        return;
    for (i64 y = std::max(y0, 0); y < y1; ++y) {
        if (pixel_index(page, left, y) >= MEMORY)
            break;
        fill_span(page, y, left, right, color);
    }
}

// The widths are the logical width, 320, for every page there is.
void x_cp_vid_rect(int x0, int y0, int x1, int y1, int dx, int dy, word source_page, word dest_page, int,
                   int) {
    copy_block(x0, y0, static_cast<i64>(x1) - x0, static_cast<i64>(y1) - y0, dx, dy, source_page, dest_page);
}

void x_shift_rect(int x0, int y0, int x1, int y1, int dx, int dy, word page) {
    i64 right = std::min(x1, SCREEN_WIDTH - 1);
    copy_block(x0, y0, right - x0 + 1, static_cast<i64>(y1) - y0 + 1, dx, dy, page, page);
}

void x_put_pix(int x, int y, word page, int color) {
    if (x < 0 || x >= SCREEN_WIDTH || y < 0)
        return;
    i64 i = pixel_index(page, x, y);
    if (i < MEMORY)
        machine.vram[i] = static_cast<byte>(color);
}

byte *x_row(int y, int end, word page) {
    if (y < 0 || end > SCREEN_WIDTH || pixel_index(page, end, y) > MEMORY)
        return nullptr;
    return machine.vram.data() + pixel_index(page, 0, y);
}

namespace {

// i * minor / major rounded half up, for 0 <= i, minor <= major < 2^32 (the
// ends may be anywhere in int range): the product fits 64 unsigned bits,
// and the half is decided on the remainder.
i64 rounded_step(i64 i, i64 minor, i64 major) {
    std::uint64_t product = static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(minor);
    std::uint64_t m = static_cast<std::uint64_t>(major);
    std::uint64_t q = product / m, r = product % m;
    return static_cast<i64>(q + (2 * r >= m ? 1 : 0));
}

}  // namespace

// Bresenham's line, both ends included: along the major axis each step moves
// one pixel, the minor coordinate is i * minor / major rounded half up. Only
// the steps whose major coordinate is on the page are visited.
void x_line(int x0, int y0, int x1, int y1, int color, word page) {
    i64 ax = x0, ay = y0, dx = static_cast<i64>(x1) - x0, dy = static_cast<i64>(y1) - y0;
    i64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    i64 sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    bool x_major = adx >= ady;
    i64 major = x_major ? adx : ady, minor = x_major ? ady : adx;
    i64 m0 = x_major ? ax : ay, ms = x_major ? sx : sy;
    i64 limit = x_major ? SCREEN_WIDTH : clip_height();
    // Steps i with 0 <= m0 + ms * i < limit.
    i64 first = 0, last = major;
    if (ms > 0) {
        first = std::max(first, -m0);
        last = std::min(last, limit - 1 - m0);
    } else {
        first = std::max(first, m0 - (limit - 1));
        last = std::min(last, m0);
    }
    byte value = static_cast<byte>(color);
    for (i64 i = first; i <= last; ++i) {
        i64 offset = major == 0 ? 0 : rounded_step(i, minor, major);
        i64 x = x_major ? ax + sx * i : ax + sx * offset;
        i64 y = x_major ? ay + sy * offset : ay + sy * i;
        if (inside_page(x, y, page))
            machine.vram[pixel_index(page, x, y)] = value;
    }
}

void x_polygon(const POINT_2D *points, int count, int color, word page) {
    if (!points || count < 3)
        return;
    int winding = convex_winding(points, count);
    if (winding != 0) {
        fill_convex(points, count, winding, page, color);
        return;
    }
    Vertex first{points[0].x, points[0].y};
    for (int i = 1; i + 1 < count; ++i)
        fill_triangle(first, Vertex{points[i].x, points[i].y}, Vertex{points[i + 1].x, points[i + 1].y}, page,
                      color);
}
