/* Preloaded into Audacity by the Audacity test: suil's modules where a
   correctly built Audacity would find them.

   Debian's Audacity 3.2.4 sets SUIL_MODULE_DIR to its PKGLIBDIR before it
   loads an LV2 plug-in's UI (src/effects/lv2/LoadLV2.cpp), and that is
   empty in Debian's build: suil then asks for "/libsuil_x11_in_gtk3.so",
   finds nothing, and no X11 UI opens in Audacity at all (Zorvath's, like
   any other; Audacity shows its list of control ports instead). A name of
   that form is opened from suil's own module folder, SUIL_DIR, given when
   this is compiled; every other dlopen goes through untouched. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

void* dlopen (const char* file, int flags)
{
    static void* (*next) (const char*, int);
    if (next == NULL)
        next = (void* (*) (const char*, int)) dlsym (RTLD_NEXT, "dlopen");
    char moved[4096];
    if (file != NULL && strncmp (file, "/libsuil_", 9) == 0 && strchr (file + 1, '/') == NULL)
    {
        snprintf (moved, sizeof moved, "%s%s", SUIL_DIR, file);
        file = moved;
    }
    return next (file, flags);
}
