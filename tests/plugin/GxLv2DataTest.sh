#!/usr/bin/env bash
# Checks the Turtle data of the built LV2 bundle: sord_validate, given Debian's LV2 vocabularies, may report only the
# items listed below, which JUCE's generator writes whatever the plug-in says; and what the build controls (maker,
# addresses, description, preset names) is filled in, as hosts show it.
set -u
bundle="$1"
vocabularies=/usr/lib/lv2

fail() { echo "FAIL: $*"; exit 1; }

command -v sord_validate >/dev/null || { echo "sord_validate is not installed"; exit 77; }
[ -f "$vocabularies/core.lv2/lv2core.ttl" ] || { echo "the LV2 vocabularies are not installed"; exit 77; }
[ -f "$bundle/manifest.ttl" ] || fail "no manifest in $bundle"

# One line per report: the message, then the subject, predicate and object it names.
reports=$(sord_validate "$vocabularies"/*.lv2/*.ttl "$bundle"/*.ttl 2>&1 | awk '
    /^(error|warning): / { if (report != "") print report; report = $0; next }
    /^[[:space:]]+[^[:space:]]/ { sub(/^[[:space:]]+/, ""); report = report " | " $0; next }
    END { if (report != "") print report }')

# JUCE's generator: the maker and release on the plug-in, the editor's resize and options entries, the enumeration
# marker it puts on the stepped parameters (a port property, though they are no ports), and the undeclared key of
# the state of its program presets.
known='doap#Project> \| [^|]+ \| http://usefulinc.com/ns/doap#(maintainer|release) \|'
known+='|ExtensionData> \| [^|]+:UI \| http://lv2plug.in/ns/lv2core#extensionData \| http://lv2plug.in/ns/extensions/ui#noUserResize$'
known+='|lv2core#Feature> \| [^|]+:UI \| http://lv2plug.in/ns/lv2core#optionalFeature \| http://lv2plug.in/ns/ext/options#interface$'
known+='|lv2core#Port> \| [^|]+:t[1-8](Pan|Quantization) \| http://lv2plug.in/ns/lv2core#portProperty \| http://lv2plug.in/ns/lv2core#enumeration$'
known+='|^error: (Use of undefined property|Property <[^>]+:Program> has no label) \| [^|]+ \| [^|]+:Program \|'

ours=$(printf '%s\n' "$reports" | grep -v '^$' | grep -Ev "$known")
[ -z "$ours" ] || fail "sord_validate reports:
$ours"

# Relative addresses would name files of the bundle; an empty label is listed as a blank preset.
data=$(cat "$bundle"/*.ttl)
grep -q 'foaf:mbox <mailto:[^>@]*@[^>]*>' <<<"$data" || fail "the maker's e-mail is no mailto: address"
grep -q 'foaf:homepage <https://[^>]*>' <<<"$data" || fail "the maker's homepage is no web address"
grep -q 'foaf:name "Quellafonic"' <<<"$data" || fail "the maker is not named"
name=$(sed -n 's/.*doap:name "\(.*\)" ;.*/\1/p' <<<"$data" | head -1)
description=$(sed -n 's/.*doap:description "\(.*\)" ;.*/\1/p' <<<"$data" | head -1)
[ -n "$description" ] && [ "$description" != "$name" ] || fail "the description only repeats the name"
grep -q 'rdfs:label ""' <<<"$data" && fail "something is labelled with an empty name"
grep -q 'a pset:Preset' <<<"$data" || fail "the program is not offered as a preset"
echo "LV2 data: only the generator's known items, and the maker, addresses, description and presets filled in"
