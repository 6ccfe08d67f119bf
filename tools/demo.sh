#!/usr/bin/env bash
# tools/demo.sh - builds everything, installs the sample product silently under Wine, shows what
# the install left on the machine, then uninstalls it silently and shows that it is gone.
# A local report server (tools/testing/reportserver.py) on 127.0.0.1:8088 (UDP 8100) receives the
# reports; nothing leaves the machine.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=tools/testing/arch.sh
. "$ROOT/tools/testing/arch.sh"
# The shipped 32-bit setup where this host runs 32-bit code, else the x86_64 build of it.
if vel_can_run_i686; then
  ARCH=i686
  echo "[demo] running the i686 (32-bit) setup"
else
  ARCH=x86_64
  echo "[demo] running the x86_64 setup: $VEL_I686_SKIP"
fi
BUILD_DIR=${BUILD_DIR:-$ROOT/build}/$ARCH
export VEL_WINE_ARCH; VEL_WINE_ARCH=$(vel_wine_arch "$ARCH")
export VEL_WINEPREFIX=${VEL_WINEPREFIX:-$BUILD_DIR/wineprefix}
export WINEPREFIX=$VEL_WINEPREFIX
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; fi
  "$ROOT/tools/testing/wine-run" --stop || true
}
trap cleanup EXIT

"$ROOT/tools/setup.sh"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-$ARCH.cmake" -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$(nproc)"

bin=$BUILD_DIR/bin
W="$ROOT/tools/testing/wine-run"
"$W" --prepare
win() { "$W" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
unix() { "$W" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
section() { printf '\n== %s\n' "$*"; }
quiet() { "$@" 2>/dev/null | tr -d '\r' | sed '/^$/d' || true; }
# Registry lines of "reg query" (no header, no "reg:" messages), DWORDs also in decimal.
reg_lines() {
  grep -v -e '^HKEY' -e '^reg:' |
    awk 'function dec(h,  i, n) { n = 0; h = tolower(substr(h, 3))
                                   for (i = 1; i <= length(h); i++) n = n * 16 + index("0123456789abcdef", substr(h, i, 1)) - 1
                                   return n }
         $2 == "REG_DWORD" { printf "%s (%d)\n", $0, dec($3); next } { print }'
}

# The 32-bit setup installs into the 32-bit program folder and writes the 32-bit registry view.
if [ "$ARCH" = i686 ]; then
  folder='C:\Program Files (x86)\Tessaly' view=/reg:32
else
  folder='C:\Program Files\Tessaly' view=/reg:64
fi
folder_unix=$(unix "$folder")
programs_unix=$(unix 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')
desktop_unix=$(unix 'C:\users\'"$(whoami)"'\Desktop')
temp_unix=$(unix 'C:\users\'"$(whoami)"'\Temp')
install_log=$temp_unix/Install_$(date +%Y-%m-%d).log

show_registry() {
  local key
  for key in 'HKLM\SOFTWARE\Tessaly' 'HKCU\SOFTWARE\Tessaly' \
             'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tessaly'; do
    echo "[$key]"
    quiet "$W" reg query "$key" $view | reg_lines | grep . || echo "    (no such key)"
  done
}
show_run_entry() {
  quiet "$W" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Tessaly $view |
    reg_lines | grep . || echo "    (no Run entry)"
}
show_service() { quiet "$W" sc query TessalySvc | grep -E 'SERVICE_NAME|STATE' || echo "    (no service TessalySvc)"; }
show_shortcuts() {
  ls -1 "$programs_unix/Tessaly" 2>/dev/null | sed 's/^/    Start menu: /' || true
  [ -e "$programs_unix/Tessaly" ] || echo "    (no Start-menu group)"
  if [ -e "$desktop_unix/Tessaly.lnk" ]; then echo "    Desktop: Tessaly.lnk"; else echo "    (no desktop shortcut)"; fi
}

# A previous demo's product is uninstalled first.
if [ -x "$folder_unix/Uninstall.exe" ]; then
  section "removing the product a previous run installed"
  "$W" "$folder\\Uninstall.exe" /S || true
fi

reports=$BUILD_DIR/demo-reports.jsonl
rm -f "$reports"
python3 "$ROOT/tools/testing/reportserver.py" --port 8088 --udp-port 8100 --log "$reports" >/dev/null &
SERVER_PID=$!
for _ in $(seq 1 50); do
  (exec 3<>/dev/tcp/127.0.0.1/8088) 2>/dev/null && break
  sleep 0.1
done
log_start=$(stat -c %s "$install_log" 2>/dev/null || echo 0)

section "silent install: setup.exe /s ($(stat -c %s "$bin/setup.exe") bytes; the listener waits for message 3014)"
"$W" "$bin/vellistener.exe" "$(win "$bin/setup.exe")" /s && echo "done message received"

section "files in $folder"
ls -l "$folder_unix" | tail -n +2
section "registry values written by the install (${view#/reg:}-bit view)"
show_registry
section "Run entry"
show_run_entry
section "shortcuts"
show_shortcuts
section "service"
show_service
quiet "$W" sc qc TessalySvc | grep BINARY_PATH_NAME || true
section "firewall commands run (netsh under Wine accepts them and stores nothing)"
tail -c +"$((log_start + 1))" "$install_log" 2>/dev/null | grep -a 'log:netsh' | sed 's/.*log:/    /' || true
section "the application started by the install"
sleep 2
ps -eo args | grep -a '[T]essalyMain.exe' | sed 's/^/    /' || echo "    (not running)"
section "reports received by the local report server"
sleep 1
cat "$reports" 2>/dev/null || echo "    (none)"

section "silent uninstall: $folder\\Uninstall.exe /S"
: >"$reports"
"$W" "$folder\\Uninstall.exe" /S && echo "uninstaller finished"
section "after the uninstall"
if [ -e "$folder_unix" ]; then ls -l "$folder_unix"; else echo "    $folder: gone"; fi
show_registry
show_run_entry
show_shortcuts
show_service
ps -eo args | grep -a '[T]essalyMain.exe' | sed 's/^/    still running: /' || echo "    TessalyMain.exe: not running"
section "reports received during the uninstall"
cat "$reports" 2>/dev/null || echo "    (none)"
echo
echo "daily logs: $install_log and $temp_unix/Uninstall_$(date +%Y-%m-%d).log"
