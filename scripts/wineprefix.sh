# scripts/wineprefix.sh: sourced (not run) by every script that runs Windows
# programs: wine-run, demo, screenshot, benchmarks.
#
# A new Wine prefix links the user's Desktop, Documents, Downloads, Music,
# Pictures and Videos to the Linux home folder, and Wine's menu builder turns
# shortcuts into .desktop files under ~/.local/share. A shortcut test, a
# removal under test or the demo would then work on this machine's own files.
# torvo_prefix_init makes every such link a real folder of the prefix and keeps
# the menu builder switched off, so a prefix can never reach the Linux home.
#
#   source scripts/wineprefix.sh
#   torvo_prefix_init PREFIX [null|x11]   # every run; cheap once the prefix is ready

WINE=${WINE:-/usr/lib/wine/wine64}
[ -x "$WINE" ] || WINE=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$WINESERVER" ] || WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko prompts, and no menu entries from the shortcuts we make.
case "${WINEDLLOVERRIDES:-}" in
  *winemenubuilder*) ;;
  "") export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" ;;
  *) export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d" ;;
esac

# Replaces every link below drive_c/users that points out of the prefix by an
# empty real folder. Prints the folders it replaced.
torvo_prefix_unlink_home() {   # $1 prefix
  local link
  while IFS= read -r -d '' link; do
    case "$(readlink -f "$link")" in
      "$(readlink -f "$1")"/*) continue ;;
    esac
    rm -f "$link" && mkdir -p "$link" && echo "$link"
  done < <(find "$1/drive_c/users" -mindepth 2 -maxdepth 2 -type l -print0 2>/dev/null)
}

# True when the prefix is booted and none of its user folders leads out of it.
torvo_prefix_sealed() {   # $1 prefix
  [ -f "$1/.torvo-sealed" ] || return 1
  [ -z "$(find "$1/drive_c/users" -mindepth 2 -maxdepth 2 -type l -print -quit 2>/dev/null)" ]
}

torvo_prefix_init() {   # $1 prefix, $2 graphics driver (null or x11; default:
                        # null for a new prefix, unchanged for an existing one)
  local prefix=$1 graphics=${2:-}
  export WINEPREFIX=$prefix
  mkdir -p "$prefix"
  if ! torvo_prefix_sealed "$prefix"; then
    (
      flock 9
      if ! torvo_prefix_sealed "$prefix"; then
        if [ ! -f "$prefix/system.reg" ]; then
          DISPLAY= "$WINE" wineboot --init >/dev/null 2>&1 || true
        fi
        "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
        "$WINE" reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d "" /f >/dev/null 2>&1
        "$WINESERVER" -w 2>/dev/null || true
        torvo_prefix_unlink_home "$prefix" >/dev/null
        touch "$prefix/.torvo-sealed"
      fi
    ) 9>"$prefix.lock"
  fi
  [ -n "$graphics" ] || [ -f "$prefix/.torvo-graphics" ] || graphics=null
  if [ -n "$graphics" ] && [ "$(cat "$prefix/.torvo-graphics" 2>/dev/null)" != "$graphics" ]; then
    "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$graphics" /f >/dev/null 2>&1
    echo "$graphics" > "$prefix/.torvo-graphics"
  fi
}
