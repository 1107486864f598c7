#!/usr/bin/env bash
# Load benchmark of the status report: starts vantrel-service on a temporary database with an
# account allowed many computers online, then runs wrk with 16 connections on loopback.
# usage: tests/bench/statusreport-load.sh [BUILD_DIR] [DURATION]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
duration=${2:-20s}
service=$build/server/vantrel-service
command -v wrk >/dev/null || { echo "statusreport-load: wrk is not installed" >&2; exit 1; }
[ -x "$service" ] || { echo "statusreport-load: $service is not built" >&2; exit 1; }

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Minimal password hashing only makes the 200 accounts quick to create; reports never hash.
printf '[service]\nnodecheckport=0\nbackupport=0\naccountport=0\nmainport=0\npasswordhash=minimal\n' \
  >"$work/service.conf"
"$service" init --db "$work/service.db" --config "$work/service.conf" >/dev/null
for i in $(seq 0 199); do
  echo benchpass1 | "$service" user add --db "$work/service.db" --config "$work/service.conf" \
    --name "bench$i" --password - --days 30 --max-online 2 >/dev/null
done
"$service" serve --db "$work/service.db" --config "$work/service.conf" >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 1 100); do grep -q 'main [0-9]' "$work/out" && break; sleep 0.1; done
port=$(grep -o 'main [0-9]*' "$work/out" | awk '{print $2}')
[ -n "$port" ] || { cat "$work/out" >&2; exit 1; }

wrk -t2 -c16 -d"$duration" --latency -s "$here/statusreport.lua" "http://127.0.0.1:$port"
sqlite3 "$work/service.db" 'PRAGMA integrity_check; SELECT COUNT(*) || " sessions, " || SUM(reports) || " reports recorded, " || SUM(ended) || " ended" FROM sessions;'
