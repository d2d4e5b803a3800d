#!/usr/bin/env bash
# Validates the built LV2 bundle's Turtle files against the installed LV2
# specifications. JUCE's own TTL generator writes a few statements the
# validator dislikes although hosts accept them; those, and only those, are
# allowed below. Any other error fails the test.
set -uo pipefail
bundle="$1"

[ -f "$bundle/manifest.ttl" ] || { echo "no manifest.ttl in $bundle" >&2; exit 1; }
for f in manifest.ttl dsp.ttl; do
    [ -f "$bundle/$f" ] || { echo "missing $f" >&2; exit 1; }
done
grep -q "https://" "$bundle/manifest.ttl" || { echo "manifest has no http(s) plug-in URI" >&2; exit 1; }
if grep -q "file://" "$bundle"/*.ttl; then
    echo "bundle carries file:// addresses" >&2; exit 1
fi

# The factory presets' own files (presets/) are checked with the rest.
out=$(lv2_validate "$bundle"/*.ttl "$bundle"/presets/*.ttl 2>&1)

# One error record per line: the message joined with the lines that follow it.
records=$(printf '%s\n' "$out" | awk '
    /^error:/ { if (rec != "") print rec; rec = $0; next }
    /^(warning:|Skipping|Found)/ { if (rec != "") print rec; rec = ""; next }
    { if (rec != "") { gsub(/^[ \t]+/, ""); rec = rec " | " $0 } }
    END { if (rec != "") print rec }')

allowed=(
    # doap:maintainer and doap:release are put on the plug-in itself, which
    # is typed lv2:Plugin, not doap:Project.
    'Subject not in domain <http://usefulinc.com/ns/doap#Project>.*doap#(maintainer|release)'
    # The UI declares ui:noUserResize as extension data and the options
    # interface as an optional feature; the vocabularies type them otherwise.
    'Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>.*ui#noUserResize'
    'Object not in range <http://lv2plug.in/ns/lv2core#Feature>.*options#interface'
    # Switch parameters are patch parameters that carry port properties.
    'Subject not in domain <http://lv2plug.in/ns/lv2core#Port>.*lv2core#(enumeration|toggled|integer)'
    # The key JUCE's wrapper keeps the state under, which each factory
    # preset's state holds, is a property that the bundle never defines.
    'Use of undefined property.*:StateString'
    'Property <[^>]*:StateString> has no label'
)

failed=0
while IFS= read -r rec; do
    [ -z "$rec" ] && continue
    ok=0
    for pattern in "${allowed[@]}"; do
        if printf '%s' "$rec" | grep -Eq "$pattern"; then ok=1; break; fi
    done
    if [ $ok -eq 0 ]; then
        echo "unexpected: $rec" >&2
        failed=1
    fi
done <<< "$records"

# The module types and the module count are stepped: every one carries an
# enumeration with one scale point per value, at the value the host sends
# and receives, labelled as the plug-in names it.
scalepoints=$(sordi "$bundle/dsp.ttl" 2>/dev/null | awk '
    $2 == "<http://lv2plug.in/ns/lv2core#scalePoint>" { n = split ($1, part, ":"); owner[$3] = part[n] }
    $2 == "<http://www.w3.org/2000/01/rdf-schema#label>" { label[$1] = $0; sub (/^[^"]*"/, "", label[$1]); sub (/" \.$/, "", label[$1]) }
    $2 == "<http://www.w3.org/1999/02/22-rdf-syntax-ns#value>" { v = $3; gsub (/"|\^\^.*/, "", v); value[$1] = v }
    END { for (b in owner) print owner[b] "|" value[b] "|" label[b] }' | sort -t'|' -k1,1 -k2,2n)
types=("Off" "Soft clip" "Hard clip" "Heavy" "Asym" "Rectify" "Fold" "Sine fold" "Zero cross" "Bit crush"
       "Sample divide" "DC" "Width" "Gain" "Pan" "Lowpass" "Highpass" "Peak" "Dry/wet" "Stereo rectify"
       "Stereo DC" "Ring mod")
expected=""
for slot in 0 1 2 3 4 5 6 7; do
    for t in "${!types[@]}"; do expected+="b0m${slot}id>|$t|${types[$t]}"$'\n'; done
done
for n in 1 2 3 4 5 6 7 8; do expected+="modulecount>|$n|$n"$'\n'; done
actual=$(printf '%s\n' "$scalepoints" | grep -E '^(b0m[0-7]id|modulecount)>')
if [ "$actual" != "$(printf '%s' "$expected")" ]; then
    echo "scale points of the stepped parameters are not as expected:" >&2
    diff <(printf '%s' "$expected") <(printf '%s\n' "$actual") >&2
    failed=1
fi
for id in b0m0id b0m7id modulecount; do
    grep -A8 "^plug:$id\$" "$bundle/dsp.ttl" | grep -q "lv2:portProperty lv2:enumeration" \
        || { echo "$id is not an enumeration" >&2; failed=1; }
done

count=$(printf '%s\n' "$records" | grep -c . || true)
if [ $failed -ne 0 ]; then
    echo "lv2_validate reported errors beyond the known generator ones, or the scale points are wrong" >&2
    exit 1
fi
echo "LV2 bundle valid ($count known generator findings allowed)"
