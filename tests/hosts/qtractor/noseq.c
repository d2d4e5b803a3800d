/* A do-nothing ALSA sequencer for Qtractor where /dev/snd/seq is absent (a
   container): Qtractor will not start its audio engine without a MIDI
   engine, and its MIDI engine needs a sequencer client. Preloaded, these
   take the place of libasound's functions that Qtractor calls with a
   sequencer handle: the client opens, has no ports to meet, never receives
   an event and swallows those sent to it. The functions on info records
   (their sizes, getters and setters) stay libasound's.

   libasound's types are only passed through here, so they are declared
   opaque: building this needs a C compiler and no ALSA headers. */
#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <string.h>

/* The stand-ins take libasound's parameters and look at none. */
#pragma GCC diagnostic ignored "-Wunused-parameter"

typedef struct seq snd_seq_t;
typedef struct opaque opaque;

static int handle;
static int ports;

int snd_seq_open(snd_seq_t **seq, const char *name, int streams, int mode)
{
    /* Qtractor's second client ("hw") only watches for ports coming and
       going, through a descriptor it polls: refused, so that there is none. */
    if (strcmp(name, "default") != 0)
        return -ENOENT;
    *seq = (snd_seq_t *)&handle;
    return 0;
}

#define NOTHING(name, ...) \
    int name(snd_seq_t *seq, __VA_ARGS__) { return 0; }
#define NONE(name, ...) \
    int name(snd_seq_t *seq, __VA_ARGS__) { return -ENOENT; }

int snd_seq_close(snd_seq_t *seq) { return 0; }
int snd_seq_client_id(snd_seq_t *seq) { return 128; }
int snd_seq_alloc_queue(snd_seq_t *seq) { return 0; }
int snd_seq_drain_output(snd_seq_t *seq) { return 0; }
int snd_seq_drop_output(snd_seq_t *seq) { return 0; }
int snd_seq_drop_input(snd_seq_t *seq) { return 0; }
int snd_seq_create_simple_port(snd_seq_t *seq, const char *name, unsigned int caps, unsigned int type)
{
    return ports++;
}
int snd_seq_poll_descriptors_count(snd_seq_t *seq, short events) { return 0; }
int snd_seq_event_input(snd_seq_t *seq, opaque **event) { *event = NULL; return -EAGAIN; }
int snd_seq_event_input_pending(snd_seq_t *seq, int fetch) { return 0; }

NOTHING(snd_seq_set_client_name, const char *name)
NOTHING(snd_seq_free_queue, int queue)
NOTHING(snd_seq_set_queue_timer, int queue, opaque *timer)
NOTHING(snd_seq_get_queue_tempo, int queue, opaque *tempo)
NOTHING(snd_seq_set_queue_tempo, int queue, opaque *tempo)
NOTHING(snd_seq_get_queue_status, int queue, opaque *status)
NOTHING(snd_seq_control_queue, int queue, int type, int value, opaque *event)
NOTHING(snd_seq_delete_simple_port, int port)
NOTHING(snd_seq_get_port_info, int port, opaque *info)
NOTHING(snd_seq_set_port_info, int port, opaque *info)
NOTHING(snd_seq_subscribe_port, opaque *subscription)
NOTHING(snd_seq_unsubscribe_port, opaque *subscription)
NOTHING(snd_seq_poll_descriptors, struct pollfd *fds, unsigned int space, short events)
NOTHING(snd_seq_event_output, opaque *event)
NOTHING(snd_seq_event_output_direct, opaque *event)
NOTHING(snd_seq_remove_events, opaque *what)
NONE(snd_seq_get_any_client_info, int client, opaque *info)
NONE(snd_seq_get_any_port_info, int client, int port, opaque *info)
NONE(snd_seq_query_next_client, opaque *info)
NONE(snd_seq_query_next_port, opaque *info)
NONE(snd_seq_query_port_subscribers, opaque *query)
