#!/usr/bin/env python3
"""The functions of the page's program that can be under a wait.

Asyncify has to rewrite every function that can be on the stack when the
program gives the browser its turn (emscripten_sleep), and only those: a
rewritten function is larger and slower. Its own analysis takes any call
through a pointer to reach anything, and the show's main loops, its
parts, the video driver and the C++ runtime's exception wrappers all call
through pointers, so it rewrote nearly the whole program. Here a call
through a pointer reaches only the functions of the table that have its
signature, which is what WebAssembly itself allows, and an exception
wrapper given a constant pointer reaches only the function it names.

  waits.py PROGRAM.wat > LIST   (the program linked with its names, unrewritten)

LIST is one name a line, for -sASYNCIFY_ONLY=@LIST.
"""
import re
import sys

WAITS = {"emscripten_sleep", "page_turn_now"}  # the imports that unwind the stack (vid_web.cpp)

NAME = r"\$((?:[^\s()\\]|\\[0-9a-fA-F]{2}|\\.)+)"
FUNC = re.compile(r"^ \(func " + NAME + r"(.*)$")
IMPORT = re.compile(r'^ \(import "[^"]*" "[^"]*" \(func ' + NAME + r"(.*)$")
TYPE = re.compile(r"^ \(type " + NAME + r" \(func(.*)\)\)$")
CALL = re.compile(r"\(call " + NAME)
INDIRECT = re.compile(r"\(call_indirect (?:\$\S+ )?\(type " + NAME + r"\)")
ELEM = re.compile(r"^ \(elem ")
# The table's first slot; an exception wrapper's pointer, when it is one.
ELEM_BASE = re.compile(r"^ \(elem \(i32\.const (\d+)\)")
CONSTANT = re.compile(r"^\s*\(i32\.const (\d+)\)$")
VALUE = {"v": (), "i": ("i32",), "j": ("i64",), "f": ("f32",), "d": ("f64",)}
# Calls through pointers that never reach a wait: the C library's (its
# names have no parameter list: a stream's write, qsort's comparison),
# operator new's handler, the end of the program (its exit routines and
# hooks end it, report or throw; none waits; std::terminate's handler
# aborts), the C++ runtime's matching of a throw to its catch (the type
# descriptions' own virtual calls), an error code's category (its
# message and its comparisons), and the command line's and the settings
# file's rows (each reads a value into the command line; none opens a file).
NEVER_WAITS_THROUGH = re.compile(r"[^(]*$|(operator new|operator delete|sys_fatal|sys_exit|std::terminate|"
                                 r"__cxxabiv1::[^(]*|std::__2::(?:system_error|error_category)::[^(]*|"
                                 r"parse_command_line|apply_settings)\(")


def signature(text):
    """(params, results) of a header's (param ...) and (result ...)."""
    params = tuple(t for group in re.findall(r"\(param((?: \$\S+)? [^()]*)\)", text)
                   for t in group.split() if not t.startswith("$"))
    results = tuple(t for group in re.findall(r"\(result ([^()]*)\)", text) for t in group.split())
    return params, results


def invoked(name):
    """The signature of what the exception wrapper invoke_SIG calls."""
    sig = name[len("invoke_"):]
    return tuple(VALUE[c][0] for c in sig[1:]), VALUE[sig[0]]


def readable(name):
    return re.sub(r"\\([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), name)


def main(path):
    types, signatures, body = {}, {}, {}
    table = []
    base = 0
    current = None
    wrapper = None  # the signature of the exception wrapper whose pointer comes next
    with open(path, encoding="utf-8", errors="replace") as wat:
        for line in wat:
            if m := TYPE.match(line):
                types[m.group(1)] = signature(m.group(2))
            elif m := IMPORT.match(line):
                signatures[m.group(1)] = signature(m.group(2))
            elif m := FUNC.match(line):
                current = m.group(1)
                signatures[current] = signature(m.group(2))
                body[current] = {"calls": set(), "indirect": set(), "slots": set()}
                wrapper = None
            elif ELEM.match(line):
                if m := ELEM_BASE.match(line):
                    base = int(m.group(1))
                table += [n for n in re.findall(NAME, line)]
                current = None
            elif current is not None:
                calls = body[current]
                if wrapper is not None:
                    # The wrapper's first operand: a slot of the table, or a pointer known only at run time.
                    if m := CONSTANT.match(line):
                        calls["slots"].add(int(m.group(1)))
                    elif through:
                        calls["indirect"].add(wrapper)
                    wrapper = None
                through = not NEVER_WAITS_THROUGH.match(readable(current))
                for callee in CALL.findall(line):
                    if callee.startswith("invoke_"):
                        wrapper = invoked(callee)
                    else:
                        calls["calls"].add(callee)
                for t in INDIRECT.findall(line) if through else ():
                    calls["indirect"].add(types[t])
    for calls in body.values():
        calls["calls"] |= {table[slot - base] for slot in calls.pop("slots")}
    in_table = {}
    for name in table:
        if name in body:
            in_table.setdefault(signatures[name], set()).add(name)

    waiting = set(WAITS)
    while True:
        reached = {sig for sig, names in in_table.items() if names & waiting}
        grown = {f for f, c in body.items()
                 if f not in waiting and (c["calls"] & waiting or c["indirect"] & reached)}
        if not grown:
            break
        waiting |= grown
    # One name a line; emcc reads '.' as a space, and a name's commas would
    # split the list: both stand as wildcards.
    for name in sorted(waiting - WAITS):
        print(re.sub(r"[.,#?]", "*", readable(name)))


if __name__ == "__main__":
    main(sys.argv[1])
