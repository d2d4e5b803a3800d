#!/usr/bin/env bash
# Runs Zorvath in a real DAW: Debian's Ardour 7, driven headless through its
# Lua interpreter (ardour7-lua) on the "None (Dummy)" audio backend.
#
#   ardour_host.sh VST3_BUNDLE LV2_BUNDLE ZORVATH_RENDER [VST3_PRESETS [RENDERSTATE]]
#
# For each format and for 48 kHz and 96 kHz it creates a session with a stereo
# track playing a test-signal region, inserts the plug-in, checks the
# parameter names and defaults Ardour shows and the latency it reports,
# exports the track with a few settings and compares the file with
# zorvath-render's output for the same input, then saves, reopens and exports
# again. At 48 kHz the oversampling choice, which no parameter carries,
# comes in from a user's preset (RENDERSTATE writes it): Ardour must show
# its latency, export it as zorvath-render does (also with a render factor
# of its own, when Ardour switches the plug-in offline), and keep it in a
# reopened session. Then, at 48 kHz, Ardour's preset list for the plug-in
# must hold the factory presets, and each of them chosen from it must export exactly what
# zorvath-render --preset NAME renders, and the host's controls must show its
# values (RENDERSTATE, tests/hosts/renderstate, says what they are). Each is
# loaded as Ardour's preset box loads it, on the GUI thread, where a plug-in
# that calls the host back while Ardour 7.3 holds its process lock hangs it.
# VST3_PRESETS is a folder laid out as ~/.vst3/presets
# (VENDOR/PLUGIN/NAME.vstpreset), put there for Ardour to find.
# Every check is printed with its numbers; the exit status is 0 only when all
# of them pass. The output comes when the run ends: the failures first, then
# the run as it happened, then a summary. See README.md beside this file.
#
# Environment:
#   ZORVATH_ARDOUR_WORK    where the scratch folder is made (default $TMPDIR
#                          or /tmp); it is removed at the end unless
#                          ZORVATH_ARDOUR_KEEP=1
#   ZORVATH_ARDOUR_FORMATS formats to run (default "VST3 LV2")
#   ZORVATH_ARDOUR_RATES   sample rates (default "48000 96000")
#   ZORVATH_ARDOUR_PROGRAMS=1 also reports host program changes and presets
#   ZORVATH_ARDOUR_PRESETS=0  skips the factory presets
#   ZORVATH_ARDOUR_QUALITY=0  skips the oversampling choice from user presets
#   ZORVATH_ARDOUR_BUDGET  seconds after which the run stops itself and
#                          reports (default 680, inside CTest's 900)
#   ARDOUR_LUA, ARDOUR_LIBDIR  the interpreter and Ardour's library folder
set -uo pipefail

if [ $# -lt 3 ] || [ $# -gt 5 ]; then
    echo "usage: $0 VST3_BUNDLE LV2_BUNDLE ZORVATH_RENDER [VST3_PRESETS [RENDERSTATE]]" >&2
    exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
. "$here/isolated_env.sh"
vst3_bundle=$(realpath -e "$1") || { echo "no VST3 bundle at $1" >&2; exit 1; }
lv2_bundle=$(realpath -e "$2") || { echo "no LV2 bundle at $2" >&2; exit 1; }
render=$(realpath -e "$3") || { echo "no zorvath-render at $3" >&2; exit 1; }
vst3_presets=""
if [ $# -ge 4 ]; then
    vst3_presets=$(realpath -e "$4") || { echo "no VST3 presets at $4" >&2; exit 1; }
fi
renderstate=""
if [ $# -ge 5 ]; then
    renderstate=$(realpath -e "$5") || { echo "no renderstate at $5" >&2; exit 1; }
fi

ardour_lua=${ARDOUR_LUA:-$(command -v ardour7-lua || true)}
libdir=${ARDOUR_LIBDIR:-/usr/lib/ardour7}
scanner=$libdir/ardour-vst3-scanner
if [ -z "$ardour_lua" ] || [ ! -x "$scanner" ]; then
    echo "Ardour 7 is not installed (need ardour7-lua and $scanner; Debian package 'ardour')" >&2
    exit 1
fi
formats=${ZORVATH_ARDOUR_FORMATS:-VST3 LV2}
rates=${ZORVATH_ARDOUR_RATES:-48000 96000}
seconds=2
attempts=5          # Ardour's own crashes are retried this often in all
preset_sessions=14  # sessions the factory presets' exports may take in all
run_timeout=180     # seconds for one ardour7-lua run

# A new folder of our own inside the given one, so that nothing else there
# is ever removed.
parent=${ZORVATH_ARDOUR_WORK:-${TMPDIR:-/tmp}}
mkdir -p "$parent" && work=$(mktemp -d "$parent/zorvath-ardour.XXXXXX") || exit 1
work=$(realpath "$work")

# Everything the run prints goes to a log first and is printed at the end,
# after the failures: CTest's excerpt of a failed test (CI's report) shows
# only the first lines of its output, and a failure listed after minutes of
# session dumps never made it there.
started=$(date +%s)
summary=()
failures=0
exec 3>&1 > "$work/log" 2>&1
report() {
    exec 1>&3 2>&1
    local header
    header="Zorvath in Ardour ($("$ardour_lua" --version 2> /dev/null | head -n 1 || echo ardour7-lua)), $(( $(date +%s) - started )) s"
    if [ $failures -ne 0 ]; then
        echo "==== $header: $failures check(s) FAILED"
        printf '%s\n' "${summary[@]}" | grep '^FAIL'
        echo "==== The run as it happened"
    fi
    cat "$work/log"
    echo
    echo "==== $header"
    printf '%s\n' "${summary[@]}"
    if [ $failures -eq 0 ]; then
        echo "Zorvath in Ardour: every check passed"
    else
        echo "Zorvath in Ardour: $failures check(s) FAILED"
    fi
}
cleanup() {
    [ -n "${watchdog:-}" ] && kill "$watchdog" 2> /dev/null
    report
    if [ "${ZORVATH_ARDOUR_KEEP:-0}" = 1 ]; then
        echo "scratch folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
# Ctrl+C and SIGTERM end the run; what it did so far is reported. CTest
# ends a test at its TIMEOUT (900 s, tests/hosts/CMakeLists.txt) without a
# word, so the run sends itself SIGTERM well before that; the session in
# progress finishes first (at most run_timeout + 10 s, below).
trap 'fail "interrupted after $(( $(date +%s) - started )) s"; exit 130' INT TERM
# The watchdog takes its sleep with it when cleanup ends it.
( trap 'kill $sleeper; exit' TERM
  sleep "${ZORVATH_ARDOUR_BUDGET:-680}" & sleeper=$!
  wait $sleeper && kill -TERM $$ ) > /dev/null 2>&1 3>&- &
watchdog=$!
pass() { summary+=("PASS  $*"); echo "PASS  $*"; }
fail() { summary+=("FAIL  $*"); echo "FAIL  $*"; failures=$((failures + 1)); }
note() { summary+=("INFO  $*"); echo "INFO  $*"; }

# The settings for the export: parameter ID, JUCE's normalised value (what
# Ardour is given) and the text zorvath-render's --set reads for it (it goes
# through the parameter's own text conversion, so types are names and the
# 0..1 parameters take their plain value, which is the normalised one).
settings=(
    "b0m0id|0.047619047619047616|Soft clip"   # type 1 of 21
    "b0m0val|0.6|0.6"
    "b0m1id|0.7142857142857143|Lowpass"       # type 15 of 21
    "b0m1val|0.3|0.3"
    "b0gain|0.55|0.55"
    "wet|0.8|0.8"
    # Oversampling on at both rates (above 60 kHz a fresh instance starts
    # without it), so that latency compensation is exercised everywhere.
    "oversampling|1|High"
)
lua_settings=""
render_args=()
for s in "${settings[@]}"; do
    IFS='|' read -r id value text <<< "$s"
    lua_settings+="${lua_settings:+,}$id:$value"
    render_args+=(--set "$id=$text")
done

# Snapshots of the bundles: the build may replace them while we run.
mkdir -p "$work/plugins/vst3" "$work/plugins/lv2" "$work/empty"
cp -a "$vst3_bundle" "$work/plugins/vst3/" || { fail "could not copy $vst3_bundle"; exit 1; }
cp -a "$lv2_bundle" "$work/plugins/lv2/" || { fail "could not copy $lv2_bundle"; exit 1; }
vst3_copy=$work/plugins/vst3/$(basename "$vst3_bundle")
lv2_copy=$work/plugins/lv2/$(basename "$lv2_bundle")
# And of the tools that say what the bundles must give, from the same build:
# a renderer rebuilt with a changed filter while the copies above play the
# old one differs from them in the last bit.
mkdir -p "$work/tools"
for tool in render renderstate; do
    [ -n "${!tool}" ] || continue
    cp "${!tool}" "$work/tools/" || { fail "could not copy ${!tool}"; exit 1; }
    printf -v "$tool" '%s' "$work/tools/$(basename "${!tool}")"
done

# Everything Ardour reads or writes lives under $1: its configuration, caches,
# scripts and the plug-in paths, which hold only the bundle under test.
ardour_env() {
    local home=$1 format=$2
    local vst3_path=$work/empty lv2_path=$work/empty
    [ "$format" = VST3 ] && vst3_path=$work/plugins/vst3
    # The home's ~/.lv2 too, where a user's LV2 presets live.
    [ "$format" = LV2 ] && lv2_path=$work/plugins/lv2:$home/.lv2
    ardour_isolated_env "$home" "$vst3_path" "$lv2_path" "$work/empty" "$libdir" \
        ARDOUR_EXPORT_FORMATS_PATH="$here/export"
}

new_home() {
    local home=$1
    mkdir -p "$home/.config/ardour7/scripts" "$home/.cache" "$home/.local/share" "$home/run" "$home/tmp"
    chmod 700 "$home/run"
    cp "$here/testsignal.lua" "$home/.config/ardour7/scripts/zorvath_harness_testsignal.lua"
    # The user's VST3 preset folder, where Ardour looks for .vstpreset files.
    if [ -n "$vst3_presets" ]; then
        mkdir -p "$home/.vst3/presets"
        cp -a "$vst3_presets/." "$home/.vst3/presets/"
    fi
}

# Prints whether the crash recorded in folder $1 happened in Zorvath's code:
# "plugin", "ardour" or "unknown", and leaves the evidence in $1/backtrace.
# Zorvath is recognised by its library's file name (Zorvath.so in the VST3,
# libZorvath.so in the LV2), or by JUCE's symbols, which only it brings.
plugin_frames='Zorvath\.so|juce::|Tessel'
blame_crash() {
    local dir=$1 core
    core=$(find "$dir" -maxdepth 1 -name 'core*' -type f | head -n 1)
    if [ -z "$core" ]; then
        # No core file (the system sends cores elsewhere): stderr is all
        # there is, which names the library only in some crash reports.
        if grep -qE "$plugin_frames" "$dir/stderr" 2> /dev/null; then echo plugin; else echo unknown; fi
        return
    fi
    # The program counter and the live stack words of the crashing thread,
    # checked against the library's mapping; independent of symbols.
    "$ardour_lua" "$here/corecheck.lua" "$core" "Zorvath.so" > "$dir/backtrace" 2>&1
    # A readable backtrace of that thread, where gdb is installed.
    if command -v gdb > /dev/null; then
        gdb -batch -nx -ex "bt 60" "$libdir/luasession" "$core" >> "$dir/backtrace" 2>&1
    fi
    # gdb's frames decide when it could name the crashing function; the
    # stack scan, which may see a stale pointer, only stands in for it. A
    # crash inside malloc's own bookkeeping is a heap that was corrupted
    # before, by whatever code did it (Ardour's export does, see
    # run_session): where it was found names no culprit. That is a fault
    # in malloc, or malloc's own check aborting (abort's frames then come
    # first), below the first frame of ours.
    if grep '^#' "$dir/backtrace" | ours=$plugin_frames awk '
            done { next }
            $0 ~ ENVIRON["ours"] { done = 1; next }
            /(^#[0-9]+ +| in )(unlink_chunk|_int_malloc|_int_free|_int_realloc|malloc_consolidate|malloc_printerr|__malloc_assert) / {
                found = 1; done = 1 }
            END { exit !found }'; then
        echo unknown
    elif grep '^#0 ' "$dir/backtrace" | grep -qvF '?? ('; then
        if grep '^#' "$dir/backtrace" | grep -qE "$plugin_frames"; then echo plugin; else echo ardour; fi
    elif grep -q 'verdict=library' "$dir/backtrace"; then
        echo plugin
    elif grep -q 'verdict=other' "$dir/backtrace"; then
        echo ardour
    else
        echo unknown
    fi
    rm -f "$core"
}

# Runs session.lua in a fresh folder: run_session LABEL PREPARE HOME FORMAT
# TRIES TIMEOUT ARGS..., where PREPARE is a function that fills the attempt
# folder with a clean copy of what the run starts from. Sets run_dir to the
# attempt that counts and run_verdict to how its last attempt ended (ok,
# plugin, ardour, unknown, hang or error), and returns non-zero when none got
# through.
#
# Debian's Ardour 7.3 crashes now and then during or after an export: its
# export channels corrupt the heap when a plug-in on the way has latency
# (Ardour's own ACE Delay given a user latency does the same). A crash whose
# backtrace does not reach Zorvath is Ardour's: after "RESULT complete" (the
# export is written and the session saved) it is tolerated, before it the
# run is retried from a clean copy. A crash in Zorvath's code fails at once.
run_session() {
    local label=$1 prepare=$2 home=$3 format=$4 tries=$5 limit=$6
    shift 6
    # Report-only runs (the program experiments) note what went wrong.
    local fail=fail
    [ "${report_only:-0}" = 1 ] && fail=note
    local attempt status verdict dir complete
    for attempt in $(seq 1 "$tries"); do
        dir=$work/runs/$label.$attempt
        rm -rf "$dir" && mkdir -p "$dir/export"
        cp -a "$home" "$dir/home"
        "$prepare" "$dir" || return 1
        ardour_env "$dir/home" "$format"
        ( cd "$dir" && ulimit -c unlimited 2> /dev/null
          exec timeout -k 10 "$limit" "${env_args[@]}" "$ardour_lua" "$here/session.lua" "$@" \
               "dir=$dir/session" "export=$dir/export"
        ) > "$dir/stdout" 2> "$dir/stderr"
        status=$?
        grep -E '^(PARAM|CHECK|RESULT|REPORT|INFO)' "$dir/stdout" | sed "s/^/    [$label] /"
        run_dir=$dir
        complete=0
        grep -q '^RESULT complete' "$dir/stdout" && complete=1
        run_verdict=ok
        if [ $status -eq 0 ] && grep -q '^RESULT done' "$dir/stdout"; then
            [ "$attempt" -gt 1 ] && note "$label: got through on attempt $attempt ($((attempt - 1)) retries after Ardour crashes)"
            return 0
        fi
        if [ $status -eq 124 ] || [ $status -eq 137 ]; then
            verdict=hang
        elif [ $status -gt 128 ]; then
            verdict=$(blame_crash "$dir")
        else
            verdict=error
        fi
        run_verdict=$verdict
        case $verdict in
            plugin)
                $fail "$label: crashed inside Zorvath (status $status); crashing thread:"
                grep '^#' "$dir/backtrace" 2> /dev/null | head -n 25 | sed 's/^/        /'
                grep -v '^#' "$dir/backtrace" 2> /dev/null | grep 'verdict=' | sed 's/^/        /'
                grep -iE 'zorvath|tessel' "$dir/stderr" | head -n 10 | sed 's/^/        /'
                return 1 ;;
            error)
                $fail "$label: ardour7-lua ended with status $status before finishing"
                tail -n 20 "$dir/stderr" | sed 's/^/        /'
                return 1 ;;
        esac
        local what="crashed (status $status, backtrace: $verdict)"
        [ $verdict = hang ] && what="hung for ${limit} s"
        if [ $complete -eq 1 ]; then
            note "$label: Ardour $what after its work was done (attempt $attempt); tolerated"
            return 0
        fi
        echo "    [$label] attempt $attempt: Ardour $what; retrying from a clean copy"
        if [ -f "$dir/backtrace" ]; then
            grep '^#' "$dir/backtrace" | head -n 4 | sed 's/^/        /'
        fi
    done
    $fail "$label: Ardour crashed or hung on all $tries attempts (last status $status)"
    return 1
}

# Collects the CHECK lines of a run into the summary.
collect_checks() {
    local label=$1 dir=$2 line word name detail
    while IFS= read -r line; do
        read -r _ word name detail <<< "$line"
        if [ "$word" = PASS ]; then pass "$label $name: $detail"; else fail "$label $name: $detail"; fi
    done < <(grep '^CHECK' "$dir/stdout")
    while IFS= read -r line; do
        note "$label ${line#REPORT }"
    done < <(grep '^REPORT' "$dir/stdout")
}

compare() {
    # compare LABEL REF TEST: bit-identical after the best shift within 16
    # frames; the shift must be 0, i.e. Ardour compensated the latency the
    # plug-in reported exactly as zorvath-render does.
    local label=$1 ref=$2 test=$3 out
    if [ ! -s "$test" ]; then fail "$label: no file $test"; return; fi
    out=$("$ardour_lua" "$here/wavtool.lua" compare "$ref" "$test" 16 2>&1)
    local shift
    shift=$(sed -n 's/.*shift=\(-\?[0-9]*\).*/\1/p' <<< "$out")
    if grep -q 'result=identical' <<< "$out" && [ "$shift" = 0 ]; then
        pass "$label: bit-identical, aligned at shift 0 ($out)"
    elif grep -q 'result=identical' <<< "$out"; then
        fail "$label: identical only when shifted by $shift frames ($out)"
    else
        fail "$label: $out"
    fi
}

# Factory presets whose export cannot equal the renderer's bit for bit, and
# why. "history": a module's running state starts when the preset is loaded
# (Ring mod's carrier phase, Sample divide's hold counter) or settles from
# the silence before the audio (the DC blocker after Stereo DC), and a host
# runs the plug-in for a time of its own choosing between the load and the
# export, where zorvath-render always runs 10 ms of silence; compared by
# level: each channel's RMS within 1 % of the renderer's. "rounding": Zero
# cross's vector kernel and its per-sample path differ in the last float
# bit, and which samples take which path depends on where the host's blocks
# begin (Ardour's export shifts them by the latency); compared within 1e-6.
declare -A preset_tolerance=(
    ["Crossover gate"]=rounding
    ["Lofi crush"]=history
    ["Ring mod bell"]=history
    ["Stereo bias fold"]=history
)

# compare_preset LABEL NAME REF TEST: as compare, within the preset's
# tolerance when it has one.
compare_preset() {
    local label=$1 name=$2 ref=$3 test=$4 out
    case ${preset_tolerance[$name]:-} in
        rounding)
            out=$("$ardour_lua" "$here/wavtool.lua" compare "$ref" "$test" 0 2>&1)
            if awk -v d="$(sed -n 's/.* maxdiff=\([^ ]*\).*/\1/p' <<< "$out")" 'BEGIN { exit !(d != "" && d + 0 <= 1e-6) }'; then
                pass "$label: within 1e-6 of zorvath-render, last-bit rounding only ($out)"
            else
                fail "$label: more than rounding apart ($out)"
            fi ;;
        history)
            local a b
            a=$("$ardour_lua" "$here/wavtool.lua" stats "$ref") b=$("$ardour_lua" "$here/wavtool.lua" stats "$test")
            if awk -v a="$a" -v b="$b" 'BEGIN {
                    for (c = 1; c <= 2; c++) {
                        x = a; sub (".*rms" c "=", "", x); y = b; sub (".*rms" c "=", "", y); x += 0; y += 0
                        if (x <= 0.01 || y < x * 0.99 || y > x * 1.01) exit 1
                    } }'; then
                pass "$label: each channel's level within 1 % of zorvath-render's (its state runs from the load; render: $a; export: $b)"
            else
                fail "$label: level differs from zorvath-render's (render: $a; export: $b)"
            fi ;;
        *) compare "$label" "$ref" "$test" ;;
    esac
}

# JUCE's LV2 wrapper listed the plug-in's twenty programs as presets
# "Program 1" ... "Program 20" (URIs PLUGIN:preset1 ... preset20); the bundle
# lists the factory presets instead. A session saved while one of those was
# Ardour's current preset names it only as its last preset: the plug-in's
# whole state is kept in the session. So the session of the presets run,
# saved with the last factory preset loaded, is made to name "Program 3"
# instead, reopened and exported: it must sound as saved.
former_program_session() {
    local session_dir=$1/session base=$2 fhome=$3 label="LV2 session naming 'Program 3'" last n name
    last=$(sed -n 's/^RESULT exported //p' "$1/stdout" | tail -n 1)
    n=${last%% *} name=${last#* }
    local file
    file=$(find "$session_dir" -maxdepth 1 -name '*.ardour' | head -n 1)
    if [ -z "$file" ] || ! grep -q "last-preset-label=\"$name\"" "$file"; then
        fail "$label: the presets session was not saved with '$name' as its preset"
        return
    fi
    cp -a "$session_dir" "$base/program-session"
    sed -i 's#last-preset-uri="\([^"]*\):preset:[^"]*" last-preset-label="[^"]*"#last-preset-uri="\1:preset3" last-preset-label="Program 3"#' \
        "$base/program-session/$(basename "$file")"
    grep -q 'last-preset-label="Program 3"' "$base/program-session/$(basename "$file")" \
        || { fail "$label: could not rewrite the saved session"; return; }
    prepare_program_session() { cp -a "$base/program-session" "$1/session"; }
    run_session "LV2-program-session" prepare_program_session "$fhome" LV2 $attempts $run_timeout mode=reload format=LV2 \
        rate=48000 seconds=$seconds name=zorvath plugin=Zorvath settings=""
    collect_checks "$label" "$run_dir"
    if [ -s "$run_dir/export/reloaded.wav" ]; then
        compare_preset "$label: export vs zorvath-render --preset '$name' (what it was saved with)" "$name" \
            "$base/render-$n.wav" "$run_dir/export/reloaded.wav"
    else
        fail "$label: no export from the reopened session"
    fi
}

# expectations FILE: for each factory preset, the normalised values the
# host's controls must show once it is loaded, as lines
# "NAME<tab>ID:VALUE,...", from renderstate (empty without one).
expectations() {
    local file=$1 names line name values
    : > "$file"
    [ -n "$renderstate" ] || return 0
    line=$("$renderstate" 48000 --preset "no such preset" 2>&1)
    IFS=',' read -r -a names <<< "${line##*the presets are: }"
    for name in "${names[@]# }"; do
        values=$("$renderstate" 48000 --values --preset "$name" | awk '{ printf "%s%s:%s", (NR > 1 ? "," : ""), $1, $2 }') \
            || { fail "renderstate --values --preset '$name' failed"; continue; }
        printf '%s\t%s\n' "$name" "$values" >> "$file"
    done
}

# The factory presets in Ardour's own preset list for the plug-in, each
# chosen from it and exported, against zorvath-render --preset NAME on the
# same input. The list must be the presets the renderer knows: it names them
# when asked for one it does not (the isolated HOME has no user presets). An
# export may crash Ardour (see run_session); a new session then goes on with
# the presets not yet exported, at most $preset_sessions sessions in all.
factory_presets() {
    local format=$1 fhome=$2 base=$work/$1/presets label="$1 presets"
    mkdir -p "$base"
    local -A exported=()
    local listed=() remaining=() attempt line n name load="*"
    prepare_presets() { return 0; }
    for attempt in $(seq 1 "$preset_sessions"); do
        report_only=1 run_session "$format-presets-$attempt" prepare_presets "$fhome" "$format" 1 $run_timeout mode=presets \
            format="$format" rate=48000 seconds=$seconds name=zorvath plugin=Zorvath load="$load" \
            expect="$work/expect.tsv" > "$base/run.$attempt.log"
        grep -v '^    \[[^]]*\] \(RESULT listed\|RESULT latency-\|INFO source\)' "$base/run.$attempt.log"
        collect_checks "$label" "$run_dir"
        case $run_verdict in
            plugin|error) fail "$label: the session ended with '$run_verdict' (above)"; return ;;
        esac
        # A hang inside load_preset is the plug-in's doing (see session.lua):
        # the last thing the session said was that it was loading a preset.
        line=$(grep '^RESULT load\(ing\|ed\) ' "$run_dir/stdout" | tail -n 1)
        if [ "$run_verdict" = hang ] && [ "${line#RESULT loading }" != "$line" ]; then
            fail "$label: Ardour hung in load_preset('${line#RESULT loading * }'), as chosen from its preset box; stopped after $run_timeout s"
            return
        fi
        # Saved with each preset it loads: Ardour's preset box shows "*" by a
        # preset that Ardour thinks was changed since it was loaded.
        line=$(find "$run_dir/session" -maxdepth 1 -name '*.ardour' -exec grep -ho 'last-preset-label="[^"]*" parameter-changed-since-last-preset="[01]"' {} + 2> /dev/null | head -n 1)
        case $line in
            *'label=""'*|'') ;;
            *'preset="0"') pass "$label: Ardour keeps the preset it loaded last unmodified ($line)" ;;
            *) fail "$label: Ardour marks the preset it has just loaded as modified ($line)" ;;
        esac
        # Each session's own test signal is the renderer's input: the
        # generator runs from when it is inserted, and the engine may play a
        # cycle or two before the bounce, so two sessions' signals can differ.
        local sources=() input=$base/input.$attempt.wav
        mapfile -t sources < <(sed -n 's/^INFO source [0-9]* //p' "$run_dir/stdout")
        if [ ${#sources[@]} -ne 2 ] || ! "$ardour_lua" "$here/wavtool.lua" interleave "$input" "${sources[@]}" > /dev/null; then
            input="" # a session that crashed early; it exported nothing
        fi
        if [ $attempt -eq 1 ]; then
            if [ -z "$input" ]; then
                fail "$label: the test signal's region files were not found (${sources[*]:-none})"
                return
            fi
            mapfile -t listed < <(sed -n 's/^RESULT listed [0-9]* //p' "$run_dir/stdout")
            # "...; the presets are: A, B, C" (exit code 4).
            line=$("$render" "$input" "$base/none.wav" --preset "no such preset" 2>&1)
            if [ "$line" = "${line##*the presets are: }" ]; then
                fail "$label: zorvath-render did not list its presets ($line)"
                return
            fi
            local names=()
            IFS=',' read -r -a names <<< "${line##*the presets are: }"
            names=("${names[@]# }")
            if [ "$(printf '%s\n' "${names[@]}" | sort)" = "$(printf '%s\n' "${listed[@]}" | sort)" ]; then
                pass "$label listed: Ardour lists the ${#names[@]} factory presets and nothing else: ${listed[*]}"
            else
                fail "$label listed: Ardour lists [${listed[*]}]; the factory presets are [${names[*]}]"
            fi
        fi
        while IFS= read -r line; do
            n=${line%% *} name=${line#* }
            cp "$run_dir/export/$n.wav" "$base/export-$n.wav" || continue
            exported[$name]=1
            if [ -z "$input" ]; then
                fail "$label '$name': exported in session $attempt, whose test signal's region files were not found"
                continue
            fi
            if "$render" "$input" "$base/render-$n.wav" --preset "$name" > "$base/render-$n.log" 2>&1; then
                compare_preset "$label '$name' export vs zorvath-render --preset" "$name" "$base/render-$n.wav" "$base/export-$n.wav"
            else
                fail "$label '$name': zorvath-render --preset: $(tail -n 2 "$base/render-$n.log")"
            fi
        done < <(sed -n 's/^RESULT exported //p' "$run_dir/stdout")
        remaining=()
        for name in "${listed[@]}"; do [ -z "${exported[$name]:-}" ] && remaining+=("$name"); done
        if [ ${#remaining[@]} -eq 0 ]; then
            [ "$format" = LV2 ] && former_program_session "$run_dir" "$base" "$fhome"
            return
        fi
        if [ "$run_verdict" = ok ]; then
            fail "$label: the session ended without exporting: ${remaining[*]}"
            return
        fi
        note "$label: Ardour $run_verdict during the exports (session $attempt); a new session goes on with: ${remaining[*]}"
        load=$(IFS='|'; echo "${remaining[*]}")
    done
    fail "$label: not exported after $preset_sessions sessions: ${remaining[*]}"
}

# The choice behind the quality switch (factor, filter, render factor) is no
# host parameter: it comes into a session with the plug-in's state, here as
# a user's own preset chosen from Ardour's preset list (a .vstpreset in
# ~/.vst3/presets, an LV2 preset bundle in ~/.lv2), each holding the
# export's settings besides. Playback at 8x linear phase, and 2x linear
# phase with 16x for offline renders, loaded first, so that the session is
# saved with the 8x one. The _args are zorvath-render's options, and
# --render-factor, which only renderstate takes.
quality_main="8x linear phase"
quality_main_args=(--oversampling 8x --linear-phase)
quality_offline="2x linear phase 16x offline"
quality_offline_args=(--oversampling 2x --linear-phase --render-factor 16)
quality_played_args=(--oversampling 2x --linear-phase) # what it plays in realtime

# user_preset FORMAT HOME LABEL ARGS...: the export's settings and
# zorvath-render's ARGS as a user's preset where Ardour looks for one;
# prints the file's name.
user_preset() {
    local format=$1 home=$2 label=$3 folder file
    shift 3
    if [ "$format" = VST3 ]; then
        # ~/.vst3/presets/VENDOR/NAME, as the scanner's cache names them.
        folder=$home/.vst3/presets/$(find "$home/.cache" -name '*.v3i' \
            -exec sed -n 's/.* name="\([^"]*\)" vendor="\([^"]*\)".*/\2\/\1/p' {} + | head -n 1)
        file=$folder/$label.vstpreset
        mkdir -p "$folder" && "$renderstate" 48000 --vstpreset "${render_args[@]}" "$@" > "$file" || return 1
    else
        local key=${label// /-}
        folder=$home/.lv2/zorvath-user.lv2 file=$home/.lv2/zorvath-user.lv2/${key,,}.ttl
        mkdir -p "$folder" && "$renderstate" 48000 --lv2preset "$label" "${render_args[@]}" "$@" > "$file" || return 1
        [ -f "$folder/manifest.ttl" ] || printf '@prefix %s .\n' 'lv2: <http://lv2plug.in/ns/lv2core#>' \
            'pset: <http://lv2plug.in/ns/ext/presets#>' 'rdfs: <http://www.w3.org/2000/01/rdf-schema#>' > "$folder/manifest.ttl"
        printf '%s a pset:Preset ; lv2:appliesTo %s ; rdfs:seeAlso <%s> .\n' "$(grep -m 1 '^<' "$file")" \
            "$(sed -n 's/.*lv2:appliesTo \(<[^>]*>\).*/\1/p' "$file")" "$(basename "$file")" >> "$folder/manifest.ttl"
    fi
    echo "$file"
}

# zorvath-render's -v in LOG: what the plug-in runs at ("8x, linear phase")
# and its latency.
said_quality() { sed -n 's/^ *quality [A-Za-z]*: //p' "$1"; }
said_latency() { sed -n 's/^ *latency \([0-9]*\) samples\?$/\1/p' "$1"; }

# The latency the session printed for the preset LABEL after loading it
# (WHEN loaded) or right after exporting it (WHEN exported).
shown_latency() {
    local stdout=$1 when=$2 label=$3 n
    n=$(sed -n "s/^RESULT loaded \([0-9]*\) $label\$/\1/p" "$stdout" | head -n 1)
    [ -n "$n" ] && sed -n "s/^RESULT latency-$when $n //p" "$stdout" | head -n 1
}

# check_latency LABEL SHOWN WANTED
check_latency() {
    if [ -n "$2" ] && [ "$2" = "$3" ]; then pass "$1: $2 samples, the plug-in's own (zorvath-render -v)"
    else fail "$1: ${2:-nothing} (zorvath-render -v: $3 samples)"; fi
}

# The state Ardour saved in the session in FOLDER: the VST3's chunk, the
# LV2's state.ttl that the session file names.
saved_state() {
    local format=$1 folder=$2 out=$3 dir
    if [ "$format" = VST3 ]; then
        sed -n 's/.*<chunk>\([^<]*\)<\/chunk>.*/\1/p' "$folder/"*.ardour | head -n 1 > "$out"
        [ -s "$out" ] && echo "$out"
    else
        dir=$(grep -o 'state-dir="[^"]*"' "$folder/"*.ardour | head -n 1 | cut -d'"' -f2)
        find "$folder/plugins" -path "*/$dir/state.ttl" 2> /dev/null | head -n 1
    fi
}

# The export of the preset with a render factor of its own must be
# zorvath-render's offline render of it, aligned: Ardour 7.3 tells the
# plug-in it exports (the VST3's ProcessData::processMode kOffline in each
# block, never setupProcessing; the LV2's freeWheeling port), the plug-in
# then runs at the render factor with that factor's latency, and Ardour,
# told of the new latency (restartComponent kLatencyChanged; the LV2's
# latency port), compensates it; seen the same in every run, idle or busy.
# When not, the export is also compared with the render at the playback
# factor (the plug-in not switched offline), each at the best shift within
# 64 frames (a shift is latency Ardour compensated otherwise than the
# plug-in had it).
offline_export() {
    local label="$1 '$quality_offline'" export=$2 base=$3 stdout=$4 offline played what out
    offline=$(said_latency "$base/render-offline.log") played=$(said_latency "$base/render-played.log")
    check_latency "$label latency Ardour shows after the load (playback factor)" \
        "$(shown_latency "$stdout" loaded "$quality_offline")" "$played"
    note "$label: latency Ardour shows right after the export: $(shown_latency "$stdout" exported "$quality_offline") (offline $offline, playback $played)"
    if [ ! -s "$export" ]; then fail "$label: no export"; return; fi
    out=$("$ardour_lua" "$here/wavtool.lua" compare "$base/render-offline.wav" "$export" 64 2>&1)
    if grep -q 'result=identical shift=0 ' <<< "$out"; then
        pass "$label export: zorvath-render's offline render ($(said_quality "$base/render-offline.log"), latency $offline) bit for bit at shift 0 ($out)"
        return
    fi
    fail "$label export vs zorvath-render's offline render ($(said_quality "$base/render-offline.log"), latency $offline): $out"
    out=$("$ardour_lua" "$here/wavtool.lua" compare "$base/render-played.wav" "$export" 64 2>&1)
    note "$label export vs zorvath-render at the playback factor ($(said_quality "$base/render-played.log"), latency $played): $out"
}

# The session of quality_choice reopened in a new process without the
# preset files, the session alone carrying the choice: the latency Ardour
# shows, the export, and what the reopened plug-in gives back when the
# session is saved again, read by zorvath-render -v --state and rendered.
quality_reopened() {
    local format=$1 fhome=$2 created=$3 base=$4 label="$1 quality reopened" wanted file
    wanted=$(said_latency "$base/render-main.log")
    prepare_quality_reload() { cp -a "$created/session" "$1/session"; }
    run_session "$format-quality-reload" prepare_quality_reload "$fhome" "$format" $attempts $run_timeout mode=reload format="$format" \
        rate=48000 seconds=$seconds name=zorvath plugin=Zorvath settings="$lua_settings" save=1
    collect_checks "$label" "$run_dir"
    grep -q '^RESULT complete' "$run_dir/stdout" || { fail "$label: the session did not get through (above)"; return; }
    check_latency "$label: latency Ardour shows" "$(sed -n 's/^RESULT latency-export //p' "$run_dir/stdout")" "$wanted"
    compare "$label: export vs zorvath-render ${quality_main_args[*]}" "$base/render-main.wav" "$run_dir/export/reloaded.wav"
    file=$(saved_state "$format" "$run_dir/session" "$base/saved-chunk.txt")
    if [ -z "$file" ] || ! "$render" "$base/input.wav" "$base/render-saved.wav" -v --state "$file" > "$base/render-saved.log" 2>&1; then
        fail "$label and saved again: zorvath-render --state on what Ardour saved (${file:-none found}): $(tail -n 2 "$base/render-saved.log" 2> /dev/null)"
        return
    fi
    local saved="'$(said_quality "$base/render-saved.log")', latency $(said_latency "$base/render-saved.log")"
    if [ "$saved" = "'$(said_quality "$base/render-main.log")', latency $wanted" ]; then
        pass "$label and saved again: zorvath-render -v --state on what Ardour saved ($(basename "$file")): $saved"
    else
        fail "$label and saved again: zorvath-render -v --state on what Ardour saved ($(basename "$file")): $saved (want '$(said_quality "$base/render-main.log")', latency $wanted)"
    fi
    compare "$label and saved again: zorvath-render --state on what Ardour saved vs the export" "$base/render-saved.wav" "$run_dir/export/reloaded.wav"
}

# The renders the quality session's exports must equal, each with -v's log:
# main (the settings at the main choice), offline (the preset with a render
# factor, rendered offline as zorvath-render renders) and played (its
# playback factor).
quality_renders() {
    local base=$1 offline_preset=$2
    "$render" "$base/input.wav" "$base/render-main.wav" -v "${render_args[@]}" "${quality_main_args[@]}" > "$base/render-main.log" 2>&1 \
        && "$render" "$base/input.wav" "$base/render-offline.wav" -v --state "$offline_preset" > "$base/render-offline.log" 2>&1 \
        && "$render" "$base/input.wav" "$base/render-played.wav" -v "${render_args[@]}" "${quality_played_args[@]}" > "$base/render-played.log" 2>&1
}

# The choice from a user's presets into a new session: the latency Ardour
# shows after the load is the plug-in's own for it and the export is
# zorvath-render's with the same choice; then the session reopened
# (quality_reopened) and the export with a render factor (offline_export).
quality_choice() {
    local format=$1 fhome=$2 base=$work/$1/quality label="$1 quality" offline_preset n
    if [ -z "$renderstate" ]; then note "$label: skipped, no renderstate to write the presets"; return; fi
    mkdir -p "$base" && cp -a "$fhome" "$base/home"
    offline_preset=$(user_preset "$format" "$base/home" "$quality_offline" "${quality_offline_args[@]}") \
        && user_preset "$format" "$base/home" "$quality_main" "${quality_main_args[@]}" > /dev/null \
        || { fail "$label: renderstate could not write the presets"; return; }
    prepare_quality() { return 0; }
    run_session "$format-quality" prepare_quality "$base/home" "$format" $attempts $run_timeout mode=presets format="$format" \
        rate=48000 seconds=$seconds name=zorvath plugin=Zorvath load="$quality_offline|$quality_main" > "$base/run.log"
    grep -v '^    \[[^]]*\] RESULT listed' "$base/run.log"
    local created=$run_dir sources=()
    collect_checks "$label" "$created"
    grep -q '^RESULT complete' "$created/stdout" || { fail "$label: the session did not get through (above)"; return; }
    mapfile -t sources < <(sed -n 's/^INFO source [0-9]* //p' "$created/stdout")
    "$ardour_lua" "$here/wavtool.lua" interleave "$base/input.wav" "${sources[@]}" > /dev/null \
        || { fail "$label: the test signal's region files were not found (${sources[*]:-none})"; return; }
    quality_renders "$base" "$offline_preset" || { fail "$label: zorvath-render: $(tail -q -n 2 "$base"/render-*.log)"; return; }
    check_latency "$label '$quality_main' latency Ardour shows after the load" \
        "$(shown_latency "$created/stdout" loaded "$quality_main")" "$(said_latency "$base/render-main.log")"
    n=$(sed -n "s/^RESULT exported \([0-9]*\) $quality_main\$/\1/p" "$created/stdout")
    compare "$label '$quality_main' export vs zorvath-render ${quality_main_args[*]}" "$base/render-main.wav" "$created/export/$n.wav"
    quality_reopened "$format" "$fhome" "$created" "$base"
    n=$(sed -n "s/^RESULT exported \([0-9]*\) $quality_offline\$/\1/p" "$created/stdout")
    offline_export "$label" "$created/export/$n.wav" "$base" "$created/stdout"
}

#===============================================================================
# The same for both formats, so worked out once.
[ "${ZORVATH_ARDOUR_PRESETS:-1}" = 1 ] && expectations "$work/expect.tsv"

for format in $formats; do
    fhome=$work/$format/home
    mkdir -p "$work/$format"
    new_home "$fhome"

    # Ardour's VST3 scanner, as Ardour runs it before it will load a bundle.
    if [ "$format" = VST3 ]; then
        ardour_env "$fhome" VST3
        scan=$("${env_args[@]}" "$scanner" -f -v "$vst3_copy" 2>&1)
        status=$?
        cache=$(find "$fhome/.cache" -name '*.v3i' 2> /dev/null | head -n 1)
        if [ $status -eq 0 ] && [ -n "$cache" ] && grep -q 'Zorvath' "$cache"; then
            pass "VST3 scanner: ardour-vst3-scanner accepted the bundle (exit 0, cache $(basename "$cache"))"
        else
            fail "VST3 scanner: exit $status, cache '${cache:-none}'"
            printf '%s\n' "$scan" | tail -n 20 | sed 's/^/        /'
        fi
    fi

    for rate in $rates; do
        label="$format@$rate"
        base=$work/$format/$rate
        mkdir -p "$base"

        # 1. New session: names, defaults, latency, settings, first export.
        prepare_create() { return 0; }
        run_session "$label" prepare_create "$fhome" "$format" $attempts $run_timeout mode=create format="$format" rate="$rate" \
            seconds=$seconds name=zorvath plugin=Zorvath settings="$lua_settings"
        created=$?
        collect_checks "$label" "$run_dir"
        if [ $created -ne 0 ] || ! grep -q '^RESULT complete' "$run_dir/stdout"; then
            fail "$label: the new session did not get through (see above); export and reload skipped"
            continue
        fi
        sed -n 's/^RESULT latency /    latency /p' "$run_dir/stdout"
        cp -a "$run_dir/session" "$base/saved"
        cp "$run_dir/export/first.wav" "$base/first.wav" 2> /dev/null

        # The region's audio, as the session keeps it (one mono file per
        # channel), is the input for zorvath-render.
        mapfile -t sources < <(sed -n 's/^INFO source [0-9]* //p' "$run_dir/stdout")
        if [ ${#sources[@]} -ne 2 ] || ! "$ardour_lua" "$here/wavtool.lua" interleave "$base/input.wav" "${sources[@]}" > /dev/null; then
            fail "$label test signal: region files not found or unreadable (${sources[*]:-none})"
            continue
        fi

        # 2. The same input through zorvath-render with the same settings.
        if ! "$render" "$base/input.wav" "$base/render.wav" "${render_args[@]}" > "$base/render.log" 2>&1; then
            fail "$label zorvath-render: $(tail -n 3 "$base/render.log")"
            continue
        fi

        # The export must be the plug-in's work, not silence or the input.
        instats=$("$ardour_lua" "$here/wavtool.lua" stats "$base/input.wav")
        if [ -s "$base/first.wav" ]; then
            outstats=$("$ardour_lua" "$here/wavtool.lua" stats "$base/first.wav")
            rms=$(sed -n 's/.* rms1=\([0-9.]*\).*/\1/p' <<< "$outstats")
            if "$ardour_lua" "$here/wavtool.lua" compare "$base/input.wav" "$base/first.wav" 0 > /dev/null; then
                fail "$label export: the export equals the input, Zorvath did not process it"
            elif awk -v r="$rms" 'BEGIN { exit !(r > 0.01) }'; then
                pass "$label export: processed signal (input: $instats; export: $outstats)"
            else
                fail "$label export: (nearly) silent ($outstats)"
            fi
        fi
        compare "$label export vs zorvath-render" "$base/render.wav" "$base/first.wav"

        # 3. Saved session reopened in a new process, exported again.
        prepare_reload() { cp -a "$base/saved" "$1/session"; }
        run_session "$label-reload" prepare_reload "$fhome" "$format" $attempts $run_timeout mode=reload format="$format" rate="$rate" \
            seconds=$seconds name=zorvath plugin=Zorvath settings="$lua_settings"
        reloaded=$?
        collect_checks "$label reload" "$run_dir"
        if [ $reloaded -ne 0 ] || ! grep -q '^RESULT complete' "$run_dir/stdout"; then
            fail "$label: the reopened session did not get through (see above)"
            continue
        fi
        cp "$run_dir/export/reloaded.wav" "$base/reloaded.wav" 2> /dev/null
        compare "$label reloaded export vs first export" "$base/first.wav" "$base/reloaded.wav"
        compare "$label reloaded export vs zorvath-render" "$base/render.wav" "$base/reloaded.wav"

        # 4. What Ardour keeps of the plug-in in the saved session, handed
        # to zorvath-render --state as a user would: the VST3's chunk (a
        # .vstpreset in base64) cut out of the session file, the LV2's
        # state.ttl as it is.
        kept=""
        if [ "$format" = VST3 ]; then
            kept=$base/ardour-chunk.txt
            sed -n 's/.*<chunk>\([^<]*\)<\/chunk>.*/\1/p' "$base/saved/"*.ardour | head -n 1 > "$kept"
        else
            kept=$(find "$base/saved/plugins" -name state.ttl 2> /dev/null | sort | tail -n 1)
        fi
        if [ -n "$kept" ] && [ -s "$kept" ] && "$render" "$base/input.wav" "$base/render-kept.wav" --state "$kept" > "$base/render-kept.log" 2>&1; then
            compare "$label zorvath-render --state on the state Ardour saved ($(basename "$kept")) vs the export" \
                "$base/render-kept.wav" "$base/first.wav"
        else
            fail "$label zorvath-render --state on the state Ardour saved (${kept:-none found}): $(tail -n 2 "$base/render-kept.log" 2> /dev/null)"
        fi
    done

    [ "${ZORVATH_ARDOUR_QUALITY:-1}" = 1 ] && quality_choice "$format" "$fhome"

    if [ "${ZORVATH_ARDOUR_PRESETS:-1}" = 1 ]; then
        factory_presets "$format" "$fhome"
    fi

    # Report only: a host program change, then parameters set on top of it;
    # the export tells whether they reached the plug-in's audio.
    if [ "${ZORVATH_ARDOUR_PROGRAMS:-0}" = 1 ]; then
        label="$format programs"
        prepare_programs() { return 0; }
        report_only=1 run_session "$format-programs" prepare_programs "$fhome" "$format" 1 90 mode=programs format="$format" \
            rate=48000 seconds=$seconds name=zorvath plugin=Zorvath > "$work/$format/programs.log"
        sed -n 's/^    \[[^]]*\] \(RESULT\|INFO\|CHECK\) /\1 /p' "$work/$format/programs.log" \
            | grep -v '^INFO source' | sed "s/^/    [$label] /"
        dir=$run_dir
        sources=()
        mapfile -t sources < <(sed -n 's/^INFO source [0-9]* //p' "$dir/stdout")
        if [ -s "$dir/export/program.wav" ] && [ ${#sources[@]} -eq 2 ] \
           && "$ardour_lua" "$here/wavtool.lua" interleave "$dir/input.wav" "${sources[@]}" > /dev/null; then
            matched=none
            for candidate in "as set|--set b0m0id=Soft clip|--set b0m0val=0.6|--set wet=0.3" \
                             "Wet reverted to 1|--set b0m0id=Soft clip|--set b0m0val=0.6|--set wet=1" \
                             "all reverted to the program|--set wet=1"; do
                IFS='|' read -r name a1 a2 a3 <<< "$candidate"
                args=()
                for x in "$a1" "$a2" "$a3"; do [ -n "$x" ] && args+=(--set "${x#--set }"); done
                "$render" "$dir/input.wav" "$dir/expect.wav" "${args[@]}" > /dev/null 2>&1 || continue
                if "$ardour_lua" "$here/wavtool.lua" compare "$dir/expect.wav" "$dir/export/program.wav" 0 > /dev/null; then
                    matched=$name
                    break
                fi
            done
            note "$label: after 'Program 2' then Module 1 = Soft clip 0.6 and Wet = 0.3, the export matches zorvath-render with: $matched"
        else
            note "$label: no export to compare (see the lines above)"
        fi
        while IFS= read -r line; do
            note "$label: ${line#RESULT }"
        done < <(grep '^RESULT \(presets\|program-change\|after-set\|user-preset\)' "$dir/stdout")
        grep -q '^RESULT user-preset-saved' "$dir/stdout" && ! grep -q '^RESULT user-preset-loaded' "$dir/stdout" \
            && note "$label: load_preset of the saved user preset never returned"
    fi
done

[ $failures -eq 0 ]
