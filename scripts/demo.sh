#!/bin/bash
# The main job: sets up, builds, makes the installer "Zarure Dozoviv.exe" with
# the sample package embedded, prepares a Wine prefix in which the authoring
# application is installed, runs the installer visibly on a headless display,
# prints the installed tree and the installer's log, and saves a screenshot
# of the dialog taken during the run.
set -euo pipefail

root_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$root_dir"

scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target odzip
cmake --preset windows >/dev/null
cmake --build --preset windows --target ODZipExeWin

out_dir="$root_dir/build/demo"
mkdir -p "$out_dir"
package="$out_dir/Zarure Dozoviv.zip"
installer="$out_dir/Zarure Dozoviv.exe"
screenshot="$out_dir/installer-dialog.png"
python3 samples/zarure-dozoviv/make_package.py "$package" >/dev/null
odzip=build/linux/tools/odzip/odzip
"$odzip" make-installer --stub build/windows/installer/ODZipExeWin.exe \
    --package "$package" --out "$installer"
echo "installer: $installer"
echo "its package:"
"$odzip" list --long --exe "$installer"

# A prefix of the demo's own, with the authoring application "installed":
# its registry record and its standard folders.
source scripts/wine-session.sh
prefix="$out_dir/wineprefix"
rm -rf "$prefix"
wine_session_start "$prefix"
app='C:\Program Files\Orvanta\Orvanta Designer\'
wine reg add 'HKLM\SOFTWARE\Orvanta\Install' /v 'Orvanta Designer' /t REG_SZ /d "$app" /f >/dev/null 2>&1
app_dir="$prefix/drive_c/Program Files/Orvanta/Orvanta Designer"
mkdir -p "$app_dir/Programs" "$app_dir/Program resources" "$prefix/drive_c/logs"

# Run the installer and photograph the screen while it runs; the frames that
# show its dialog are kept, the last of them becomes the screenshot.
frames="$out_dir/frames"
rm -rf "$frames"; mkdir -p "$frames"
wine "$installer" &
installer_pid=$!
n=0
while kill -0 "$installer_pid" 2>/dev/null; do
    xwd -root -silent -out "$frames/$(printf '%05d' $n).xwd" 2>/dev/null || true
    n=$((n + 1))
done
status=0
wait "$installer_pid" || status=$?
echo "installer exit code: $status (see README: exit codes)"
best=""
for f in "$frames"/*.xwd; do
    [ -e "$f" ] || continue
    # An empty screen is one colour; a frame with the dialog has many.
    colours=$(convert "$f" -format '%k' info: 2>/dev/null || echo 1)
    [ "$colours" -gt 8 ] && best=$f
done
if [ -n "$best" ]; then
    convert "$best" -trim "$screenshot"
    echo "screenshot of the dialog: $screenshot"
else
    echo "no frame showed the dialog (the run was too quick to photograph)"
fi
rm -rf "$frames"

echo
echo "installed files under $app:"
(cd "$app_dir" && find . -print | sort)
echo
echo 'installer log (c:\logs\odzipexe.log):'
cat "$prefix/drive_c/logs/odzipexe.log"
wine_session_stop
