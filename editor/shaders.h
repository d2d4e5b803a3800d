#pragma once

// GLSL 1.50 sources of every program the editor draws with, plus the glyph
// program that cool_font uses for the debug overlay. Each text starts with
// "#version 150 core", reads the unit quad through the attribute "aPos"
// (vec2) and writes "fragColor" (vec4).
//
// No GL or JUCE here: the texts are plain strings, handed to add_shader()
// (or cool_font's vertexsource / fragmentsource) on the GL thread.

#include <string>

namespace zorvath::shaders
{
// Background with the module column's slide, blackout and desaturation.
const char* basevertex();
// Assembled from fixed pieces and the column numbers; the result is fixed.
std::string basefragment();

// The product's word mark, black with coverage from the red channel.
const char* logovertex();
const char* logofragment();

// Knob pointers, top-bar labels and the column border lines.
const char* elementvertex();
const char* elementfragment();

// Module faces and the dragged face's drop shadow.
const char* modulefacevertex();
const char* modulefacefragment();

// The sliding list of module types.
const char* selectorvertex();
const char* selectorfragment();

// Knob pieces on the module faces (premultiplied output).
const char* moduleknobvertex();
const char* moduleknobfragment();

// The maker-logo highlight.
const char* shinevertex();
const char* shinefragment();

// The level meters and the clip light, drawn from uniforms alone.
const char* metervertex();
const char* meterfragment();
const char* cliplightfragment();

// cool_font's glyph program.
const char* fontvertex();
const char* fontfragment();

// Both stages of one program, for callers that prefer to pass them together.
struct program
{
    std::string vertex;
    std::string fragment;
};

program base();
program logo();
program element();
program moduleface();
program selector();
program moduleknob();
program shine();
program meter();
program cliplight();
program font();
} // namespace zorvath::shaders
