#!/usr/bin/env bash
# Runs JUCE's LV2 helper, as the build does, on a copy of the built LV2 bundle with a fresh home (and XDG folders
# inside it): the helper must describe the plug-in and leave that home empty, since the processor it builds would
# otherwise set up its storage in the builder's home.
set -u
helper="$1"
bundle="$2"

fail() { echo "FAIL: $*"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
cp -r "$bundle" "$work/copy.lv2" || fail "cannot copy $bundle"
rm -f "$work/copy.lv2"/*.ttl
library=$(find "$work/copy.lv2" -maxdepth 1 -name '*.so' | head -n 1)
[ -n "$library" ] || fail "no library in $bundle"

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    "$helper" "$library" || fail "the helper ended with status $?"

[ -s "$work/copy.lv2/manifest.ttl" ] || fail "the helper wrote no manifest"
if [ -n "$(ls -A "$work/home")" ]; then
    find "$work/home"
    fail "the helper wrote into the home"
fi
echo "ok"
