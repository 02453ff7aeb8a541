# The calls of fib in a built program, seen by a debugger: a breakpoint at fib's first
# instruction counts the calls and takes each one's nesting from the stack.
#   gdb -nx -batch -x fib_calls.py PROGRAM   (without a terminal, so that the key wait ends)
# gdb ends with status 0 even when a script fails: only the last line, PASS, says it passed.
import os
import tempfile

import gdb

# name, term, calls, deepest nesting, nesting of each call in the order made (or None)
ROWS = [
    ("first_term_is_one_call", 1, 1, 1, [1]),
    ("second_term_is_one_call", 2, 1, 1, [1]),
    ("third_term_calls_both_smaller_terms", 3, 3, 2, [1, 2, 2]),
    # Arguments 5 4 3 2 1 2 3 2 1; with n - 2 first, 5 3 1 2 4 2 3 1 2, nested 1 2 3 3 2 3 3 4 4.
    ("fifth_term_walks_n_minus_1_before_n_minus_2", 5, 9, 4, [1, 2, 3, 4, 4, 3, 2, 3, 3]),
    ("tenth_term", 10, 109, 9, None),
    ("twentieth_term", 20, 13529, 19, None),
]


class entry(gdb.Breakpoint):
    """Notes the nesting of each call, from the fib frames on the stack, and goes on."""

    def __init__(self):
        super().__init__("*fib", internal=True)
        self.nestings = []
        self.callers = set()

    def stop(self):
        frame = gdb.newest_frame()
        name = frame.name()
        nesting = 0
        while frame is not None and frame.name() == name:
            nesting += 1
            frame = frame.older()
        self.nestings.append(nesting)
        self.callers.add(frame.name() if frame is not None else None)
        return False


def run(term, scratch):
    number = os.path.join(scratch, "number")
    with open(number, "w") as f:
        f.write(f"{term}\n")
    breakpoint = entry()
    gdb.execute(f"run < '{number}' > /dev/null", to_string=True)
    breakpoint.delete()
    status = gdb.parse_and_eval("$_exitcode")
    return breakpoint, None if status.type.code == gdb.TYPE_CODE_VOID else int(status)


def main():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name, term, calls, deepest, walk in ROWS:
            seen, status = run(term, scratch)
            problems = []
            if status != 0:
                problems.append(f"exit status {status}")
            if len(seen.nestings) != calls:
                problems.append(f"{len(seen.nestings)} calls, not {calls}")
            if max(seen.nestings, default=0) != deepest:
                problems.append(f"nesting {max(seen.nestings, default=0)}, not {deepest}")
            if walk is not None and seen.nestings != walk:
                problems.append(f"nestings in order {seen.nestings}, not {walk}")
            if seen.callers != {"main"}:
                problems.append(f"outermost calls from {seen.callers}, not main")
            print(("FAIL: " if problems else "ok: ") + name + "".join("; " + p for p in problems))
            failures += bool(problems)
    if not failures:
        print("PASS: fib_calls")
    gdb.execute(f"quit {1 if failures else 0}")


main()
