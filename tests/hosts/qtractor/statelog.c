/* Logs, into the file $STATELOG, each LV2 instance a host makes through
   lilv and each call of its state interface: when the host asks for the
   plug-in's state (save, with the size of every value stored) and when it
   gives one back (restore, with every value asked for and whether the host
   had it). Preloaded into a host, it tells from the outside whether the host
   took a plug-in's state before an edit and restored it after, which the
   host's own files cannot show. Only hosts that instantiate through
   lilv_plugin_instantiate are seen (Qtractor does). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <lilv/lilv.h>
#include <lv2/state/state.h>

static void note(const char *format, ...)
{
    const char *path = getenv("STATELOG");
    FILE *f = path ? fopen(path, "a") : NULL;
    if (!f)
        return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    fprintf(f, "%ld.%03ld ", (long)now.tv_sec, now.tv_nsec / 1000000);
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

/* One wrapped descriptor per plug-in type: the host's calls go through it. */
#define MAX_TYPES 16
static struct {
    const LV2_Descriptor *real;
    LV2_Descriptor wrapped;
    const LV2_State_Interface *state;
    LV2_State_Interface wrapped_state;
} types[MAX_TYPES];

static int find(const LV2_Descriptor *d)
{
    for (int i = 0; i < MAX_TYPES; ++i)
        if (types[i].real == d || &types[i].wrapped == d)
            return i;
    return -1;
}

/* The host's callbacks for the call in progress (state calls come from one
   thread at a time in the hosts looked at). */
static LV2_State_Store_Function host_store;
static LV2_State_Retrieve_Function host_retrieve;

static LV2_State_Status store(LV2_State_Handle h, uint32_t key, const void *value, size_t size,
                              uint32_t type, uint32_t flags)
{
    note("  stored key %u, %zu bytes", key, size);
    return host_store(h, key, value, size, type, flags);
}

static const void *retrieve(LV2_State_Handle h, uint32_t key, size_t *size, uint32_t *type, uint32_t *flags)
{
    const void *value = host_retrieve(h, key, size, type, flags);
    note("  asked for key %u: %s", key, value ? "given" : "none");
    return value;
}

static LV2_State_Status save(int i, LV2_Handle instance, LV2_State_Store_Function fn, LV2_State_Handle h,
                             uint32_t flags, const LV2_Feature *const *features)
{
    note("save %s %p", types[i].real->URI, instance);
    host_store = fn;
    return types[i].state->save(instance, store, h, flags, features);
}

static LV2_State_Status restore(int i, LV2_Handle instance, LV2_State_Retrieve_Function fn, LV2_State_Handle h,
                                uint32_t flags, const LV2_Feature *const *features)
{
    note("restore %s %p", types[i].real->URI, instance);
    host_retrieve = fn;
    LV2_State_Status status = types[i].state->restore(instance, retrieve, h, flags, features);
    note("  restore returned %d", (int)status);
    return status;
}

/* C has no closures: one pair of entry points per slot. */
#define SLOT(n) \
    static LV2_State_Status save##n(LV2_Handle a, LV2_State_Store_Function b, LV2_State_Handle c, uint32_t d, \
                                    const LV2_Feature *const *e) { return save(n, a, b, c, d, e); } \
    static LV2_State_Status restore##n(LV2_Handle a, LV2_State_Retrieve_Function b, LV2_State_Handle c, \
                                       uint32_t d, const LV2_Feature *const *e) { return restore(n, a, b, c, d, e); } \
    static const void *data##n(const char *uri) \
    { \
        const void *data = types[n].real->extension_data(uri); \
        if (data && strcmp(uri, LV2_STATE__interface) == 0) { \
            types[n].state = data; \
            types[n].wrapped_state.save = save##n; \
            types[n].wrapped_state.restore = restore##n; \
            return &types[n].wrapped_state; \
        } \
        return data; \
    } \
    static void cleanup##n(LV2_Handle h) { note("free %s %p", types[n].real->URI, h); types[n].real->cleanup(h); }
SLOT(0) SLOT(1) SLOT(2) SLOT(3) SLOT(4) SLOT(5) SLOT(6) SLOT(7)
SLOT(8) SLOT(9) SLOT(10) SLOT(11) SLOT(12) SLOT(13) SLOT(14) SLOT(15)
static const void *(*const datas[MAX_TYPES])(const char *) = {
    data0, data1, data2, data3, data4, data5, data6, data7,
    data8, data9, data10, data11, data12, data13, data14, data15};
static void (*const cleanups[MAX_TYPES])(LV2_Handle) = {
    cleanup0, cleanup1, cleanup2, cleanup3, cleanup4, cleanup5, cleanup6, cleanup7,
    cleanup8, cleanup9, cleanup10, cleanup11, cleanup12, cleanup13, cleanup14, cleanup15};

LilvInstance *lilv_plugin_instantiate(const LilvPlugin *plugin, double rate, const LV2_Feature *const *features)
{
    LilvInstance *(*real)(const LilvPlugin *, double, const LV2_Feature *const *) =
        dlsym(RTLD_NEXT, "lilv_plugin_instantiate");
    LilvInstance *instance = real(plugin, rate, features);
    if (!instance)
        return instance;
    int i = find(instance->lv2_descriptor);
    if (i < 0) {
        i = find(NULL);
        if (i < 0)
            return instance;
        types[i].real = instance->lv2_descriptor;
        types[i].wrapped = *types[i].real;
        types[i].wrapped.extension_data = types[i].real->extension_data ? datas[i] : NULL;
        types[i].wrapped.cleanup = cleanups[i];
    }
    instance->lv2_descriptor = &types[i].wrapped;
    note("instantiate %s %p", types[i].real->URI, instance->lv2_handle);
    return instance;
}
