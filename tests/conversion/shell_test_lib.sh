# Shared by the command's shell tests (sourced): counted checks, and a wait on
# the state a signal test needs.

failures=0
passes=0

check() {  # description, condition...
    description=$1; shift
    if "$@"; then passes=$((passes + 1)); else echo "FAIL: $description" >&2; failures=$((failures + 1)); fi
}
status_is() { [ "$status" -eq "$1" ]; }

# Waits until the process has the named input open (its handlers are in place
# by then), bounded by minutes for a failure, never a schedule.
wait_until_reading() {  # pid, file name
    tries=0
    while ! ls -l "/proc/$1/fd" 2>/dev/null | grep -q "$2" && [ $tries -lt 3000 ]; do
        sleep 0.05; tries=$((tries + 1))
    done
}

# Runs a command in the background, sends it a signal once it reads the named
# input (not before its handlers are in place), and sets status to how it ended.
signal_while_reading() {  # signal, file name, command...
    signal=$1; name=$2; shift 2
    "$@" >/dev/null 2>err &
    pid=$!
    wait_until_reading $pid "$name"
    kill "-$signal" $pid
    wait $pid; status=$?
}

# The summary line and the status of the whole test.
finish() {
    echo "$passes passed, $failures failed"
    [ "$failures" -eq 0 ]
}
