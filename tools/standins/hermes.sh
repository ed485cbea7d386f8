#!/bin/sh
# Stands in for the Hermes agent program in the demo: "config set" keeps the provider and the
# base URL in ~/.hermes/config.yaml and upper-case keys in ~/.hermes/.env (0600), "gateway"
# runs until stopped, "chat" answers each line typed, "update" and "--version" print a line.
home_dir="$HOME/.hermes"

# Sets "section.key: value" (or a top-level "key: value") in config.yaml, keeping the rest.
set_yaml() {
    file="$home_dir/config.yaml"
    touch "$file"
    awk -v section="$1" -v key="$2" -v value="$3" '
        function put() { if (section == "") print key ": " value; else print "  " key ": " value; done = 1 }
        section == "" && $0 ~ "^" key ":" { if (!done) put(); next }
        /^[^ #][^:]*:/ { if (inside && !done) put(); inside = (section != "" && $0 ~ "^" section ":"); print; next }
        inside && $0 ~ "^  " key ":" { if (!done) put(); next }
        { print }
        END { if (!done) { if (section != "" && !inside) print section ":"; put() } }
    ' "$file" >"$file.tmp" && mv "$file.tmp" "$file"
}

set_env() {
    file="$home_dir/.env"
    umask 077
    touch "$file"
    grep -v "^$1=" "$file" >"$file.tmp"
    printf '%s=%s\n' "$1" "$2" >>"$file.tmp"
    mv "$file.tmp" "$file"
}

case "$1" in
config)
    [ "$2" = set ] && [ -n "$3" ] || { echo "用法: hermes config set KEY VALUE" >&2; exit 2; }
    mkdir -p "$home_dir"
    case "$3" in
    *[a-z]*)
        case "$3" in
        *.*) set_yaml "${3%%.*}" "${3#*.}" "$4" ;;
        *) set_yaml "" "$3" "$4" ;;
        esac
        echo "已设置 $3" ;;
    *) set_env "$3" "$4"; echo "已设置 $3（保存在 ~/.hermes/.env）" ;;
    esac ;;
gateway)
    echo "Hermes 网关（演示）已启动，按停止结束"
    # A stop ends the wait at once and takes the sleep with it.
    trap 'kill "$!" 2>/dev/null; exit 0' TERM INT
    while :; do sleep 3600 & wait "$!"; done ;;
chat)
    echo "Hermes（演示）：你好！输入一行文字，我会复述；Ctrl-D 结束。"
    while IFS= read -r line; do echo "Hermes（演示）：$line"; done ;;
update) echo "演示版 Hermes 已是最新" ;;
--version | version) echo "Hermes Agent 0.1.0（演示）" ;;
*) echo "hermes（演示）: 未知命令 $1" >&2; exit 2 ;;
esac
