#!/usr/bin/env bash
# A throwaway PostgreSQL server for the history tests, sourced by scripts/test.sh:
#   pgtest_start   initdb into a new temporary folder (as the unprivileged `postgres` user when
#                  run as root), listen on a unix socket in that folder only (no TCP), and export
#                  KX_TEST_PG, the URL the history tests run against.
# The server stops when the script exits, and a watchdog stops it should the script be killed,
# so none is left running.

pgtest_bin() {
    ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1
}

pgtest_stop_dir() {
    local dir=$1 bin
    bin=$(pgtest_bin)
    [ -d "$dir/data" ] && "${PGTEST_AS[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$dir"
}

pgtest_stop() {
    [ -n "${PGTEST_DIR:-}" ] && pgtest_stop_dir "$PGTEST_DIR"
    PGTEST_DIR=
}

pgtest_start() {
    local bin port=5432
    bin=$(pgtest_bin)
    [ -x "$bin/initdb" ] || { echo "pgtest: PostgreSQL is not installed (Debian package postgresql)" >&2; return 1; }
    PGTEST_AS=()
    [ "$(id -u)" -eq 0 ] && PGTEST_AS=(runuser -u postgres --)
    PGTEST_DIR=$(mktemp -d /tmp/kx-pgtest.XXXXXX)
    [ "$(id -u)" -eq 0 ] && chown postgres: "$PGTEST_DIR"
    trap pgtest_stop EXIT
    (while kill -0 $$ 2>/dev/null; do sleep 1; done; pgtest_stop_dir "$PGTEST_DIR") >/dev/null 2>&1 &

    "${PGTEST_AS[@]}" "$bin/initdb" -D "$PGTEST_DIR/data" -U kxtest --auth=trust -E UTF8 --locale=C.UTF-8 \
        >"$PGTEST_DIR/initdb.log" 2>&1 || { cat "$PGTEST_DIR/initdb.log" >&2; return 1; }
    # One role must give a password, for the wrong-password test; every other local login is trusted.
    "${PGTEST_AS[@]}" sed -i '1i local all kxpw scram-sha-256' "$PGTEST_DIR/data/pg_hba.conf"
    "${PGTEST_AS[@]}" "$bin/pg_ctl" -D "$PGTEST_DIR/data" -l "$PGTEST_DIR/server.log" -w \
        -o "-c listen_addresses='' -k $PGTEST_DIR -p $port -c fsync=off" start >/dev/null ||
        { cat "$PGTEST_DIR/server.log" >&2; return 1; }
    "$bin/psql" -q -v ON_ERROR_STOP=1 -h "$PGTEST_DIR" -p $port -U kxtest -d postgres \
        -c "CREATE DATABASE kxtest" -c "CREATE ROLE kxpw LOGIN PASSWORD 'kx-right-password'" \
        -c "CREATE DATABASE kxpw OWNER kxpw" >/dev/null
    export KX_TEST_PG="postgresql://kxtest@/kxtest?host=$PGTEST_DIR&port=$port"
    export KX_TEST_PG_PASSWORD_URL="postgresql://kxpw@/kxpw?host=$PGTEST_DIR&port=$port"
    export KX_TEST_PG_PASSWORD=kx-right-password
    export KX_TEST_PG_REQUIRED=1
    echo "pgtest: PostgreSQL on socket $PGTEST_DIR"
}
