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

out=$(lv2_validate "$bundle"/*.ttl 2>&1)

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
    # The program index stored in each preset's state is a property that the
    # bundle never defines.
    'Use of undefined property.*:Program'
    'Property <[^>]*:Program> has no label'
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

count=$(printf '%s\n' "$records" | grep -c . || true)
if [ $failed -ne 0 ]; then
    echo "lv2_validate reported errors beyond the known generator ones" >&2
    exit 1
fi
echo "LV2 bundle valid ($count known generator findings allowed)"
