// Warnings: what the show accepts in a scene file but no author means.
#pragma once
#include "engine/object.h"

extern bool scene_warnings_wanted;   // look at the world once read (the checks set it)

void ResetSceneNotes();                  // a new file's reading starts
void NoteEye(int line);                  // the eye statement ends on this line
// The loads of the palette, in the order the file makes them: a background
// picture (its name, on that line), the shade ramps, a GIF texture just
// loaded for the surface (one that shares its object's bitmap loads nothing).
void NoteBackground(const char *gif, int line);
void NoteShadeRamps();
void NoteTexture(const SURFACE *surface, int line);
// Before a corner is added: the third one on a line with the first two.
void NoteCorner(const SURFACE *surface, const POINT *corner);
// After a parse without reports, in the file's folder: faces turned into
// their object, the eye's z, a picture's palette that changes colours the
// rest of the scene draws with.
void WarnAboutWorld(const WORLD *world);
