#!/usr/bin/env bash
# Starts or stops a CUPS server of the tests' own, apart from the machine's: a private
# configuration, a Unix socket and two queues whose capture back end copies each job to
# DIR/out/job-N.prn and its copies and options to DIR/out/job-N.options: "kxtest", raw and the
# default, and "kxppd", described by data/korvex-test.ppd (A4, Letter, A5, two trays, duplex,
# 600 dpi) and passing PDF through unchanged.
#
#   private_cups.sh start DIR   prints the socket path (for CUPS_SERVER) once the queue exists
#   private_cups.sh stop DIR    stops that server and waits for it
#
# cupsd refuses to run jobs as root, so back ends run as lp; a plain file: device URI completes
# jobs without writing anything, hence the capture back end in a private ServerBin.
set -euo pipefail

action=${1:?start|stop}
dir=${2:?folder}

stop() {
    if [ -f "$dir/run/cupsd.pid" ]; then
        pid=$(cat "$dir/run/cupsd.pid")
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        rm -f "$dir/run/cupsd.pid"
    fi
}

if [ "$action" = stop ]; then
    stop
    exit 0
fi

for tool in /usr/sbin/cupsd lpadmin; do
    command -v "$tool" >/dev/null || { echo "$tool fehlt (Paket cups/cups-client)" >&2; exit 1; }
done

mkdir -p "$dir"/{spool,cache,log,run,state,out,bin/backend}
chmod 0755 "$dir" "$dir/out"
chmod 0777 "$dir/out"
for x in /usr/lib/cups/*; do [ "$(basename "$x")" = backend ] || ln -sfn "$x" "$dir/bin/"; done
for x in /usr/lib/cups/backend/*; do ln -sfn "$x" "$dir/bin/backend/"; done
cat > "$dir/bin/backend/kxcapture" <<BACKEND
#!/bin/sh
[ \$# -eq 0 ] && { echo 'direct kxcapture "Unknown" "Korvex capture"'; exit 0; }
f=\${6:--}
cat "\$f" > "$dir/out/job-\$1.tmp" && mv "$dir/out/job-\$1.tmp" "$dir/out/job-\$1.prn"
echo "copies=\$4 \$5" > "$dir/out/job-\$1.options"
exit 0
BACKEND
chmod 0700 "$dir/bin/backend/kxcapture"

cat > "$dir/cupsd.conf" <<CONF
Listen $dir/run/cups.sock
LogLevel info
WebInterface No
Browsing No
PreserveJobFiles No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat > "$dir/cups-files.conf" <<CONF
FileDevice Yes
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/spool
ServerBin $dir/bin
DataDir /usr/share/cups
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
User lp
Group lp
SystemGroup root
CONF

stop
/usr/sbin/cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
echo $! > "$dir/run/cupsd.pid"
export CUPS_SERVER="$dir/run/cups.sock"
for _ in $(seq 100); do [ -S "$CUPS_SERVER" ] && break; sleep 0.1; done
[ -S "$CUPS_SERVER" ] || { echo "cupsd startet nicht: $(cat "$dir/log/cupsd.out")" >&2; stop; exit 1; }
lpadmin -p kxtest -E -v "kxcapture:/" -o printer-is-shared=false >&2
lpadmin -p kxppd -E -v "kxcapture:/" -P "$(dirname "$0")/data/korvex-test.ppd" \
    -o printer-is-shared=false 2>&1 | grep -v "drivers are deprecated" >&2 || true
lpadmin -d kxtest >&2
echo "$CUPS_SERVER"
