// Every shader program's source, in one file past 600 lines so that the
// conventions below hold for all of them where a reader sees them together.

#include "editor/shaders.h"

// Conventions shared by the texts below:
// - Positions and sizes arrive as fractions of the content area, y upward
//   from its bottom edge; a local point q goes to clip space as 2q - 1.
// - Artwork is drawn at 1x or 2x, so coverage is sharpened by the physical
//   pixels per design pixel: clamp((v - .5) * dpi + .5, 0, 1). That keeps
//   edges crisp at every UI scale instead of going soft when magnified.
// - The grey mix pulls a colour towards a slightly warm grey of the same
//   brightness (used when a band or module is inactive); the dark mix tints
//   it towards a dim blue (the slot a dragged module was lifted from).

namespace zorvath::shaders
{
namespace
{
// Background. The image is 152 x 267 dp at 2x; the window grows with the
// module count, so the vertex stage also gives the fragment stage the point
// in module-column units (p.x * 4 runs 0..1 across x = 26..140 dp, p.y 0..1
// from near the column's bottom to near its top). 26/152 = .1710526316 and
// 152/456 = .3333333333.
const char* const basevertexsource = R"glsl(#version 150 core
in vec2 aPos;
uniform float stretch;
out vec3 uv;
out vec2 p;
void main()
{
    gl_Position = vec4(aPos.x * 2. - 1., aPos.y * 2. - 1., 0., 1.);
    p = vec2((aPos.x - .1710526316) * .3333333333,
             (aPos.y - .3800000000 / stretch) / (1. - .5700000000 / stretch));
    uv = vec3(aPos.x, 1. - (1. - aPos.y) * stretch, aPos.y * stretch);
}
)glsl";

// The fragment text is spliced together from these pieces and the numbers
// that depend on the column layout: the image row that is repeated when the
// window is taller than the background, the column's width as a fraction of
// p.x, and how far one column slide moves the background (its width over
// the content width). Keeping those numbers next to each other makes the
// layout easy to change without hunting through the shader text.
const char* const basefragmenthead = R"glsl(#version 150 core
in vec3 uv;
in vec2 p;
uniform sampler2D basetex;
uniform vec4 selector;
uniform float preset;
uniform vec4 grayscale;
out vec4 fragColor;
void main()
{
    vec2 puv = uv.xy;
    float cutoff = .)glsl";

// Upper part of the image sticks to the window's top, the lower part to its
// bottom; the cutoff row fills whatever gap opens between them.
const char* const basefragmentcolumn = R"glsl(;
    if (uv.y < cutoff)
    {
        if (uv.z > cutoff)
            puv.y = cutoff;
        else
            puv.y = uv.z;
    }
    float s = 0.;
    if (0. < p.x && p.x < )glsl";

const char* const basefragmentslide = R"glsl( && 0. < p.y && p.y < 1.)
    {
        if (p.x < .25)
            s = selector.x;
        else if (p.x < .5)
            s = selector.y;
        else if (p.x < .75)
            s = selector.z;
        else
            s = selector.w;
        puv.x += s * .)glsl";

const char* const basefragmentpreset = R"glsl(;
        puv.x += (mod(p.x * 4. - preset + 1., 1.) - mod(p.x * 4., 1.)) * .)glsl";

const char* const basefragmenttail = R"glsl(;
    }
    if ((1. - s) < mod(p.x * 4., 1.))
        fragColor = vec4(0., 0., 0., 1.);
    else
        fragColor = texture(basetex, puv);
    if (fragColor.g > 0. && fragColor.r + fragColor.g + fragColor.b < 2.9)
    {
        float sum = fragColor.r + fragColor.g + fragColor.b;
        fragColor.rgb = fragColor.rgb * grayscale.x
                      + sum * vec3(0.4846328383, 0.4846328383, 0.463644802) * (1. - grayscale.x);
    }
}
)glsl";

std::string assemblebasefragment (const char* cutoff, const char* columnwidth, const char* slide, const char* presetslide)
{
    std::string text (basefragmenthead);
    text += cutoff;
    text += basefragmentcolumn;
    text += columnwidth;
    text += basefragmentslide;
    text += slide;
    text += basefragmentpreset;
    text += presetslide;
    text += basefragmenttail;
    return text;
}

// Word mark: black, coverage from the red channel of a 1x grey image.
const char* const logovertexsource = R"glsl(#version 150 core
in vec2 aPos;
uniform vec2 size;
uniform vec2 pos;
out vec2 uv;
void main()
{
    vec2 q = aPos * size + pos;
    gl_Position = vec4(q * 2. - 1., 0., 1.);
    uv = aPos;
}
)glsl";

const char* const logofragmentsource = R"glsl(#version 150 core
in vec2 uv;
uniform sampler2D tex;
uniform float dpi;
out vec4 fragColor;
void main()
{
    float coverage = clamp((texture(tex, uv).r - .5) * dpi + .5, 0., 1.);
    fragColor = vec4(0., 0., 0., coverage);
}
)glsl";

// One atlas cell, optionally turned about the quad's centre. "offset"
// counts whole cells from the image's top-left; "channels" picks which
// channel holds the coverage, so several labels share one cell; "clip"
// hides the parts of a pointer that stick out of the module column.
const char* const elementvertexsource = R"glsl(#version 150 core
in vec2 aPos;
uniform vec2 texscale;
uniform vec2 size;
uniform vec2 pos;
uniform vec2 offset;
uniform float rot;
out vec2 uv;
out vec2 clipuv;
void main()
{
    vec2 v = aPos - .5;
    vec2 a = vec2(v.x * cos(rot) - v.y * sin(rot), v.x * sin(rot) + v.y * cos(rot)) + .5;
    vec2 q = a * size + pos;
    gl_Position = vec4(q * 2. - 1., 0., 1.);
    uv = vec2((aPos.x + offset.x) * texscale.x, 1. - (1. - aPos.y + offset.y) * texscale.y);
    clipuv = aPos;
}
)glsl";

const char* const elementfragmentsource = R"glsl(#version 150 core
in vec2 uv;
in vec2 clipuv;
uniform sampler2D tex;
uniform vec4 channels;
uniform vec2 clip;
uniform vec3 color;
uniform float dpi;
out vec4 fragColor;
void main()
{
    vec4 texel = texture(tex, uv);
    if (clip.x > clipuv.x || clip.y < clipuv.x)
    {
        fragColor = vec4(0., 0., 0., 0.);
    }
    else
    {
        vec4 col = clamp((texel * channels - .5) * dpi + .5, 0., 1.);
        fragColor = vec4(color, col.r + col.g + col.b + col.a);
    }
}
)glsl";

// Module face. All faces sit side by side in one strip, "id" picks the cell.
// "selector" in -1..1 narrows the quad to the part of a face still inside
// its slot while it slides out (positive: to the left, negative: to the
// right); the texture stays fixed to the sliding face. size.z is an inset
// cut from both sides of a cell so neighbouring faces never bleed in.
// "truex" is the position across the visible face, 0 at its left edge.
// A dragged face is tilted about the grab point: the pivot is subtracted
// and deliberately not added back, so the caller's position (the pointer)
// ends up under the grab point. rot.w corrects the tilt for the content's
// aspect ratio.
const char* const modulefacevertexsource = R"glsl(#version 150 core
in vec2 aPos;
uniform int modcount;
uniform vec3 size;
uniform vec2 pos;
uniform float selector;
uniform int id;
uniform vec2 shadow;
uniform vec4 rot;
out vec2 uv;
out float truex;
vec2 tilt(vec2 t, vec4 r)
{
    vec2 d = t - r.xy;
    return vec2(d.x * cos(r.z) - d.y * r.w * sin(r.z),
                (d.x * sin(r.z) + d.y * r.w * cos(r.z)) / r.w);
}
void main()
{
    float w = 1. - abs(selector);
    vec2 t = vec2(aPos.x * w - min(selector, 0.), aPos.y) * size.xy;
    if (rot.x >= 0.)
        t = tilt(t, rot);
    if (shadow.x >= 0.)
        t += shadow;
    vec2 q = t + pos;
    gl_Position = vec4(q * 2. - 1., 0., 1.);
    uv = vec2((1. - ((1. - aPos.x) * w - min(selector, 0.) + size.z) * (1. - 2. * size.z) + float(id))
                  / float(modcount),
              aPos.y);
    truex = 1. - (1. - aPos.x) * w;
}
)glsl";

// Red, green and blue of a face weight its background, text and knob
// colours. Left of "hover" the text turns into the highlight colour (a
// bar that grows with the hovered value). The shadow pass is a flat 25 %
// black. A face drawn on its own ("alpha") is cut to the outline held in
// the blue channel of the first cell, minus two notches in its top and
// bottom edges.
const char* const modulefacefragmentsource = R"glsl(#version 150 core
in vec2 uv;
in float truex;
uniform sampler2D tex;
uniform int modcount;
uniform vec3 bg;
uniform vec3 tx;
uniform vec3 kn;
uniform vec3 htclr;
uniform float hover;
uniform float grayscale;
uniform float dpi;
uniform float dark;
uniform vec2 shadow;
uniform float alpha;
out vec4 fragColor;
vec4 sharpen(vec4 v)
{
    return clamp((v - .5) * dpi + .5, 0., 1.);
}
vec4 grey(vec4 c, float g)
{
    if (g < 1.)
        c.rgb = c.rgb * g + (c.r + c.g + c.b) * vec3(0.3307291667, 0.3307291667, 0.31640625) * (1. - g);
    return c;
}
vec4 dim(vec4 c, float k)
{
    if (k > .001)
        c.rgb = c.rgb * (vec3(0.543, 0.543, 0.655) * k + (1. - k));
    return c;
}
void main()
{
    vec4 col = sharpen(texture(tex, uv));
    if (shadow.x >= 0.)
    {
        fragColor = vec4(0., 0., 0., 0.2578125);
    }
    else
    {
        if (truex < hover)
        {
            col.a = col.g;
            col.g = 0.;
        }
        else
        {
            col.a = 0.;
        }
        fragColor = vec4(bg * col.r + tx * col.g + kn * col.b + htclr * col.a, 1.);
        fragColor = grey(fragColor, grayscale);
        fragColor = dim(fragColor, dark);
    }
    if (alpha > .5)
    {
        if ((uv.y < .012 && abs(truex - .5) > .1) || (uv.y > .988 && abs(truex - .5) < .1))
            fragColor.a = 0.;
        else
            fragColor.a *= sharpen(texture(tex, vec2(mod(uv.x, 1. / float(modcount)), uv.y))).b;
    }
}
)glsl";

// Type list. It grows leftwards like a face sliding in; the image repeats
// horizontally, so its left edge travels with the panel's. scroll.x is the
// visible fraction of the list image's height, scroll.y the scroll position
// (1 = top). uv.y is the scrolled row, uv.z and uv.w the unscrolled rows
// from the panel's top and bottom, which read the shading rows. "ht" is in
// 0..1 exactly on row highlight.x when highlight.y is the row count.
const char* const selectorvertexsource = R"glsl(#version 150 core
in vec2 aPos;
uniform vec2 size;
uniform vec2 pos;
uniform float selector;
uniform vec2 highlight;
uniform vec2 scroll;
out vec4 uv;
out float ht;
void main()
{
    float w = 1. - abs(selector);
    vec2 q = vec2(aPos.x * w - min(selector, 0.), aPos.y) * size + pos;
    gl_Position = vec4(q * 2. - 1., 0., 1.);
    uv = vec4(1. - (1. - aPos.x) * w + min(selector, 0.),
              aPos.y * scroll.x - scroll.y * (scroll.x - 1.),
              1. - (1. - aPos.y) * scroll.x,
              aPos.y * scroll.x);
    ht = 1. - (1. - uv.y) * highlight.y + highlight.x;
}
)glsl";

// Red is the list artwork; the blue shading rows at the image's top and
// bottom darken the panel near its edges whatever the scroll position.
const char* const selectorfragmentsource = R"glsl(#version 150 core
in vec4 uv;
in float ht;
uniform sampler2D tex;
uniform vec3 bg;
uniform vec3 tx;
uniform float dpi;
out vec4 fragColor;
void main()
{
    vec2 col = vec2(texture(tex, vec2(uv.x, max(uv.y, 0.))).r,
                    1. - max(texture(tex, vec2(uv.x, max(uv.z, -.5))).b,
                             texture(tex, vec2(uv.x, min(uv.w, .5))).b));
    col = clamp((col - .5) * dpi + .5, 0., 1.);
    vec3 ink = (ht >= 0. && ht <= 1.) ? tx : bg;
    fragColor = vec4(ink * col.r * col.g, 1.);
}
)glsl";

// Knob piece: one cell of the 5 x 6 piece grid, turned about its centre and
// moved by its offset (pos.zw) from its rest origin (pos.xy). "moduleclip"
// is the point inside its face (0..1), so pieces never spill over the face
// and slide with it (1.1875 * 96 dp = 114 dp, one column width); when the
// type has a mask, "moduleuv" reads the face cell's outline there. The
// cell's column and row come from integer arithmetic so they are exact for
// every id whatever the precision of the GPU's float division.
const char* const moduleknobvertexsource = R"glsl(#version 150 core
in vec2 aPos;
uniform vec2 size;
uniform vec4 pos;
uniform vec2 texscale;
uniform float selector;
uniform vec2 modulepos;
uniform vec3 modulesize;
uniform vec4 modulerot;
uniform vec2 moduletexscale;
uniform int moduleid;
uniform int id;
uniform float rot;
out vec2 uv;
out vec2 moduleclip;
out vec2 moduleuv;
vec2 tilt(vec2 t, vec4 r)
{
    vec2 d = t - r.xy;
    return vec2(d.x * cos(r.z) - d.y * r.w * sin(r.z),
                (d.x * sin(r.z) + d.y * r.w * cos(r.z)) / r.w);
}
void main()
{
    vec2 v = aPos - .5;
    vec2 t = (vec2(v.x * cos(rot) - v.y * sin(rot), v.x * sin(rot) + v.y * cos(rot)) + .5) * size + pos.zw;
    moduleclip = (t + pos.xy - modulepos) * modulesize.xy;
    if (moduleid >= 0)
        moduleuv = vec2(((moduleclip.x + modulesize.z) * (1. - 2. * modulesize.z) + float(moduleid)) * moduletexscale.x,
                        1. - (1. - moduleclip.y) * moduletexscale.y);
    else
        moduleuv = vec2(0., 0.);
    moduleclip.x -= selector * 1.1875 * size.x * modulesize.x;
    if (modulerot.x >= -.9)
        t = tilt(t, modulerot);
    vec2 q = vec2(t.x + pos.x - selector * 1.1875 * size.x, t.y + pos.y);
    gl_Position = vec4(q * 2. - 1., 0., 1.);
    int column = id / 6;
    int row = id - 6 * column;
    uv = vec2((aPos.x + float(column)) * texscale.x, 1. - (1. - aPos.y + float(row)) * texscale.y);
}
)glsl";

// Red, green and blue weight the type's background, text and knob colours;
// the result is premultiplied (drawn with one, one minus source alpha).
const char* const moduleknobfragmentsource = R"glsl(#version 150 core
in vec2 uv;
in vec2 moduleclip;
in vec2 moduleuv;
uniform sampler2D tex;
uniform sampler2D moduletex;
uniform vec3 bg;
uniform vec3 tx;
uniform vec3 kn;
uniform int moduleid;
uniform float grayscale;
uniform float dpi;
uniform float dark;
out vec4 fragColor;
vec4 sharpen(vec4 v)
{
    return clamp((v - .5) * dpi + .5, 0., 1.);
}
vec4 grey(vec4 c, float g)
{
    if (g < 1.)
        c.rgb = c.rgb * g + (c.r + c.g + c.b) * vec3(0.3307291667, 0.3307291667, 0.31640625) * (1. - g);
    return c;
}
vec4 dim(vec4 c, float k)
{
    if (k > .001)
        c.rgb = c.rgb * (vec3(0.543, 0.543, 0.655) * k + (1. - k));
    return c;
}
void main()
{
    // Fetched before the clip test so both reads stay in uniform control flow.
    vec4 piece = texture(tex, uv);
    vec4 face = texture(moduletex, moduleuv);
    if (moduleclip.x < 0. || moduleclip.x > 1. || moduleclip.y < 0. || moduleclip.y > 1.)
    {
        fragColor = vec4(0., 0., 0., 0.);
    }
    else
    {
        vec4 col = sharpen(piece);
        fragColor = vec4(bg * col.r + tx * col.g + kn * col.b, col.a);
        if (moduleid >= 0)
            fragColor *= sharpen(face).b;
        fragColor = grey(fragColor, grayscale);
        fragColor = dim(fragColor, dark);
    }
}
)glsl";

// Maker-logo highlight: the quad starts at the content's bottom-left and
// reads the right-hand texscale.x part of the image, texscale.z quad heights
// below its bottom row. Red masks the logo, "offset" slides the green
// highlight under the mask.
const char* const shinevertexsource = R"glsl(#version 150 core
in vec2 aPos;
uniform vec3 texscale;
uniform vec2 size;
out vec2 uv;
void main()
{
    vec2 q = vec2(aPos.x * size.x, aPos.y * size.y);
    gl_Position = vec4(q * 2. - 1., 0., 1.);
    uv = vec2(1. - (1. - aPos.x) * texscale.x, (aPos.y - texscale.z) * texscale.y);
}
)glsl";

const char* const shinefragmentsource = R"glsl(#version 150 core
in vec2 uv;
uniform sampler2D tex;
uniform float offset;
uniform vec3 texscale;
out vec4 fragColor;
void main()
{
    float opacity = texture(tex, uv).r;
    float highlight = texture(tex, uv + vec2(offset * texscale.x, 0.)).g;
    if (opacity > 0.)
        fragColor = vec4(vec3(0.7421875 * highlight * opacity), 1.);
    else
        fragColor = vec4(0., 0., 0., 0.);
}
)glsl";

// Meters and clip light: the quad covers their box; "extent" is the box in
// dp, so that the fragment stage measures in dp from its bottom-left corner.
const char* const metervertexsource = R"glsl(#version 150 core
in vec2 aPos;
uniform vec2 size;
uniform vec2 pos;
uniform vec2 extent;
out vec2 local;
void main()
{
    vec2 q = aPos * size + pos;
    gl_Position = vec4(q * 2. - 1., 0., 1.);
    local = aPos * extent;
}
)glsl";

// Two bars in a housing of the module bay's near-black, one dp per dB from
// the foot. Each bar is lit to its RMS in the colour of its zone (the Low
// Pass face's teal, the Soft Clip lettering's yellow from -18 dBFS, red
// above full scale), dimmer from there to its peak, with the peak's top dp
// at full colour; the unlit part shows a tick every 6 dB, brighter at full
// scale. "levels" holds, per bar, the peak and the RMS in dp above the foot.
const char* const meterfragmentsource = R"glsl(#version 150 core
in vec2 local;
uniform vec4 levels;
uniform vec2 bars;
uniform float zero;
uniform float dpi;
out vec4 fragColor;
float below(float h, float y)
{
    return clamp((h - y) * dpi + .5, 0., 1.);
}
void main()
{
    vec3 housing = vec3(.0586, .0547, .0703);
    float right = step(bars.x + .5 * bars.y, local.x);
    float gap = below(local.x, bars.x) * below(bars.x + bars.y, local.x);
    vec2 level = mix(levels.xy, levels.zw, right);
    vec3 zone = local.y < zero - 18. ? vec3(.3242, .7305, .7031)
              : (local.y < zero ? vec3(.9219, .8203, .2617) : vec3(.8984, .0508, .1445));
    float m = mod(local.y, 6.);
    float tick = below(1., m) * (1. - below(0., m));
    vec3 unlit = housing + tick * (abs(local.y - zero) < 1. ? vec3(.30, .29, .27) : vec3(.11, .105, .12));
    float peak = below(level.x, local.y);
    float top = peak * (1. - below(level.x - 1., local.y));
    float rms = below(level.y, local.y);
    vec3 lit = mix(mix(unlit, zone, .45 * peak), zone, max(rms, top));
    fragColor = vec4(mix(lit, housing, gap), 1.);
}
)glsl";

// A round lamp filling its box: a dark red glass while out, the clip red
// with a bright core while lit; outside the round the background shows.
const char* const cliplightfragmentsource = R"glsl(#version 150 core
in vec2 local;
uniform vec2 extent;
uniform float lit;
uniform float dpi;
out vec4 fragColor;
void main()
{
    float radius = .5 * min(extent.x, extent.y);
    float r = length(local - .5 * extent);
    float cover = clamp((radius - r) * dpi + .5, 0., 1.);
    vec3 dark = vec3(.2500, .0703, .0898);
    vec3 on = mix(vec3(.8984, .0508, .1445), vec3(1., .7, .65), clamp(1.2 - r, 0., 1.));
    fragColor = vec4(mix(dark, on, lit), cover);
}
)glsl";

// Glyphs: "pos" is (left, top, width, height) with y measured downward, so
// y is negated after placement; "texpos" addresses the atlas from its
// top-left. At fractional scales above 1 the atlas is sampled linearly, so
// the sample point is pulled to the texel centre everywhere except close to
// a texel edge: glyphs keep the look of nearest sampling, only their edges
// are blended. With "smoot" the glyph is instead sharpened like the artwork
// (left unclamped, so the colours may overshoot slightly).
const char* const fontvertexsource = R"glsl(#version 150 core
in vec2 aPos;
uniform vec4 pos;
uniform vec4 texpos;
out vec2 uv;
void main()
{
    gl_Position = vec4((aPos * pos.zw + pos.xy) * 2. - 1., 0., 1.);
    gl_Position.y = -gl_Position.y;
    uv = aPos * texpos.zw + texpos.xy;
    uv.y = 1. - uv.y;
}
)glsl";

const char* const fontfragmentsource = R"glsl(#version 150 core
in vec2 uv;
uniform sampler2D tex;
uniform int channel;
uniform vec2 res;
uniform float smoot;
uniform float dpi;
uniform vec4 bg;
uniform vec4 fg;
out vec4 fragColor;
float snap(float x)
{
    float f = fract(x);
    if (f > .5)
        return floor(x) + 1. - min((1. - f) * dpi * 2., .5);
    return floor(x) + min(f * dpi * 2., .5);
}
void main()
{
    vec2 nuv = uv;
    if (dpi > 1. && smoot < .5)
    {
        nuv *= res;
        nuv = vec2(snap(nuv.x), snap(nuv.y));
        nuv /= res;
    }
    vec4 texel = texture(tex, nuv);
    float text;
    if (channel == 1)
        text = texel.g;
    else if (channel == 2)
        text = texel.b;
    else
        text = texel.r;
    if (dpi > 1. && smoot > .5)
        text = (text - .5) * dpi + .5;
    fragColor = text * fg + (1. - text) * bg;
}
)glsl";
} // namespace

const char* basevertex() { return basevertexsource; }

std::string basefragment()
{
    // Cutoff row .65, column width .25 of p.x, a column slide is .75 of the
    // content width (both for the list opening and for a preset switch).
    return assemblebasefragment ("65", ".25", "75", "75");
}

const char* logovertex() { return logovertexsource; }
const char* logofragment() { return logofragmentsource; }
const char* elementvertex() { return elementvertexsource; }
const char* elementfragment() { return elementfragmentsource; }
const char* modulefacevertex() { return modulefacevertexsource; }
const char* modulefacefragment() { return modulefacefragmentsource; }
const char* selectorvertex() { return selectorvertexsource; }
const char* selectorfragment() { return selectorfragmentsource; }
const char* moduleknobvertex() { return moduleknobvertexsource; }
const char* moduleknobfragment() { return moduleknobfragmentsource; }
const char* shinevertex() { return shinevertexsource; }
const char* shinefragment() { return shinefragmentsource; }
const char* metervertex() { return metervertexsource; }
const char* meterfragment() { return meterfragmentsource; }
const char* cliplightfragment() { return cliplightfragmentsource; }
const char* fontvertex() { return fontvertexsource; }
const char* fontfragment() { return fontfragmentsource; }

program base() { return { basevertex(), basefragment() }; }
program logo() { return { logovertex(), logofragment() }; }
program element() { return { elementvertex(), elementfragment() }; }
program moduleface() { return { modulefacevertex(), modulefacefragment() }; }
program selector() { return { selectorvertex(), selectorfragment() }; }
program moduleknob() { return { moduleknobvertex(), moduleknobfragment() }; }
program shine() { return { shinevertex(), shinefragment() }; }
program meter() { return { metervertex(), meterfragment() }; }
program cliplight() { return { metervertex(), cliplightfragment() }; }
program font() { return { fontvertex(), fontfragment() }; }
} // namespace zorvath::shaders
