#!/usr/bin/env bash
# A throwaway RabbitMQ node with its AMQP 1.0 plugin on the loopback, for the tests and the
# benchmarks. Everything it has lives in DIR: its database, logs, cookie (HOME), plugins file,
# configuration; its own node name, its own epmd on a port of its own.
#   rabbitserver.sh start DIR AMQP_PORT DIST_PORT EPMD_PORT [OWNER_PID [TLS_PORT]]
#   rabbitserver.sh stop DIR | again DIR | adduser DIR USER PASSWORD | policy DIR NAME PATTERN JSON | destroy DIR
# exit 77 = no broker on this machine. With OWNER_PID, the node, its epmd and DIR go when that
# process is gone, however it ended. With TLS_PORT it also takes amqps there, with a certificate
# for localhost and 127.0.0.1 signed by a CA of its own (DIR/ca.pem), which no system trusts.
set -euo pipefail
RMQ=/usr/lib/rabbitmq/bin
[ -x "$RMQ/rabbitmq-server" ] && [ -x "$RMQ/rabbitmqctl" ] || exit 77
ls -d /usr/lib/rabbitmq/lib/*/plugins/rabbitmq_amqp1_0-* >/dev/null 2>&1 || exit 77
cmd=$1 dir=$2

environment() {
  # shellcheck disable=SC1091
  . "$dir/env"
  export HOME="$dir" RABBITMQ_NODENAME="$node" RABBITMQ_MNESIA_BASE="$dir/mnesia" RABBITMQ_LOG_BASE="$dir/log"
  export RABBITMQ_PID_FILE="$dir/rabbit.pid" RABBITMQ_ENABLED_PLUGINS_FILE="$dir/enabled_plugins"
  export RABBITMQ_CONFIG_FILE="$dir/rabbitmq" RABBITMQ_ADVANCED_CONFIG_FILE="$dir/advanced.config"
  export RABBITMQ_CONF_ENV_FILE="$dir/rabbitmq-env.conf" RABBITMQ_DIST_PORT="$dist"
  export ERL_EPMD_ADDRESS=127.0.0.1 ERL_EPMD_PORT="$epmd" RABBITMQ_ALLOW_INPUT=
  unset RABBITMQ_NODE_PORT RABBITMQ_NODE_IP_ADDRESS
}
ctl() { (cd "$dir" && "$RMQ/rabbitmqctl" -n "$node" "$@"); }

launch() {
  environment
  (cd "$dir" && setsid "$RMQ/rabbitmq-server" </dev/null >>"$dir/server.log" 2>&1 &)
  # Up in about four seconds; a loaded machine may take much longer.
  timeout 120 "$RMQ/rabbitmqctl" -n "$node" wait --timeout 110 "$dir/rabbit.pid" >>"$dir/wait.log" 2>&1
  # The plugin's listener shares the AMQP port; wait until it takes connections.
  for _ in $(seq 1 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$amqp") 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

epmd_pid() {
  # The epmd of this node's port alone: others' nodes on this machine keep theirs.
  local p
  for p in $(pgrep -x epmd 2>/dev/null || true); do
    if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "ERL_EPMD_PORT=$epmd"; then echo "$p"; fi
  done
}

case $cmd in
start)
  amqp=$3 dist=$4 epmd=$5 owner=${6:-} tls=${7:-}
  mkdir -p "$dir/mnesia" "$dir/log"; chmod 700 "$dir"
  node="ketrin-$(basename "$dir" | tr -c 'A-Za-z0-9\n' '-')@localhost"
  printf 'node=%q\namqp=%q\ndist=%q\nepmd=%q\n' "$node" "$amqp" "$dist" "$epmd" >"$dir/env"
  head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$dir/.erlang.cookie"; chmod 400 "$dir/.erlang.cookie"
  echo '[rabbitmq_amqp1_0].' >"$dir/enabled_plugins"
  cat >"$dir/rabbitmq.conf" <<EOF
listeners.tcp.1 = 127.0.0.1:$amqp
distribution.listener.interface = 127.0.0.1
distribution.listener.port_range.min = $dist
distribution.listener.port_range.max = $dist
loopback_users = none
management.tcp.port = 0
EOF
  if [ -n "$tls" ]; then
    (cd "$dir" &&
     openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Ketrin test CA' -keyout ca.key -out ca.pem &&
     openssl req -newkey rsa:2048 -nodes -subj '/CN=localhost' -keyout key.pem -out req.pem &&
     printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' >san.ext &&
     openssl x509 -req -in req.pem -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile san.ext -out cert.pem
    ) >>"$dir/wait.log" 2>&1
    cat >>"$dir/rabbitmq.conf" <<EOF
listeners.ssl.1 = 127.0.0.1:$tls
ssl_options.cacertfile = $dir/ca.pem
ssl_options.certfile = $dir/cert.pem
ssl_options.keyfile = $dir/key.pem
ssl_options.verify = verify_none
ssl_options.fail_if_no_peer_cert = false
EOF
  fi
  echo '[].' >"$dir/advanced.config"
  : >"$dir/rabbitmq-env.conf"
  if [ -n "$owner" ]; then
    setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 1; done; exec bash "$2" destroy "$3"' \
      watcher "$owner" "$0" "$dir" </dev/null >/dev/null 2>&1 &
  fi
  launch ;;
again)
  . "$dir/env"; launch ;;
stop)
  environment; ctl stop "$dir/rabbit.pid" >>"$dir/wait.log" 2>&1 ;;
adduser)
  environment
  ctl add_user "$3" "$4" >>"$dir/wait.log" 2>&1
  ctl set_permissions -p / "$3" '.*' '.*' '.*' >>"$dir/wait.log" 2>&1 ;;
policy)
  environment
  ctl set_policy --apply-to queues "$3" "$4" "$5" >>"$dir/wait.log" 2>&1 ;;
destroy)
  if [ -f "$dir/env" ]; then
    environment
    if [ -f "$dir/rabbit.pid" ]; then
      pid=$(cat "$dir/rabbit.pid" 2>/dev/null || true)
      timeout 30 "$RMQ/rabbitmqctl" -n "$node" stop "$dir/rabbit.pid" >/dev/null 2>&1 || true
      [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    fi
    for p in $(epmd_pid); do kill "$p" 2>/dev/null || true; done
  fi
  rm -rf "$dir" ;;
*)
  echo "usage: $0 start DIR AMQP_PORT DIST_PORT EPMD_PORT [OWNER_PID] | stop DIR | again DIR | adduser DIR USER PASSWORD | destroy DIR" >&2
  exit 2 ;;
esac
