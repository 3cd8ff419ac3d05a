#!/usr/bin/env bash
# The host against its peers, side by side in one run. Not part of the test
# suite: run it by hand on a quiet machine.
#
#   bench/run.sh [ROUNDS] [SECONDS]     defaults: 5 rounds, 5 s per wrk run
#
# 1. GET /app.html: requests per second of the host and of nginx serving the
#    same bytes (2 workers; sendfile off and on, both measured, the faster one
#    compared), wrk with 2 threads at 16 and 64 connections. Goal: host >= nginx.
# 2. POST /api/state of 1, 10 and 64 MiB state-like documents: time until the
#    reply against the floor (bench/floor_server.cpp: receive, write, fsync,
#    rename, fsync the folder). Goal: host <= 2.5 x floor. Phases of the host
#    (JSON check, store) are timed in-process by bench/host_phases.cpp on the
#    same documents.
# 3. The same stores with and without keeping the replaced document in the
#    history folder (in-process, history already full so each save prunes: the
#    pruning runs after the reply on its own thread, and is timed apart).
#    Goal: with history <= 1.10 x without, at 10 and 64 MiB.
#
# Everything runs in rounds that interleave the servers, and prints medians.
# It builds what it needs (native preset, bench programs in build/bench) and
# installs nginx and wrk through scripts/setup.sh when they are missing. It
# runs inside scripts/isolated.sh, so port 28741 is private to it.
set -euo pipefail
cd "$(dirname "$0")/.."

ROUNDS=${1:-5}
SECONDS_PER_RUN=${2:-5}

if [ "${SAWMILL_BENCH_INNER:-}" != 1 ]; then
  scripts/setup.sh test
  cmake --preset native >/dev/null
  cmake --build --preset native -j2
  mkdir -p build/bench
  g++ -O2 -std=c++20 bench/floor_server.cpp -o build/bench/floor_server
  g++ -O2 -std=c++20 bench/post_client.cpp -o build/bench/post_client
  # Same flags as the host's Release build, so the JSON check compiled here
  # runs as fast as the host's own.
  g++ -O3 -DNDEBUG -std=c++20 -DBOOST_ASIO_NO_DEPRECATED -DBOOST_BEAST_USE_STD_STRING_VIEW -I host \
    bench/host_phases.cpp build/native/host/libsawmill_host.a build/native/libsite_assets.a \
    -o build/bench/host_phases -pthread
  export SAWMILL_BENCH_INNER=1
  exec scripts/isolated.sh bench/run.sh "$@"
fi

# SAWMILL_BENCH_HOST measures another build of the host (a candidate change).
HOST=${SAWMILL_BENCH_HOST:-$PWD/build/native/TOVIN-SAWMILL}
SITE=$PWD/build/native/site
HOST_PORT=28741
NGINX_OFF_PORT=28742
NGINX_ON_PORT=28743
FLOOR_PORT=28750

work=$(mktemp -d /tmp/sawmill-bench-XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

wait_http() { # url
  for _ in $(seq 100); do
    curl -fs -o /dev/null "$1" && return 0
    sleep 0.1
  done
  echo "nothing answers at $1" >&2
  exit 1
}

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

# --- servers -----------------------------------------------------------------
mkdir -p "$work/host-data" "$work/empty-bin" "$work/www" "$work/floor-data"
# No browser on PATH: run mode's window launcher finds nothing to start.
env -i HOME="$work" LOCALAPPDATA="$work/host-data" PATH="$work/empty-bin" "$HOST" --run &
pids+=($!)

cp "$SITE/app.html" "$work/www/app.html"
nginx_conf() { # sendfile port
  cat >"$work/nginx-$1.conf" <<EOF
worker_processes 2;
daemon off;
master_process on;
user root;
pid $work/nginx-$1.pid;
error_log $work/nginx-$1.err warn;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile $1;
  tcp_nopush off;
  keepalive_requests 10000000;
  keepalive_timeout 75s;
  open_file_cache max=64;
  types { text/html html; }
  default_type application/octet-stream;
  client_body_temp_path $work/nginx-$1-body;
  proxy_temp_path $work/nginx-$1-proxy;
  fastcgi_temp_path $work/nginx-$1-fcgi;
  uwsgi_temp_path $work/nginx-$1-uwsgi;
  scgi_temp_path $work/nginx-$1-scgi;
  server {
    listen 127.0.0.1:$2;
    root $work/www;
    add_header Cache-Control no-cache;
  }
}
EOF
  nginx -e "$work/nginx-$1.err" -c "$work/nginx-$1.conf" &
  pids+=($!)
}
nginx_conf off $NGINX_OFF_PORT
nginx_conf on $NGINX_ON_PORT

build/bench/floor_server $FLOOR_PORT "$work/floor-data" &
pids+=($!)

wait_http "http://127.0.0.1:$HOST_PORT/app.html"
wait_http "http://127.0.0.1:$NGINX_OFF_PORT/app.html"
wait_http "http://127.0.0.1:$NGINX_ON_PORT/app.html"
for p in $NGINX_OFF_PORT $NGINX_ON_PORT; do
  cmp -s <(curl -fs "http://127.0.0.1:$HOST_PORT/app.html") <(curl -fs "http://127.0.0.1:$p/app.html") ||
    { echo "nginx on port $p serves other bytes than the host" >&2; exit 1; }
done

echo "machine: $(nproc) cores, $(uname -r); host $(stat -c %s "$HOST") bytes; app.html $(stat -c %s "$SITE/app.html") bytes"
echo

# --- 1. GET /app.html --------------------------------------------------------
echo "GET /app.html: wrk -t2 -d${SECONDS_PER_RUN}s, $ROUNDS interleaved rounds, median requests/s"
rps() { # port conns -> requests/s (fails on non-2xx replies)
  local out
  out=$(wrk -t2 -c"$2" -d"${SECONDS_PER_RUN}s" "http://127.0.0.1:$1/app.html")
  if grep -q 'Non-2xx' <<<"$out"; then
    echo "port $1 answered with errors:" >&2
    echo "$out" >&2
    exit 1
  fi
  awk '/^Requests\/sec:/ {print $2}' <<<"$out"
}
declare -A samples
servers=(host nginx-off nginx-on)
declare -A port_of=([host]=$HOST_PORT [nginx-off]=$NGINX_OFF_PORT [nginx-on]=$NGINX_ON_PORT)
for r in $(seq "$ROUNDS"); do
  for c in 16 64; do
    # rotate the order each round so no server always runs after another
    for k in 0 1 2; do
      s=${servers[$(((k + r) % 3))]}
      samples[$s-$c]+="$(rps "${port_of[$s]}" "$c") "
    done
  done
done
declare -A med
for s in "${servers[@]}"; do
  for c in 16 64; do med[$s-$c]=$(tr ' ' '\n' <<<"${samples[$s-$c]}" | grep . | median); done
done
# The faster nginx setting over both loads is the one compared.
best=nginx-off
if awk -v a="${med[nginx-on-16]}" -v b="${med[nginx-on-64]}" -v c="${med[nginx-off-16]}" -v d="${med[nginx-off-64]}" \
  'BEGIN {exit !(a + b > c + d)}'; then best=nginx-on; fi
printf "%-6s %12s %20s %20s %14s\n" conns host "nginx sendfile off" "nginx sendfile on" "host/nginx"
for c in 16 64; do
  printf "%-6s %12.0f %20.0f %20.0f %13.2fx\n" "$c" "${med[host-$c]}" "${med[nginx-off-$c]}" "${med[nginx-on-$c]}" \
    "$(awk -v h="${med[host-$c]}" -v n="${med[$best-$c]}" 'BEGIN {print h / n}')"
done
echo "nginx setting compared (the faster here): sendfile ${best#nginx-}; goal: host/nginx >= 1.00"
echo

# --- 2. POST /api/state --------------------------------------------------------
echo "POST /api/state: $((ROUNDS + 2)) interleaved rounds, median time from connect to the reply's last byte"
post_out=$(build/bench/post_client $((ROUNDS + 2)) 1,10,64 floor=$FLOOR_PORT host=$HOST_PORT)
echo "$post_out"
echo "goal: host <= 2.50x floor"
echo
# The disk stalls now and then for a tenth of a second on a 64 MiB write,
# whichever save it is; only many rounds give a median those do not move.
PHASE_ROUNDS=$((ROUNDS * 5))
echo "Host phases, in-process on the same documents (median of $PHASE_ROUNDS rounds):"
phases_out=$(build/bench/host_phases $PHASE_ROUNDS 1,10,64 "$work/phases")
echo "$phases_out" | grep -v -e save- -e history-ratio -e prune-after
echo
echo "Saving with the replaced document kept in history, beside the same save without it (ms):"
echo "$phases_out" | awk '$2 == "save-plain" { p[$1] = $3 } $2 == "save-history" { h[$1] = $3 } $2 == "prune-after" { a[$1] = $3 }
  $2 == "history-ratio" { r[$1] = $3; order[++n] = $1 }
  END { printf "%-8s %12s %12s %8s %22s\n", "size", "without", "with", "ratio", "pruning after the reply"
        for (i = 1; i <= n; i++) printf "%-8s %12.1f %12.1f %7.3fx %22.1f\n", order[i], p[order[i]], h[order[i]], r[order[i]], a[order[i]] }'
echo "goal: with <= 1.10x without"
echo
echo "Where the time goes (ms; host receive = end-to-end minus the in-process API handler):"
awk 'NR == FNR { if ($2 == "host") total[$1] = $3; if ($2 == "floor") { ft[$1] = $3; fr[$1] = $5; fs[$1] = $6 }; next }
     { v[$1, $2] = $3 }
     END {
       printf "%-8s | %8s %8s %8s %8s | %8s %8s %8s\n", "size", "host", "receive", "check", "store", "floor", "receive", "store"
       n = split("1MiB 10MiB 64MiB", sizes, " ")
       for (i = 1; i <= n; i++) { s = sizes[i]
         printf "%-8s | %8.1f %8.1f %8.1f %8.1f | %8.1f %8.1f %8.1f\n", s, total[s], total[s] - v[s, "api-handler"],
           v[s, "json-check"], v[s, "store"], ft[s], fr[s], fs[s] }
     }' <(echo "$post_out") <(echo "$phases_out")
