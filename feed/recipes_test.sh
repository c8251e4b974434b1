#!/bin/bash
# Runs a recipe of the README as it stands there, on a copy of the example board: the web root,
# the webhook's address and the MQTT broker moved onto this machine (a receiver and a broker on
# the loopback address, started here). Calls come and go through the real programs, the sysop's
# among them, which the recipes hide.
# The watch-* recipes run the watcher with its hook, the board's calls written into its nodes'
# caller logs meanwhile.
# Usage: recipes_test.sh after-call|web-page|webhook|mqtt MORVIDAN MORVIDAN-FEED
#        recipes_test.sh watch-journal|watch-web-page|watch-webhook|watch-mqtt MORVIDAN
#          MORVIDAN-FEED MORVIDAN-WATCH
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
recipe="$1"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/bin" "$work/www"
ln -s "$(realpath "$2")" "$work/bin/morvidan"
ln -s "$(realpath "$3")" "$work/bin/morvidan-feed"
[ $# -lt 4 ] || ln -s "$(realpath "$4")" "$work/bin/morvidan-watch"
export PATH="$work/bin:$PATH"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
need() {
  command -v "$1" > /dev/null || { echo "SKIP: $1 is not installed (.ci/run installs it)"; exit 77; }
}
fail() {
  echo "FAIL: $*"
  exit 1
}

# The recipe's lines: the indented block behind its marker, moved onto this machine.
script_of() {
  awk -v marker="<!-- recipe: $1 -->" '
    $0 == marker { inside = 1; next }
    inside && /^    / { print substr($0, 5); found = 1; next }
    inside { exit }
    END { if (!found) exit 1 }' "$here/../README.md"
}
free_port() {
  "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
port=0
# The recipe $1's text, moved onto this machine.
recipe_text() {
  local text
  text="$(script_of "$1")" || return 1
  text="${text//\/var\/www\/html/$work/www}"
  text="${text//https:\/\/chat.example.org\/hook/http://127.0.0.1:$port/hook}"
  text="${text//-h localhost/-h 127.0.0.1 -p $port}"
  printf '%s' "$text"
}
run_recipe() {
  local text
  text="$(recipe_text "$1")" || fail "the README has no recipe $1"
  # Away from any terminal, as a board starts it (the program clears the terminal's screen).
  (cd "$work/board" && setsid -w bash -euo pipefail -c "$text" < /dev/null >> "$work/recipe.log")
}
# A call on node 1 as the board logs it, then the after-call recipe.
call() {
  printf -- '-----\r\n14:02 %s [1] 2400 bps\r\n14:31 Time Logged: 29\r\n' "$1" >> "$work/board/NODE1.LOG"
  printf -- '-----\r\n14:35 NODE 1 READY FOR CALLS\r\n' >> "$work/board/NODE1.LOG"
  run_recipe after-call
}
names_in() {
  "$python" -c 'import json, sys; print(",".join(c["name"] for c in json.load(open(sys.argv[1]))["callers"]))' "$1"
}

# A receiver on the loopback address for the webhook recipes, keeping each POST's body, one
# file a request, in $received; or a broker for the MQTT ones. Sets port; waits until it listens.
start_receiver() {
  port="$(free_port)"
  received="$work/received"
  if [ "$1" = http ]; then
    need curl
    # A receiver that keeps each POST's body, one file a request.
    "$python" - "$port" "$received" << 'PYTHON' > "$work/receiver.log" 2>&1 &
import http.server
import os
import sys

port, folder = int(sys.argv[1]), sys.argv[2]
os.makedirs(folder, exist_ok=True)


class Receiver(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        count = len(os.listdir(folder))
        with open(os.path.join(folder, "%03d.json" % count), "wb") as out:
            out.write(body)
        self.send_response(204)
        self.end_headers()


server = http.server.HTTPServer(("127.0.0.1", port), Receiver)
server.timeout = 60
for _ in range(10):  # bounded: at most ten requests, a minute each
    server.handle_request()
PYTHON
    pids+=($!)
  else
    need mosquitto
    need mosquitto_sub
    printf 'listener %s 127.0.0.1\nallow_anonymous true\n' "$port" > "$work/mosquitto.conf"
    mosquitto -c "$work/mosquitto.conf" > "$work/broker.log" 2>&1 &
    pids+=($!)
    mkdir "$received"
  fi
  for ((i = 0; i < 100; i++)); do
    "$python" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1)' \
      "$port" 2> /dev/null && break
    sleep 0.1
  done
}

# The watcher recipes: the watcher started as the recipe has it, in the board directory, until
# SIGTERM. Every run's and hook's line goes to $work/watch.err.
watcher=""
start_watch_recipe() {
  local text
  text="$(recipe_text "$1")" || fail "the README has no recipe $1"
  [[ "$text" == morvidan-watch\ * ]] || fail "recipe $1 does not start the watcher"
  (cd "$work/board" && exec setsid bash -euo pipefail -c "exec $text" < /dev/null \
    > "$work/recipe.log" 2> "$work/watch.err") &
  watcher=$!
  pids+=("$watcher")
}
stop_watcher() {
  kill -TERM "$watcher"
  local status=0
  wait "$watcher" || status=$?
  [ "$status" = 0 ] || fail "the watcher ended with status $status: $(cat "$work/watch.err")"
}
# Waits (a minute at most) until the watcher has said $1 $2 times.
said_times() {
  for ((i = 0; i < 600; i++)); do
    [ "$(grep -c -- "$1" "$work/watch.err" 2> /dev/null || true)" -ge "$2" ] && return 0
    sleep 0.1
  done
  fail "the watcher did not say \"$1\" $2 times: $(cat "$work/watch.err")"
}
# A whole call on node $1 as the board logs it, the board ready again behind it.
call_on() {
  printf -- '-----\r\n14:02 %s [%s] 2400 bps\r\n14:31 Time Logged: 29\r\n-----\r\n14:35 NODE %s READY FOR CALLS\r\n' \
    "$2" "$1" "$1" >> "$work/board/NODE$1.LOG"
}
# Each journal entry as "NAME<TAB>ID", oldest first.
journal_ids() {
  "$python" -c '
import json, sys
for line in open(sys.argv[1]):
    entry = json.loads(line)
    print(entry["name"] + "\t" + entry["id"])' "$work/board/CALLERS.JSONL"
}
journal_names() { journal_ids | cut -f1 | tr '\n' ,; }
# The ids the watcher gave the hooks are those of the journal: each call sent (the documents
# in the files given, one after another) is one of the journal's, with its id, but the sysop's.
check_sent() {
  local sent
  sent="$("$python" -c '
import json, sys
decoder = json.JSONDecoder()
for path in sys.argv[1:]:
    text, at = open(path).read(), 0
    while text[at:].strip():
        while text[at].isspace():
            at += 1
        document, at = decoder.raw_decode(text, at)
        callers = document["callers"]
        assert len(callers) == 1, callers
        print(callers[0]["name"] + "\t" + callers[0]["id"])' "$@" | sort)"
  [ "$sent" = "$(journal_ids | grep -v '^SYSOP'$'\t' | sort)" ] ||
    fail "sent: $sent; the journal: $(journal_ids)"
}

cp -r "$here/../example/board" "$work/board"
case "$recipe" in
  after-call)
    # The example's node 1 has JOHN DOE's call waiting.
    run_recipe after-call
    run_recipe after-call  # no new call: nothing new
    call "MARY MAJOR"
    (cd "$work/board" && morvidan-feed json > "$work/callers.json")
    [ "$(names_in "$work/callers.json")" = "MARY MAJOR,JOHN DOE" ] ||
      fail "the journal holds $(names_in "$work/callers.json")"
    ;;
  web-page)
    run_recipe after-call
    call "SYSOP"
    run_recipe web-page
    [ "$(names_in "$work/www/callers.json")" = "JOHN DOE" ] ||
      fail "callers.json shows $(names_in "$work/www/callers.json")"
    grep -q 'JOHN DOE' "$work/www/callers.html" || fail "callers.html lacks JOHN DOE"
    ! grep -q 'SYSOP' "$work/www/callers.html" || fail "callers.html shows the sysop"
    "$python" - "$work/www/callers.atom" << 'PYTHON' || fail "callers.atom is not the feed"
import sys
import xml.etree.ElementTree as tree
atom = "{http://www.w3.org/2005/Atom}"
feed = tree.parse(sys.argv[1]).getroot()
titles = [entry.find(atom + "title").text for entry in feed.iter(atom + "entry")]
sys.exit(0 if titles == ["JOHN DOE on node 1"] else 1)
PYTHON
    ;;
  webhook | mqtt)
    if [ "$recipe" = webhook ]; then start_receiver http; else start_receiver mqtt; fi
    if [ "$recipe" = mqtt ]; then
      mosquitto_sub -h 127.0.0.1 -p "$port" -t bbs/callers -C 2 -W 60 > "$received/all" &
      subscriber=$!
      pids+=($subscriber)
      sleep 0.5
    fi
    run_recipe after-call
    run_recipe "$recipe"  # JOHN DOE
    run_recipe "$recipe"  # no new call: nothing sent
    call "SYSOP"
    run_recipe "$recipe"  # hidden: nothing sent
    call "MARY MAJOR"
    run_recipe "$recipe"  # MARY MAJOR
    if [ "$recipe" = mqtt ]; then
      wait "$subscriber" || fail "mosquitto_sub did not get two messages: $(cat "$received/all")"
      "$python" - "$received/all" << 'PYTHON' || fail "the messages were not the two callers"
import json
import sys
text = open(sys.argv[1]).read()
decoder, at, names = json.JSONDecoder(), 0, []
while text[at:].strip():
    document, at = decoder.raw_decode(text, at)
    names.append(document["callers"][0]["name"])
    while at < len(text) and text[at].isspace():
        at += 1
sys.exit(0 if names == ["JOHN DOE", "MARY MAJOR"] else 1)
PYTHON
    else
      got="$(for file in "$received"/*.json; do names_in "$file"; done | tr '\n' ' ')"
      [ "$got" = "JOHN DOE MARY MAJOR " ] || fail "the webhook received: $got"
    fi
    ;;
  watch-journal | watch-web-page)
    # The example's nodes have JOHN DOE's and SUSAN QUINN's calls waiting.
    start_watch_recipe "$recipe"
    said_times 'hook for .* done' 2
    call_on 1 "SYSOP"
    said_times 'hook for SYSOP done' 1
    call_on 2 "MARY MAJOR"
    said_times 'hook for MARY MAJOR done' 1
    stop_watcher
    # The two waiting calls in either order (two nodes at once), then the two made after.
    case "$(journal_names)" in
      "JOHN DOE,SUSAN QUINN,SYSOP,MARY MAJOR," | "SUSAN QUINN,JOHN DOE,SYSOP,MARY MAJOR,") ;;
      *) fail "the journal holds $(journal_names)" ;;
    esac
    if [ "$recipe" = watch-web-page ]; then
      [ "$(names_in "$work/www/callers.json" | tr ',' '\n' | sort | tr '\n' ,)" = "JOHN DOE,MARY MAJOR,SUSAN QUINN," ] ||
        fail "callers.json shows $(names_in "$work/www/callers.json")"
      grep -q 'MARY MAJOR' "$work/www/callers.html" || fail "callers.html lacks MARY MAJOR"
      ! grep -q 'SYSOP' "$work/www/callers.html" || fail "callers.html shows the sysop"
    fi
    ;;
  watch-webhook | watch-mqtt)
    if [ "$recipe" = watch-webhook ]; then start_receiver http; else start_receiver mqtt; fi
    if [ "$recipe" = watch-mqtt ]; then
      mosquitto_sub -h 127.0.0.1 -p "$port" -t bbs/callers -C 3 -W 120 > "$received/all" &
      subscriber=$!
      pids+=("$subscriber")
      sleep 0.5
    fi
    start_watch_recipe "$recipe"
    said_times 'hook for .* done' 2  # JOHN DOE and SUSAN QUINN, on two nodes at once
    call_on 1 "SYSOP"                # hidden: nothing sent
    said_times 'hook for SYSOP done' 1
    call_on 2 "MARY MAJOR"
    said_times 'hook for MARY MAJOR done' 1
    stop_watcher
    if [ "$recipe" = watch-mqtt ]; then
      wait "$subscriber" || fail "mosquitto_sub did not get three messages: $(cat "$received/all")"
      check_sent "$received/all"
    else
      check_sent "$received"/*.json
    fi
    ;;
  *)
    fail "no such recipe test: $recipe"
    ;;
esac
echo "PASS: the README's $recipe recipe"
