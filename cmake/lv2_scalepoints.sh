#!/bin/sh
# Puts the LV2 scale points of stepped parameters at their real values.
#
# JUCE 7.0.5's Turtle generator writes a stepped parameter's scale points at
# normalised values (0, 1/21, 2/21 ...) while the parameter's range, its
# default and every value the wrapper sends are in real units (0 ... 21). A
# host would then find a label only where none belongs ("Soft clip" at
# 0.047619). Each scale point value v becomes minimum + v * (maximum -
# minimum), rounded when the range is whole numbers; the labels stay.
#
# Usage: lv2_scalepoints.sh BUNDLE_DIR   (rewrites BUNDLE_DIR/dsp.ttl)
set -eu
ttl="$1/dsp.ttl"
[ -f "$ttl" ] || { echo "no $ttl" >&2; exit 1; }
awk '
    /^plug:/ || /[.]$/ { lo = ""; hi = "" }
    $1 == "lv2:minimum" { lo = $2 + 0 }
    $1 == "lv2:maximum" { hi = $2 + 0 }
    $1 == "rdf:value" && lo != "" && hi != "" {
        v = lo + $2 * (hi - lo)
        if (lo == int (lo) && hi == int (hi))
            v = (v < 0) ? -int (-v + 0.5) : int (v + 0.5)
        sub (/rdf:value [^ ]+/, "rdf:value " v)
    }
    { print }
' "$ttl" > "$ttl.tmp"
mv "$ttl.tmp" "$ttl"
