# Shared by scripts/test and scripts/serve: a private PostgreSQL 15 cluster in a folder of our
# own, on a loopback port. initdb refuses to run as root, so as root the cluster runs as the
# postgres user in a folder it owns.

pg_bin=$(pg_config --bindir 2>/dev/null || true)
if [[ -z "$pg_bin" || ! -x "$pg_bin/initdb" ]]; then
  pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
fi

as_owner() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

cluster_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# cluster_start FOLDER PORT [throwaway]: makes FOLDER/data when it is not there yet and starts the
# server. A cluster that keeps a user's data is durable: every commit reaches the disk before it is
# confirmed. Only a throwaway cluster (the tests') trades that for speed: a crash may lose or
# corrupt it, and nothing in it matters after the run.
cluster_start() {
  local folder=$1 port=$2 kind=${3:-durable}
  local options="-p $port -c listen_addresses=127.0.0.1 -k $folder -c max_connections=300"
  if [[ $kind == throwaway ]]; then
    options+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  fi
  if [[ $(id -u) -eq 0 ]]; then chown postgres "$folder"; fi
  if [[ ! -f "$folder/data/PG_VERSION" ]]; then
    as_owner "$pg_bin/initdb" -D "$folder/data" -U postgres --auth=trust -E UTF8 --locale=C >"$folder/initdb.log" 2>&1 \
      || { cat "$folder/initdb.log" >&2; return 1; }
    if [[ $kind == throwaway ]]; then
      # Every role is trusted but the members of quolix_password_login, which must give their
      # password: the tests see a wrong one refused as on a real server.
      printf '%s\n' 'local all all trust' \
        'host all +quolix_password_login 127.0.0.1/32 scram-sha-256' \
        'host all all 127.0.0.1/32 trust' 'host all all ::1/128 trust' \
        | as_owner tee "$folder/data/pg_hba.conf" >/dev/null
    fi
  fi
  as_owner "$pg_bin/pg_ctl" -D "$folder/data" -l "$folder/postgres.log" -w -t 60 \
    -o "$options" \
    start >/dev/null || { cat "$folder/postgres.log" >&2; return 1; }
}

cluster_stop() {
  local data=$1
  if [[ -f "$data/postmaster.pid" ]]; then
    as_owner "$pg_bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1
  fi
}
