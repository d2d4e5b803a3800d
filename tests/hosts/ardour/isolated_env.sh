# Sourced by ardour_host.sh and editor_window.sh.
#
#   ardour_isolated_env HOME VST3_PATH LV2_PATH EMPTY_FOLDER LIBDIR [NAME=VALUE ...]
#
# Sets env_args to an `env` command line under which Ardour keeps its
# configuration, caches and runtime files under HOME, reads and writes nothing
# of the user's, talks to no JACK server of the user's, finds plug-ins only in
# the two paths given (every other plug-in path is EMPTY_FOLDER) and its own
# libraries in LIBDIR; any NAME=VALUE words are added.
ardour_isolated_env() {
    local home=$1 vst3=$2 lv2=$3 empty=$4 libdir=$5
    shift 5
    env_args=(
        env -u JACK_DEFAULT_SERVER -u JACK_PROMISCUOUS_SERVER
        HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
        XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp"
        VST3_PATH="$vst3" LV2_PATH="$lv2"
        VST_PATH="$empty" LXVST_PATH="$empty" LADSPA_PATH="$empty" LADSPA_RDF_PATH="$empty"
        LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
        "$@"
    )
}
