#!/usr/bin/python3
"""Renders the conformance table with Debian's python3-jinja2, configured like our engine:
ChainableUndefined, autoescape for names ending in ".html". Prints {case name: output}."""
import json
import sys

import jinja2


def source_of(s):
    """A text, or a list of texts and [text, count] repetitions."""
    if isinstance(s, str):
        return s
    return "".join(p if isinstance(p, str) else p[0] * p[1] for p in s)


def render(case):
    if "source" in case:
        case = dict(case, templates={"t.txt": source_of(case["source"])}, render="t.txt")
    env = jinja2.Environment(
        loader=jinja2.DictLoader(case["templates"]),
        undefined=jinja2.ChainableUndefined,
        autoescape=lambda name: bool(name) and name.endswith(".html"),
    )
    try:
        return env.get_template(case["render"]).render(**case["context"])
    except Exception as e:  # reported, compared as a mismatch
        return "ERROR: %s: %s" % (type(e).__name__, e)


def main():
    cases = json.load(open(sys.argv[1], encoding="utf-8"))
    out = {c["name"]: render(c) for c in cases}
    if len(sys.argv) > 2 and sys.argv[2] == "--fill":
        for c in cases:
            c["expected"] = out[c["name"]]
        json.dump(cases, sys.stdout, ensure_ascii=False, indent=1)
    else:
        json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
