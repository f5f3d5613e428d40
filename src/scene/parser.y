/* The scene grammar: reads one scene file through the scanner and builds it
 * into `world` in file order, reporting and getting past errors.
 *
 * End-of-line recovery. Five error alternatives (eye, light, style, texture
 * file, closing brace) end at the end of the line on which the error was
 * found, but the scanner returns no token for a line end. They are written
 * with the token TOK_EOL, which the scanner never returns. The generated
 * parser is patched (see patch_parser.cmake) so that where it finds no action
 * for the token in hand and the current state could shift TOK_EOL, it skips
 * the rest of that token's line unscanned (yy_skip_line) and takes TOK_EOL in
 * place of the token. The alternative is then reduced with lineno still on
 * that line, and the next token comes from the line after it. */

%{
#include <cstdio>
#include <string>

#include "engine/object.h"
#include "engine/texture.h"
#include "gfx/background.h"
#include "gfx/palette.h"
#include "gfx/project.h"
#include "scene/parser.h"
#include "scene/report.h"
#include "scene/scanner.h"
#include "scene/warnings.h"
#include "scene/strtofloat.h"
#include "stars/stars.h"

// The stacks hold 500 entries from the start; they are never grown.
#define YYMAXDEPTH 500
#define YYINITSTACKSIZE 500

WORLD *world;
OBJECT *object;
SURFACE *surface;
int scene_reports;

namespace {

// The GIF name read last, kept whole until its load has run: at most one is
// pending at a time, since "fade" or the token after it decides the load.
std::string gif_name;
int gif_line = 0;   // the line it stands on

// Integer literals of any length keep the low 16 bits of their value.
short integer_value(const char *text) {
    bool negative = *text == '-';
    if (negative)
        text++;
    unsigned value = 0;
    for (; *text >= '0' && *text <= '9'; text++)
        value = (value * 10u + static_cast<unsigned>(*text - '0')) & 0xFFFFu;
    if (negative)
        value = (0x10000u - value) & 0xFFFFu;
    return static_cast<short>(static_cast<std::uint16_t>(value));
}

}  // namespace
%}

%union {
    float fval;
    short ival;
    const char *sval;   /* a GIF name: the parser's saved copy */
}

/* In this order byacc numbers them 257 to 285, the codes the scanner returns. */
%token TOK_OBJECT TOK_VERTEX TOK_CENTER TOK_EYE TOK_LIGHT TOK_STYLE TOK_COLOR
%token TOK_RED TOK_GREEN TOK_BLUE TOK_GRAY TOK_WHITE TOK_SHADED TOK_TEXTURED
%token TOK_INTEGER TOK_FLOAT TOK_NAME TOK_LBRACE TOK_RBRACE TOK_SURFACE
%token TOK_ROTATE TOK_GIFFILE TOK_PXMFILE TOK_COMMA TOK_BACKGROUND TOK_FADE
%token TOK_STARS TOK_NONE TOK_WIRE
/* Never returned by the scanner: stands for the end of the line (above). */
%token TOK_EOL

%type <fval> float_value
%type <ival> int_value fade_option shade_color
%type <sval> gif_file

%start scene

/* In the state after "vertex" error "}" both the vertex and an opening brace
 * are complete; they differ in the token that follows, except for the error
 * symbol, which is never a token in hand. */
%expect-rr 1

%%

scene
    : eye_def light_def background_def object_def object_list
    | error
        { NothingToParse(); YYABORT; }
    ;

eye_def
    : TOK_EYE open_brace float_value comma float_value comma float_value close_brace
        { MoveEye(MakePoint($3, $5, $7, nullptr)); NoteEye(lineno); }
    | TOK_EYE error TOK_EOL
        { Error("eye coordinate definition is incorrect"); }
    ;

light_def
    : TOK_LIGHT open_brace float_value comma float_value comma float_value close_brace
        { MoveLight(MakePoint($3, $5, $7, nullptr)); }
    | TOK_LIGHT error TOK_EOL
        { Error("light coordinate definition is incorrect"); }
    | /* nothing */
    ;

background_def
    : TOK_BACKGROUND background_spec
    | /* nothing */
        { LoadBackground(nullptr, 0); SeedStars(0); }
    ;

background_spec
    : TOK_NONE
        { LoadBackground(nullptr, 0); SeedStars(0); }
    | gif_file fade_option
        { NoteBackground($1, gif_line); LoadBackground($1, $2); SeedStars(0); }
    | TOK_STARS int_value
        { LoadBackground(nullptr, 0); SeedStars($2); }
    ;

fade_option
    : TOK_FADE      { $$ = 1; }
    | /* nothing */ { $$ = 0; }
    ;

gif_file
    : TOK_GIFFILE
        { gif_name.assign(yytext, static_cast<std::size_t>(yyleng)); gif_line = lineno; $$ = gif_name.c_str(); }
    ;

object_list
    : object_def object_list
    | /* nothing */
    ;

object_def
    : TOK_OBJECT
        { object = NewObject(world); }
      name_option open_brace center_def rotate_def surface_def surface_list close_brace
    ;

name_option
    : TOK_NAME
    | /* nothing */
    ;

center_def
    : TOK_CENTER open_brace float_value comma float_value comma float_value close_brace
        { MakePoint($3, $5, $7, &object->center); }
    | TOK_CENTER error TOK_RBRACE
        { Error("bad or missing center definition"); }
    ;

rotate_def
    : TOK_ROTATE open_brace int_value comma int_value comma int_value close_brace
        {
            object->xcdelta = static_cast<byte>($3);
            object->ycdelta = static_cast<byte>($5);
            object->zcdelta = static_cast<byte>($7);
        }
    | TOK_ROTATE error TOK_RBRACE
        { Error("incorrect rotation definition"); }
    ;

surface_def
    : TOK_SURFACE name_option
        { surface = NewSurface(object); surface->line = lineno; }
      open_brace style_def vertex_def vertex_def vertex_def vertex_list close_brace
    ;

surface_list
    : surface_def surface_list
    | /* nothing */
    ;

style_def
    : TOK_STYLE style_spec
    | TOK_STYLE error TOK_EOL
        { Error("incorrect style definition"); }
    ;

style_spec
    : TOK_COLOR int_value
        { surface->style = STYLE_FLAT; surface->color = $2; }
    | TOK_SHADED shade_color
        { surface->style = $2; ShadedPaletteInit(); NoteShadeRamps(); }
    | TOK_TEXTURED
        { surface->style = STYLE_TEXTURED; }
      texture_file
    | TOK_WIRE TOK_COLOR int_value
        { surface->style = STYLE_WIRE; surface->color = $3; }
    ;

shade_color
    : TOK_RED       { $$ = STYLE_SHADED_RED; }
    | TOK_GREEN     { $$ = STYLE_SHADED_GREEN; }
    | TOK_BLUE      { $$ = STYLE_SHADED_BLUE; }
    | TOK_GRAY      { $$ = STYLE_SHADED_GREY; }
    | TOK_WHITE     { $$ = STYLE_SHADED_GREY; }
    ;

texture_file
    : gif_file fade_option
        { LoadGifBitmap(surface, $1, $2); NoteTexture(surface, gif_line); }
    | TOK_PXMFILE
        { LoadPxmBitmap(surface, yytext); }
    | error TOK_EOL
        { Error("filename expected"); }
    ;

vertex_def
    : TOK_VERTEX open_brace float_value comma float_value comma float_value close_brace
        { POINT *corner = MakePoint($3, $5, $7, nullptr); NoteCorner(surface, corner); AddPoint(surface, corner); }
    | TOK_VERTEX error TOK_RBRACE
        { Error("incorrect vertex definition"); }
    ;

vertex_list
    : vertex_def vertex_list
    | /* nothing */
    ;

open_brace
    : TOK_LBRACE
    | error TOK_RBRACE
        { Error("{ expected"); }
    ;

close_brace
    : TOK_RBRACE
    | error TOK_EOL
        { Error("} expected"); }
    ;

float_value
    : TOK_FLOAT
        { $$ = strtofloat(yytext); }
    | error
        { Error("float expected"); $$ = 0.0f; }
    ;

int_value
    : TOK_INTEGER
        { $$ = integer_value(yytext); }
    | error
        { Error("integer expected"); $$ = 0; }
    ;

comma
    : TOK_COMMA
    | error
        { Error(", expected"); }
    ;

%%
