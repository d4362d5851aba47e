#!/usr/bin/python3
"""Renders bench/jinja/page.html with python3-jinja2 on the bench data and prints the mean
time per render in milliseconds (argument --html prints the page instead)."""
import os
import sys
import time

import jinja2

CITIES = ["Berlin", "Köln", "", "Emden & Leer", "<Norden>"]


def data():
    rows = []
    for i in range(1000):
        rows.append({
            "id": i,
            "name": "gast nummer %d & co" % i,
            "email": "Gast%d@Example.org" % i,
            "city": CITIES[i % 5],
            "price": 40 + (i % 17) * 2.5,
            "nights": 1 + i % 14,
            "active": i % 7 != 0,
            "note": "Bemerkung %d: \"Früh\" <anreisen> und spät abreisen" % i if i % 3 == 0 else "",
        })
    return {
        "title": "Buchungen & Gäste",
        "headers": ["Nr", "Name", "E-Mail", "Ort", "Preis", "Nächte", "Summe", "Notiz"],
        "nav": [{"url": "/", "label": "Start", "active": False},
                {"url": "/buchungen", "label": "Buchungen", "active": True},
                {"url": "/gaeste", "label": "Gäste", "active": False}],
        "rows": rows,
    }


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "jinja")
    env = jinja2.Environment(loader=jinja2.FileSystemLoader(here),
                             undefined=jinja2.ChainableUndefined,
                             autoescape=lambda n: bool(n) and n.endswith(".html"))
    tpl = env.get_template("page.html")
    ctx = data()
    if "--html" in sys.argv:
        sys.stdout.write(tpl.render(**ctx))
        return
    tpl.render(**ctx)
    n = 0
    start = time.perf_counter()
    while True:
        tpl.render(**ctx)
        n += 1
        elapsed = time.perf_counter() - start
        if elapsed > 2.0 and n >= 20:
            break
    print("%.3f" % (elapsed / n * 1000))


if __name__ == "__main__":
    main()
