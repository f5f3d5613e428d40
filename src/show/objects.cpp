// The object scenes: for each entry of obj_defs an optional title card, then
// the scene file played: fly-in, hold, fly-out.
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "engine/motion.h"
#include "engine/object.h"
#include "engine/render.h"
#include "gfx/background.h"
#include "gfx/gfx.h"
#include "gfx/pages.h"
#include "gfx/palette.h"
#include "gfx/project.h"
#include "platform/dos.h"
#include "platform/kit.h"
#include "platform/seek.h"
#include "scene/read_scene.h"
#include "show/driver.h"
#include "show/sequences.h"
#include "show/show_file.h"
#include "stars/stars.h"

const SceneEntry obj_defs[] = {
    {"Solid Cubes", "solid.def", 5},
    {"", "solid2.def", 5},
    {"Shaded Cubes", "shaded.def", 5},
    {"", "shaded2.def", 5},
    {"Textured Cube", "texture.def", 10},
    {"Complex Objects", "torus.def", 10},
    {"", "torus2.def", 10},
    {nullptr, nullptr, 0},
};

namespace {

constexpr byte TEXT_FULL = 63;
constexpr COLOR SCENE_STAR = {50, 50, 50};

// The title area, end corner excluded.
constexpr int TITLE_X0 = 110, TITLE_Y0 = 90, TITLE_X1 = 210, TITLE_Y1 = 110;

void TitleFrame(const char *title, int column, int row) {
    x_rect_fill(TITLE_X0, TITLE_Y0, TITLE_X1, TITLE_Y1, HiddenPageOffs, backcolor);
    x_printf(column, row, HiddenPageOffs, 1, "%s", title);
    PageFlip();
    if (show_poll)
        show_poll();
}

// The default palette takes two retraces to load: a scene's last picture
// still on screen would show in its colours meanwhile, so the picture goes
// first. Entry 0 is black in the default palette and now, so the screen stays
// black throughout.
void BlankForPaletteLoad() {
    COLOR black{0, 0, 0};
    SetPaletteColor(0, &black);
    x_rect_fill(0, 0, SCREEN_WIDTH, screenheight, Page0_Offs, 0);
    x_rect_fill(0, 0, SCREEN_WIDTH, screenheight, Page1_Offs, 0);
    x_rect_fill(0, 0, SCREEN_WIDTH, screenheight, Page2_Offs, 0);
}

// Fades the title in through palette entry 1's blue, holds it three seconds
// without flipping, and fades it out again; text ends black.
void TitleCard(const char *title, int row, COLOR *text) {
    const int column = CentredColumn(title);
    BlankForPaletteLoad();
    SetPalette(&defpal);
    LoadBackground(nullptr, 0);
    while (text->blue < TEXT_FULL) {
        TitleFrame(title, column, row);
        ++text->blue;
        SetPaletteColor(1, text);
    }
    const long epoch = dos_time();
    while (dos_difftime(dos_time(), epoch) < 3.0) {
    }
    while (text->blue > 0) {
        TitleFrame(title, column, row);
        --text->blue;
        SetPaletteColor(1, text);
    }
    // A wide title reaches past the title area, and the next palette load
    // lights entry 1 again: its ink goes from every page first.
    x_rect_fill(0, TITLE_Y0, SCREEN_WIDTH, TITLE_Y1, Page0_Offs, 0);
    x_rect_fill(0, TITLE_Y0, SCREEN_WIDTH, TITLE_Y1, Page1_Offs, 0);
    x_rect_fill(0, TITLE_Y0, SCREEN_WIDTH, TITLE_Y1, Page2_Offs, 0);
}

}  // namespace

void SceneFrame(WORLD *scene) {
    UpdateWorld(scene);
    // A star background is cleared and drawn by the star animation alone.
    if (background == 2)
        AnimateStars();
    DrawWorld(scene);
    PageFlip();
    if (show_poll)
        show_poll();
}

// Moves the eye along z by at most 1.0 a frame until it is exactly on the
// target: the last step is shorter when the distance is not whole, so the
// flight ends whatever the file says.
void Fly(WORLD *scene, Fixedpoint target) {
    while (eye.z != target) {
        SceneFrame(scene);
        const std::int64_t left = static_cast<std::int64_t>(target) - eye.z;
        if (left > FIXED_ONE)
            eye.z += FIXED_ONE;
        else if (left < -FIXED_ONE)
            eye.z -= FIXED_ONE;
        else
            eye.z = target;
    }
}

void FlyAsFrom(WORLD *scene, Fixedpoint target, Fixedpoint from_z) {
    if (eye.z == from_z) {
        Fly(scene, target);
        return;
    }
    const std::int64_t distance = std::abs(static_cast<std::int64_t>(target) - from_z);
    const std::int64_t frames = (distance + FIXED_ONE - 1) / FIXED_ONE;  // Fly's, its last step shorter
    const std::int64_t start = eye.z;
    if (frames == 0)
        eye.z = target;
    for (std::int64_t frame = 1; eye.z != target; ++frame) {
        SceneFrame(scene);
        eye.z = static_cast<Fixedpoint>(start + (target - start) * frame / frames);
    }
}

void ClearForScene() {
    BlankForPaletteLoad();
    SetPalette(&defpal);
    LoadBackground(nullptr, 0);
}

void SetUpBackground() {
    if (background == 0)
        LoadBackground(nullptr, 0);
    if (background == 2) {
        // The default palette's entry 2 is dark green: give the stars the
        // opening's full star colour.
        COLOR star = SCENE_STAR;
        SetPaletteColor(2, &star);
    }
}

void PlayScene(const char *file, double seconds, const HoldEye *hold_eye) {
    ClearForScene();
    if (show_scene_readable && !show_scene_readable(file))
        return;
    const std::unique_ptr<WORLD, WorldRelease> scene(ReadSceneFile(file));
    SetUpBackground();

    const POINT oldeye = eye;
    eye.z = FAR_Z;
    Fly(scene.get(), oldeye.z);

    if (hold_eye)
        hold_eye->placed();
    const long epoch = dos_time();
    while (dos_difftime(dos_time(), epoch) < seconds) {
        SceneFrame(scene.get());
        if (hold_eye)
            hold_eye->after_frame(oldeye);
    }

    // The keys may have taken the eye anywhere: the way out takes as long
    // as the file's eye would.
    FlyAsFrom(scene.get(), FAR_Z, oldeye.z);
}

bool PlayScenes(const ShowFile &show, int starting) {
    bool played = false;
    COLOR text{0, 0, 0};
    const int row = (screenheight - bold[2]) >> 1;
    for (int i = starting; i >= 0 && i < show.num_scenes; ++i) {
        const ShowScene &entry = show.scenes[i];
        if (show_scene_playable && !show_scene_playable(entry.file))
            continue;
        try {
            if (entry.title[0]) {
                seek_mark_entry("title", entry.title);
                TitleCard(entry.title, row, &text);
                // Saved broken during the card's seconds: left out all the same.
                if (show_scene_playable && !show_scene_playable(entry.file))
                    continue;
            }
            seek_mark_entry("scene", entry.title[0] ? entry.title : entry.file);
            PlayScene(entry.file, static_cast<double>(entry.seconds));
            played = true;
        } catch (const EntryEdited &) {
            // The entry again, with its card from the start.
            text = COLOR{0, 0, 0};
            --i;
        }
    }
    return played;
}

void objects(short starting) {
    constexpr short entries = static_cast<short>(std::size(obj_defs) - 1);
    if (starting < 0 || starting >= entries)
        return;
    PlayScenes(BuiltInShow(), starting);
}
