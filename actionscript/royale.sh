#!/usr/bin/env bash
# Installs Apache Royale from the npm registry into a cache folder outside the
# checkout, with an AIR API library (airglobal.swc) generated from the AIR
# typedefs it carries, and prints the folder. A finished install is reused.
#
#   actionscript/royale.sh      install if needed, print the folder
#
# The folder holds royale-js/ (the SDK: js/lib/compc.jar, mxmlc.jar, js/bin/asnodec)
# and airglobal.swc (flash.external.ExtensionContext and the rest of the AIR API,
# declarations only: applications and libraries use it as an external library).
set -euo pipefail

ROYALE_VERSION=0.9.12
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/mervak
HOME_DIR=$CACHE/royale-$ROYALE_VERSION
STAMP=$HOME_DIR/.mervak-complete

if [ -f "$STAMP" ]; then
    printf '%s\n' "$HOME_DIR"
    exit 0
fi
# One install at a time; a second caller waits for it and takes its result.
mkdir -p "$CACHE"
exec 9>"$HOME_DIR.lock"
flock 9
if [ -f "$STAMP" ]; then
    printf '%s\n' "$HOME_DIR"
    exit 0
fi

log() { echo "royale: $*" >&2; }
for tool in java npm node; do
    command -v "$tool" >/dev/null || { log "$tool is missing"; exit 1; }
done

work=$HOME_DIR.partial
rm -rf "$work"
mkdir -p "$work"
log "installing @apache-royale/royale-js@$ROYALE_VERSION from npm into $HOME_DIR (about 330 MB)"
npm install --prefix "$work/npm" --no-audit --no-fund --no-save --loglevel=error \
    "@apache-royale/royale-js@$ROYALE_VERSION" >&2
SDK=$work/npm/node_modules/@apache-royale/royale-js
TYPEDEFS=$SDK/royale-typedefs/airglobal/src/main

# The AIR API as ActionScript declarations, generated from the typedefs.
log "generating airglobal.swc"
cat > "$work/playerglobalc-config.xml" <<CONFIG
<royale-config>
    <as-root>$work/airglobal-src</as-root>
    <asdoc-root>$TYPEDEFS/playerglobal</asdoc-root>
    <air>true</air>
</royale-config>
CONFIG
java -jar "$SDK/royale-asjs/js/lib/compiler-playerglobalc.jar" \
    -load-config="$work/playerglobalc-config.xml" >"$work/playerglobalc.log" 2>&1 \
    || { cat "$work/playerglobalc.log" >&2; exit 1; }

cat > "$work/airglobal-config.xml" <<CONFIG
<royale-config>
    <compiler>
        <accessible>false</accessible>
        <debug>false</debug>
        <external-library-path/>
        <js-external-library-path/>
        <swf-external-library-path/>
        <library-path/>
        <js-library-path/>
        <swf-library-path/>
        <source-path>
            <path-element>$work/airglobal-src</path-element>
            <path-element>$TYPEDEFS/royale</path-element>
        </source-path>
        <warn-no-constructor>false</warn-no-constructor>
        <define><name>COMPILE::JS</name><value>false</value></define>
        <define><name>COMPILE::SWF</name><value>true</value></define>
    </compiler>
    <warn-public-vars>false</warn-public-vars>
    <include-sources>
        <path-element>$work/airglobal-src</path-element>
        <path-element>$TYPEDEFS/royale</path-element>
    </include-sources>
</royale-config>
CONFIG
java -jar "$SDK/royale-asjs/js/lib/compc.jar" +royalelib="$SDK/royale-asjs/frameworks" -targets=SWF \
    -load-config="$work/airglobal-config.xml" -output="$work/airglobal.swc" >"$work/airglobal.log" 2>&1 \
    || { cat "$work/airglobal.log" >&2; exit 1; }

# The finished install moves into place in one step.
rm -rf "$HOME_DIR"
mv "$work" "$HOME_DIR"
ln -s npm/node_modules/@apache-royale/royale-js "$HOME_DIR/royale-js"
touch "$STAMP"
printf '%s\n' "$HOME_DIR"
