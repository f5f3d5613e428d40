// The scene preview of --scene: an eye that the author moves with keys, and
// with --watch a scene read again whenever its files change.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/render.h"
#include "gfx/background.h"
#include "gfx/gfx.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/project.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/platform.h"
#include "platform/sysexit.h"
#include "scene/check.h"
#include "scene/read_scene.h"
#include "scene/report.h"
#include "show/sequences.h"
#include "show/watch_files.h"
#include "stars/stars.h"

namespace {

constexpr Fixedpoint STEP = FIXED_ONE, BIG_STEP = 10 * FIXED_ONE;
constexpr int POLL_FRAMES = 3;   // about 43 ms between looks at the files

// A coordinate as a scene file writes it: digits on both sides of the point.
std::string coordinate(Fixedpoint value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value / 65536.0);
    std::string s = text;
    while (s.back() == '0' && s[s.size() - 2] != '.')
        s.pop_back();
    return s;
}

// What ClearForScene does, less the title area, which no title has used,
// and less the whole-palette load (some two frames) when the default palette
// is on already: the next scene shows that much sooner.
void ClearForReload() {
    PALETTE shown;
    GetPalette(&shown);
    if (std::memcmp(&shown, &defpal, sizeof shown) != 0)
        SetPalette(&defpal);
    LoadBackground(nullptr, 0);
}

struct FatalMessage {
    std::string text;
};

[[noreturn]] void throw_fatal(const char *message) { throw FatalMessage{message}; }

// While alive, a fatal message unwinds to the reload instead of ending the
// preview.
struct FatalCaught {
    FatalCaught() { sys_set_fatal_hook(throw_fatal); }
    ~FatalCaught() { sys_set_fatal_hook(nullptr); }
    FatalCaught(const FatalCaught &) = delete;
    FatalCaught &operator=(const FatalCaught &) = delete;
};

// What a reading changes of the scene as drawn: the colours, the kind of
// background, the picture kept on the off-screen page, the stars.
struct SceneAsDrawn {
    PALETTE palette;
    byte background, backcolor;
    std::vector<byte> picture;
    std::array<POINT, MAX_STARS> stars;
    short stars_used;
};

SceneAsDrawn KeepSceneAsDrawn() {
    SceneAsDrawn kept;
    GetPalette(&kept.palette);
    kept.background = background;
    kept.backcolor = backcolor;
    if (background == 1) {
        kept.picture.resize(static_cast<size_t>(SCREEN_WIDTH) * screenheight);
        for (int y = 0; y < screenheight; ++y)
            if (const byte *row = x_row(y, SCREEN_WIDTH, NonVisual_Offs))
                std::memcpy(&kept.picture[static_cast<size_t>(y) * SCREEN_WIDTH], row, SCREEN_WIDTH);
    }
    std::copy(stars, stars + MAX_STARS, kept.stars.begin());
    kept.stars_used = max;
    return kept;
}

// A fresh graphics mode (what was reported may have left it) with the
// scene's own background and colours back: the next frames draw the scene
// exactly as it was.
void PutBackSceneAsDrawn(const SceneAsDrawn &kept) {
    GraphicsInit();
    const word pages[3] = {Page0_Offs, Page1_Offs, Page2_Offs};
    if (kept.background == 1) {
        for (int y = 0; y < screenheight; ++y)
            if (byte *row = x_row(y, SCREEN_WIDTH, NonVisual_Offs))
                std::memcpy(row, &kept.picture[static_cast<size_t>(y) * SCREEN_WIDTH], SCREEN_WIDTH);
        for (word p : pages)
            x_cp_vid_rect(0, 0, SCREEN_WIDTH, screenheight, 0, 0, NonVisual_Offs, p, SCREEN_WIDTH, SCREEN_WIDTH);
    } else {
        for (word p : pages)
            x_rect_fill(0, 0, SCREEN_WIDTH, screenheight, p, kept.backcolor);
    }
    PALETTE palette = kept.palette;
    SetPalette(&palette);
    background = kept.background;
    backcolor = kept.backcolor;
    std::copy(kept.stars.begin(), kept.stars.end(), stars);
    max = kept.stars_used;
}

// A reading's reports, gathered to be printed under their header.
struct ReportsGathered {
    ReportsGathered(const CheckForm &form, const char *file) : stream(open_memstream(&text, &size)) {
        SetReportForm(form.gnu, file);
        SetReportStream(stream);
    }
    ~ReportsGathered() {
        SetReportStream(nullptr);
        SetReportForm(false, "");
        if (stream)
            std::fclose(stream);
        std::free(text);
    }
    std::string Text() {
        if (!stream)
            return "";
        std::fflush(stream);
        return std::string(text, size);
    }
    ReportsGathered(const ReportsGathered &) = delete;
    ReportsGathered &operator=(const ReportsGathered &) = delete;
    char *text = nullptr;
    size_t size = 0;
    std::FILE *stream;
};

void SayNotReloaded(const char *file, const std::string &reports) {
    std::fprintf(stderr, "kalvora: %s not reloaded; the last good scene stays:\n%s", file, reports.c_str());
}

// The scene as the file now says it, over the one shown, which goes once
// the new one stands; null (and the old one stays as it was drawn) when
// the file cannot play.
WORLD *Reload(const char *file, const CheckForm &form, const Watched &seen, Watched *watched, std::string *reports) {
    std::vector<std::string> read;
    const bool clean = CheckApart([&] { return CheckSceneFiles({file}, form); }, reports, &read);
    *watched = depends_on(file, read, seen);
    if (!clean) {
        SayNotReloaded(file, *reports);
        return nullptr;
    }
    std::fputs(reports->c_str(), stderr);   // a clean reading's warnings, when asked for
    // The file may change again between the check and this reading.
    const SceneAsDrawn kept = KeepSceneAsDrawn();
    ClearForReload();
    WORLD *scene = nullptr;
    {
        ReportsGathered gathered(form, file);
        const FatalCaught caught;
        try {
            scene = ParseSceneFile(file);
        } catch (const FatalMessage &fatal) {
            PrintFatal(fatal.text.c_str());
        }
        if (!scene)
            *reports = gathered.Text();
    }
    if (!scene) {
        SayNotReloaded(file, *reports);
        PutBackSceneAsDrawn(kept);
        return nullptr;
    }
    SetUpBackground();
    return scene;
}

}  // namespace

void ShowEyeInTitle() {
    const std::string detail =
        "eye { " + coordinate(eye.x) + ", " + coordinate(eye.y) + ", " + coordinate(eye.z) + " }";
    platform_set_title_detail(detail.c_str());
}

namespace {

// One key's step, stopped at the limit; a coordinate already past it (as
// the file put it) does not go farther out.
Fixedpoint stepped(Fixedpoint value, Fixedpoint step) {
    const std::int64_t to = static_cast<std::int64_t>(value) + step;
    if (step > 0)
        return static_cast<Fixedpoint>(std::min<std::int64_t>(to, std::max(value, EYE_KEY_LIMIT)));
    return static_cast<Fixedpoint>(std::max<std::int64_t>(to, std::min(value, -EYE_KEY_LIMIT)));
}

}  // namespace

void PreviewEye(const POINT &file_eye) {
    PreviewPress press;
    bool moved = false;
    while (platform_next_preview_key(&press)) {
        const Fixedpoint step = press.shift ? BIG_STEP : STEP;
        switch (press.key) {
        case PreviewKey::left: eye.x = stepped(eye.x, -step); break;
        case PreviewKey::right: eye.x = stepped(eye.x, step); break;
        // Rows grow down the screen with y: up on the screen is towards -y.
        case PreviewKey::up: eye.y = stepped(eye.y, -step); break;
        case PreviewKey::down: eye.y = stepped(eye.y, step); break;
        // The scene lies towards -z from the eye.
        case PreviewKey::nearer: eye.z = stepped(eye.z, -step); break;
        case PreviewKey::farther: eye.z = stepped(eye.z, step); break;
        case PreviewKey::home: eye = file_eye; break;
        }
        moved = true;
    }
    if (moved)
        ShowEyeInTitle();
}

const HoldEye PREVIEW_EYE = {ShowEyeInTitle, PreviewEye};

namespace {

// The held frame while the window is paused: the world as it stands, seen
// from where the keys put the eye.
struct HeldFrame {
    WORLD *scene;
    const POINT *file_eye;
};

// Drawn again over the page on screen, which is not drawn on otherwise; the
// pages still to come keep the eye they were drawn with. A starfield takes
// its next step: its stars are drawn only as they move.
void RedrawHeldFrame(void *context) {
    const auto *held = static_cast<const HeldFrame *>(context);
    const POINT before = eye;
    PreviewEye(*held->file_eye);
    if (eye.x == before.x && eye.y == before.y && eye.z == before.z)
        return;
    const word shown = platform_display_start();
    const byte shown_page = shown == Page0_Offs ? 0 : shown == Page1_Offs ? 1 : 2;
    const word hidden = HiddenPageOffs;
    const byte hidden_page = page;
    HiddenPageOffs = shown;
    page = shown_page;
    if (background == 2) {
        AnimateStars();
    } else {
        dirty[page] = RECT{{0, 0}, {SCREEN_WIDTH, static_cast<short>(screenheight)}};
        DrawBackground();
    }
    DrawWorld(held->scene);
    HiddenPageOffs = hidden;
    page = hidden_page;
}

// While alive, the eye keys redraw the held frame of a paused window.
struct EyeWhilePaused {
    HeldFrame held;
    explicit EyeWhilePaused(HeldFrame frame) : held(frame) { platform_set_paused_work(RedrawHeldFrame, &held); }
    ~EyeWhilePaused() { platform_set_paused_work(nullptr, nullptr); }
    EyeWhilePaused(const EyeWhilePaused &) = delete;
    EyeWhilePaused &operator=(const EyeWhilePaused &) = delete;
};

}  // namespace

void WatchScene(const char *file, const CheckForm &form) {
    std::vector<std::string> read;
    const Watched before = look_now({file});
    dos_note_reads(&read);
    ClearForScene();
    std::unique_ptr<WORLD, WorldRelease> scene(ReadSceneFile(file));
    dos_note_reads(nullptr);
    Watched watched = depends_on(file, read, before);
    const PipesNeverWaitedFor never_waiting;
    SetUpBackground();

    // The held picture at once: a maker who saves wants to see the scene,
    // not its entrance.
    POINT file_eye = eye;
    ShowEyeInTitle();
    // From here on a change is seen: main's check printed this reading's reports.
    platform_scene_read(true, "");
    bool reported = false;   // the last reading's reports are the terminal's last word
    for (long frame = 1;; ++frame) {
        {
            const EyeWhilePaused paused_eye(HeldFrame{scene.get(), &file_eye});
            SceneFrame(scene.get());
            PreviewEye(file_eye);
            // The frame on screen before the next is drawn: a save seen now
            // is drawn for the very next retrace, not after a frame of the
            // old scene still queued.
            x_wait_flip();
        }
        if ((frame % POLL_FRAMES != 0 && !platform_told_of_save()) || unchanged(watched))
            continue;
        const Watched seen = look_now(watched.paths);
        const POINT shown_eye = eye;
        std::string reports;
        WORLD *fresh = Reload(file, form, seen, &watched, &reports);
        if (fresh && reported)
            SayReloaded(file);
        reported = !fresh;
        if (fresh) {
            scene.reset(fresh);
            file_eye = eye;
            ShowEyeInTitle();
        } else {
            eye = shown_eye;
        }
        platform_scene_read(fresh != nullptr, reports);
    }
}
