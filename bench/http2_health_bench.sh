#!/usr/bin/env bash
# HTTP/2 against HTTP/1.1 on GET /api/v1/health over HTTPS: h2load with ten streams on each of ten
# connections against wrk's ten HTTP/1.1 keep-alive connections, on one served quolix. Makes a
# database of its own in the cluster named by QUOLIX_TEST_DB (or the first argument), a
# self-signed certificate in a scratch folder, prints both rates and their ratio, and removes
# everything again. Needs h2load (nghttp2-client), wrk and openssl.
#
#   QUOLIX_TEST_DB="host=127.0.0.1 port=5432 user=postgres dbname=postgres" bench/http2_health_bench.sh [build/src/quolix]
set -euo pipefail

cluster=${1:-${QUOLIX_TEST_DB:?usage: $0 CONNINFO (or set QUOLIX_TEST_DB) [QUOLIX]}}
root=$(cd "$(dirname "$0")/.." && pwd)
quolix=${2:-$root/build/src/quolix}
seconds=10
scratch=$(mktemp -d /tmp/http2_health_bench.XXXXXX)
database="quolix_http2_bench_$$"
server=""
cleanup() {
  if [[ -n $server ]]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  psql "$cluster" -qc "DROP DATABASE IF EXISTS $database WITH (FORCE)" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

psql "$cluster" -qc "CREATE DATABASE $database" >/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 \
  -keyout "$scratch/key.pem" -out "$scratch/cert.pem" >/dev/null 2>&1
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'; }
http_port=$(free_port)
https_port=$(free_port)

env QUOLIX_DB="$cluster dbname=$database" QUOLIX_HTTP_ADDR="127.0.0.1:$http_port" \
  QUOLIX_HTTPS_ADDR="127.0.0.1:$https_port" QUOLIX_TLS_CERT="$scratch/cert.pem" QUOLIX_TLS_KEY="$scratch/key.pem" \
  QUOLIX_ENV_FILE="$scratch/no.env" QUOLIX_AMI_ADDR=127.0.0.1:1 QUOLIX_AMI_SECRET=bench \
  QUOLIX_DIALPLAN_SECRET=bench-dial-plan-secret-of-enough-length QUOLIX_ASTERISK_CONFIG="$scratch/asterisk" \
  QUOLIX_SOUNDS="$scratch/sounds" QUOLIX_VOICEMAIL="$scratch/voicemail" QUOLIX_RECORDINGS="$scratch/recordings" \
  QUOLIX_MOVES="$scratch/moves" QUOLIX_BACKUPS="$scratch/backups" QUOLIX_UPDATE_URL=http://127.0.0.1:1/ \
  "$quolix" >"$scratch/out.log" 2>"$scratch/err.log" &
server=$!
url="https://127.0.0.1:$https_port/api/v1/health"
for _ in $(seq 1 200); do
  if curl -skf "$url" >/dev/null 2>&1; then break; fi
  sleep 0.1
done
curl -skf "$url" >/dev/null || { cat "$scratch/err.log" >&2; exit 1; }

# Warm both up, then measure for the same time.
h2load -c 10 -m 10 -D 2 "$url" >/dev/null 2>&1 || true
h2=$(h2load -c 10 -m 10 -D "$seconds" "$url" 2>&1 | awk '/^finished in/ {gsub(",", "", $4); print $4}')
h1=$(wrk -t 2 -c 10 -d "${seconds}s" "$url" 2>&1 | awk '/^Requests\/sec/ {print $2}')
echo "GET /api/v1/health over HTTPS for $seconds s"
printf '  HTTP/2, h2load, 10 connections of 10 streams  %10.1f requests/s\n' "$h2"
printf '  HTTP/1.1, wrk, 10 keep-alive connections      %10.1f requests/s (the floor)\n' "$h1"
python3 -c "print('  HTTP/2 / HTTP/1.1                              %10.2f (aim: at least 1.0)' % ($h2 / $h1))"
