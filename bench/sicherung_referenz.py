#!/usr/bin/python3
"""The first backup run of bench/sicherung_bench.cpp in Python: sqlite3 backup into memory and
serialize, SHA-256 of the image and of the program files, a zip archive at zipfile's
default level, the files written. Prints the mean milliseconds per run.
Usage: sicherung_referenz.py DATABASE PROGRAM_FOLDER [RUNS]"""
import hashlib
import io
import os
import sqlite3
import sys
import tempfile
import time
import zipfile

ENDUNGEN = (".cpp", ".hpp", ".html", ".css", ".js", ".png", ".jpg", ".ico", ".pdf", ".json",
            ".bat", ".sh", ".txt", ".md")


def dateien(base):
    for wurzel, ordner, namen in os.walk(base):
        ordner[:] = sorted(o for o in ordner if not o.startswith(("_sicherung", ".", "build", "node_modules"))
                           and not (wurzel == base and o == "belege")
                           and not os.path.islink(os.path.join(wurzel, o)))
        for n in sorted(namen):
            if n.endswith(ENDUNGEN):
                yield os.path.join(wurzel, n)


def lauf(db, base, ziel):
    quelle = sqlite3.connect("file:" + db + "?mode=ro", uri=True)
    speicher = sqlite3.connect(":memory:")
    quelle.backup(speicher)
    quelle.close()
    bild = speicher.serialize()
    speicher.close()
    hashlib.sha256(bild).hexdigest()
    os.mkdir(os.path.join(ziel, "Daten"))
    with open(os.path.join(ziel, "Daten", "buchungen_x.db"), "wb") as f:
        f.write(bild)
    h = hashlib.sha256()
    for p in dateien(base):
        h.update(os.path.relpath(p, base).encode())
        with open(p, "rb") as f:
            h.update(f.read())
    stand = h.hexdigest()[:16]
    puffer = io.BytesIO()
    with zipfile.ZipFile(puffer, "w", zipfile.ZIP_DEFLATED) as z:
        for p in dateien(base):
            z.write(p, "tavelund/" + os.path.relpath(p, base))
        z.writestr("tavelund/buchungen.db", bild)
    os.mkdir(os.path.join(ziel, "Programm"))
    with open(os.path.join(ziel, "Programm", "Programm_x.zip"), "wb") as f:
        f.write(puffer.getvalue())
    with open(os.path.join(ziel, "Programm", "letzter_stand.txt"), "w") as f:
        f.write(stand)


def main():
    db, base = sys.argv[1], sys.argv[2]
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    zeiten = []
    for _ in range(n):
        with tempfile.TemporaryDirectory() as ziel:
            t0 = time.perf_counter()
            lauf(db, base, ziel)
            zeiten.append(time.perf_counter() - t0)
    print(f"{1000 * sum(zeiten) / len(zeiten):.0f} ms")


if __name__ == "__main__":
    main()
