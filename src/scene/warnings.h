// Warnings: what the show accepts in a scene file but no author means.
#pragma once
#include "engine/object.h"

extern bool scene_warnings_wanted;   // look at the world once read (the checks set it)

void ResetSceneNotes();                  // a new file's reading starts
void NoteEye(int line);                  // the eye statement ends on this line
void NoteBackground(const char *gif);    // the background picture's name
// Before a corner is added: the third one on a line with the first two.
void NoteCorner(const SURFACE *surface, const POINT *corner);
// After a parse without reports, in the file's folder: faces turned into
// their object, the eye's z, texture palettes over the background's colours.
void WarnAboutWorld(const WORLD *world);
