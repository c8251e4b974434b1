# For the tests (sourced by bash): the example board after node 1's and node 2's calls, as
# example/demo.sh runs them.

# Copies example/board to $1 and runs the program $2 there for node 1, then node 2, away from
# any terminal (the program clears the controlling terminal's screen).
example_board_after_calls() {
  local work="$1" morvidan="$2" source_root
  source_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  cp -r "$source_root/example/board" "$work"
  (cd "$work" && for node in node1.cfg node2.cfg; do
    setsid -w "$morvidan" "$node" < /dev/null > /dev/null 2>&1
  done)
}
