#!/bin/sh
# Stands in for the OpenClaw command-line program at ~/.openclaw/bin/openclaw. Everything it
# keeps lives in ~/.openclaw of the HOME it runs with. It behaves as the real program does where
# Kavoro relies on it:
# - it needs a Node 22 or newer first on the search path (node:sqlite), else it exits 1;
# - "gateway" is a launcher (named "openclaw") that starts the gateway as its child: that child
#   is named "openclaw" for its first moments, then "openclaw-gateway"; it takes the state lock,
#   and only later listens on OPENCLAW_GATEWAY_PORT (18789 by default); a second gateway is
#   refused (status 78) once the first owns the lock; a gateway takes a second to shut down;
# - "gateway stop --force" exits 1 in a state directory that is not the account's default;
# - the approvals live in its own store, and every approvals command refuses while the old
#   ~/.openclaw/exec-approvals.json exists ("get --json" says so as JSON on standard output and
#   in lines on standard error);
# - channels are kept in ~/.openclaw/openclaw.json; "config patch --stdin" refuses an unknown
#   channel, "channels add" exits 0 also when the plugin it needs could not be installed;
# - the WeChat login asks to install its plugin when the plugin is missing, and gives up
#   without a terminal.
# Files named stand-in-* in ~/.openclaw steer it (tests write them).
dir="$HOME/.openclaw"
standin="$dir/.stand-in"
port="${OPENCLAW_GATEWAY_PORT:-18789}"
mkdir -p "$dir"

setting() { cat "$dir/stand-in-$1" 2>/dev/null || echo "$2"; }

case "$KAVORO_STAND_IN_ROLE" in
launcher)
  # The launcher waits for the gateway it started and passes a stop on to it.
  KAVORO_STAND_IN_ROLE=starting "$standin/openclaw" &
  child=$!
  trap 'kill -TERM $child 2>/dev/null' TERM INT HUP
  status=0
  while kill -0 $child 2>/dev/null; do wait $child; status=$?; done
  exit $status ;;
starting)
  sleep "$(setting name-delay 0.3)"
  exec "$standin/openclaw-gateway" ;;
esac

for a in "$@"; do printf '[%s]' "$a"; done >> "$dir/stand-in-calls"
echo >> "$dir/stand-in-calls"

node_version=$(node --version 2>/dev/null)
node_major=$(printf '%s' "$node_version" | sed -n 's/^v\([0-9][0-9]*\).*/\1/p')
if [ -z "$node_major" ] || [ "$node_major" -lt 22 ]; then
  echo "openclaw: Node ${node_version:-(none)}: node:sqlite is unavailable; use 24.16+/26.1+ or a build with the fix." >&2
  exit 1
fi

legacy="$dir/exec-approvals.json"
legacy_message="Legacy exec approvals exist at $legacy. Run \`openclaw doctor --fix\` before using exec approvals."
refuse_legacy() {
  echo "$legacy_message" >&2
  exit 1
}
cli_failure() {
  echo "[openclaw] The CLI command failed." >&2
  echo "[openclaw] Reason: $1" >&2
  echo "[openclaw] Debug: set OPENCLAW_DEBUG=1 to include the stack trace." >&2
  echo "[openclaw] Try: openclaw doctor" >&2
  echo "[openclaw] Help: openclaw --help" >&2
  exit 1
}
spinner() {
  printf '\033[?25l\342\224\202\n'
  for f in 1 2 3 4; do printf '\342\227\222  Preparing\033[1G\033[J'; sleep 0.05; done
  printf '\033[?25h'
}
no_approvals() {
  [ -e "$dir/stand-in-no-approvals" ] && { echo "error: unknown command 'approvals'" >&2; exit 1; }
}
# Adds the object `$1` (one JSON object) to openclaw.json; its keys win over the file's.
patch_config() {
  config="$dir/openclaw.json"
  inner=$(printf '%s' "$1" | sed 's/^[[:space:]]*{//; s/}[[:space:]]*$//')
  old=$(sed 's/^[[:space:]]*{//; s/}[[:space:]]*$//' "$config" 2>/dev/null | tr -d '\n')
  umask 077
  if [ -n "$(printf '%s' "$old" | tr -d '[:space:]')" ]; then
    printf '{%s,%s}\n' "$old" "$inner" > "$config.tmp"
  else
    printf '{%s}\n' "$inner" > "$config.tmp"
  fi
  mv -f "$config.tmp" "$config"
}

case "$*" in
"--version") echo "OpenClaw 2026.9.6 (stand-in)" ;;
"channels login --channel openclaw-weixin")
  if [ ! -e "$dir/extensions/openclaw-weixin/package.json" ]; then
    printf '\033[?25l\342\224\202\n\342\227\206  Install Weixin plugin?\n'
    printf '\342\224\202  \342\227\217 Download from npm (@tencent-weixin/openclaw-weixin@2.4.8)\n'
    printf '\342\224\202  \342\227\213 Skip for now\n\342\224\224\n\n'
    read answer
    printf '\033[?25h\342\224\224  Setup cancelled.\n\n'
    echo "Channel login failed: wizard cancelled" >&2
    exit 1
  fi
  mode=$(setting login-mode phrase)
  printf '\033[36m[plugins]\033[0m openclaw-weixin: discovered non-bundled plugin\n'
  sleep 0.2
  printf 'plugins.allow is empty; loading openclaw-weixin\n'
  sleep 0.2
  printf '请使用微信扫描二维码登录:\n'
  printf '█▀▀▀▀▀█ ▄▀▄▀ █▀▀▀▀▀█\n█ ███ █ ▀█▄█ █ ███ █\n█ ▀▀▀ █ ▄▀ ▀ █ ▀▀▀ █\n▀▀▀▀▀▀▀ █▄▀▄ ▀▀▀▀▀▀▀\n'
  sleep 0.2
  printf '   \n\n'
  sleep 0.2
  case "$mode" in
  phrase-then-failure) printf 'Login Success\n'; sleep 0.2; exit 1 ;;
  exit-zero) printf '等待结束\n'; exit 0 ;;
  split) printf 'login suc'; sleep 0.3; printf 'cess\n'; sleep 0.2; exit 0 ;;
  failure) printf '二维码已过期\n'; exit 130 ;;
  pending) printf 'Waiting to be confirmed...\n'; sleep 0.2; printf 'Not '; sleep 0.3; printf 'confirmed\n'; exit 130 ;;
  wait)
    while [ ! -e "$dir/stand-in-release" ]; do sleep 0.1; done
    printf '扫码成功\n'; exit 0 ;;
  *)
    mkdir -p "$dir/openclaw-weixin"
    echo '["stand-in-account"]' > "$dir/openclaw-weixin/accounts.json"
    printf '\033[1;32mconfirmed\033[0m 登录成功\n'; sleep 0.2; exit 0 ;;
  esac ;;
"gateway stop")
  echo "This stops the operator's running gateway service. Re-run with --force if you really mean it." >&2
  exit 1 ;;
"gateway stop --force")
  cli_failure "service management skipped: non-default state dir or config path. Rerun with HOME set to the OS account home to stop the gateway." ;;
"gateway")
  # Written anew and moved into place: a running gateway's shell still reads its own copy.
  mkdir -p "$standin"
  cp "$0" "$standin/openclaw.$$"
  cat > "$standin/openclaw-gateway.$$" <<'GATEWAY'
#!/bin/zsh -f
# The gateway: one owns the state at a time; it listens only after it has started up.
dir="$HOME/.openclaw"
port="${OPENCLAW_GATEWAY_PORT:-18789}"
setting() { cat "$dir/stand-in-$1" 2>/dev/null || echo "$2"; }
running() {
  local pid state
  pid=$(cat "$dir/stand-in-gateway.pid" 2>/dev/null) || return 1
  [[ $pid == $$ ]] && return 1
  state=$(awk '/^State:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  [[ -n $state && $state != Z ]]
}
print "$(date +%FT%T) [gateway] loading configuration…"
sleep "$(setting lock-delay 0.3)"
if running; then
  print -u2 "Gateway failed to start: Doctor could not enter maintenance. StateDatabaseCoordinatorContentionError: another OpenClaw process owns gateway-lifecycle"
  exit 78
fi
print $$ > "$dir/stand-in-gateway.pid"
print started >> "$dir/stand-in-gateway-starts"
acceptor=
TRAPTERM() { [[ -n $acceptor ]] && kill $acceptor 2>/dev/null; sleep 1; exit 0 }
sleep "$(setting listen-delay 1)"
zmodload zsh/net/tcp
if ! ztcp -l $port 2>/dev/null; then
  print -u2 "Gateway failed to start: port $port is already in use"
  exit 1
fi
listener=$REPLY
print "$(date +%FT%T) [gateway] listening on ws://127.0.0.1:$port"
# Connections are taken one at a time by a child that holds the listening socket too.
while :; do
  ( unfunction TRAPTERM; ztcp -a $listener >/dev/null 2>&1 && sleep 3600 ) &
  acceptor=$!
  wait $acceptor
done
GATEWAY
  chmod +x "$standin/openclaw.$$" "$standin/openclaw-gateway.$$"
  mv -f "$standin/openclaw.$$" "$standin/openclaw"
  mv -f "$standin/openclaw-gateway.$$" "$standin/openclaw-gateway"
  KAVORO_STAND_IN_ROLE=launcher exec "$standin/openclaw" ;;
"approvals --help")
  no_approvals
  echo "Usage: openclaw approvals [command]"; exit 0 ;;
"approvals get --json")
  no_approvals
  if [ -e "$legacy" ]; then
    printf '{\n  "ok": false,\n  "error": {\n    "type": "cli_error",\n    "message": "%s"\n  }\n}\n' "$legacy_message"
    cli_failure "$legacy_message"
  fi
  stored=$(cat "$dir/state/approvals.json" 2>/dev/null || echo '{"version":1,"defaults":{},"agents":{}}')
  printf '{"path":"~/.openclaw/state/openclaw.sqlite#exec_approvals_config","file":%s}\n' "$stored"
  exit 0 ;;
"approvals set --stdin")
  no_approvals
  [ -e "$legacy" ] && refuse_legacy
  { mkdir -p "$dir/state" && cat > "$dir/state/approvals.json"; } 2>/dev/null ||
    cli_failure "cannot store exec approvals in $dir/state"
  echo "Writing local approvals."; exit 0 ;;
"plugins install "*)
  spinner
  if [ -e "$dir/stand-in-plugin-install-fails" ]; then printf 'Install failed: %s\n' "$3"; exit 1; fi
  mkdir -p "$dir/extensions/openclaw-qqbot"
  echo "installed $3"; exit 0 ;;
"config patch --stdin")
  patch=$(cat)
  case "$patch" in
  *'"qqbot"'*)
    [ -d "$dir/extensions/openclaw-qqbot" ] ||
      { echo "Config validation failed: channels.qqbot: unknown channel id: qqbot" >&2; exit 1; } ;;
  esac
  patch_config "$patch"
  echo "Updated $dir/openclaw.json"; exit 0 ;;
"channels add --channel qqbot --token "*)
  spinner
  # A plugin that cannot be installed is reported, and the exit status is still 0.
  if [ ! -d "$dir/extensions/openclaw-qqbot" ]; then
    printf '\342\227\207  Install failed: QQ Bot\nPlugin install failed: npm view failed\n'
    exit 0
  fi
  app_id=${5%%:*}
  patch_config "{\"channels\":{\"qqbot\":{\"enabled\":true,\"appId\":\"$app_id\",\"clientSecret\":\"${5#*:}\"}}}"
  echo "channel qqbot added"; exit 0 ;;
*) echo "openclaw: unknown command: $*" >&2; exit 2 ;;
esac
