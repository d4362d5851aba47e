#!/usr/bin/python3
"""The completed-bookings workbook of bench/export_bench.cpp built with openpyxl, for a side-by-side time:
/usr/bin/python3 export_referenz.py ROWS.json RUNS
ROWS.json holds {"titel": ..., "hausfarben": {id: "#rrggbb"}, "zeilen": [...]} with dates as
"YYYY-MM-DD". Prints the mean milliseconds per workbook, bytes in memory included."""
import datetime
import io
import json
import sys
import time

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side
from openpyxl.utils import get_column_letter

EUR = '#,##0.00 "€";[Red]-#,##0.00 "€"'
DATUM = "DD.MM.YYYY"
SPALTEN = [
    ("Nr.", "nr", 7, None), ("Haus", "haus", 18, None), ("Gast", "gast", 26, None),
    ("Land", "land", 13, None), ("Anreise", "anreise", 11, DATUM), ("Abreise", "abreise", 11, DATUM),
    ("Nächte", "naechte", 8, "0"), ("Pers.", "personen", 6, "0"), ("Quelle", "quelle", 9, None),
    ("Übernachtung", "uebernachtung", 13, EUR), ("Endreinigung", "reinigung", 12, EUR),
    ("Zuschläge", "zuschlaege", 11, EUR), ("Rabatte", "rabatte", 11, EUR),
    ("Weitere Personen", "zusatzpers", 12, EUR), ("Kurtaxe 7 %", "steuer", 12, EUR),
    ("Miete gesamt (Rechnung)", "miete", 14, EUR), ("davon MwSt.", "mwst", 11, EUR),
    ("Rechnung Nr.", "rechnung_nr", 13, None), ("Miete bezahlt am", "miete_bezahlt", 13, DATUM),
    ("NK-Voraus\u00adzahlung", "voraus", 12, EUR),
    ("Vorauszahlung bezahlt am", "voraus_bezahlt", 13, DATUM),
    ("Strom kWh", "strom_kwh", 10, "#,##0.0"), ("Strom €", "strom_eur", 10, EUR),
    ("Wasser m³", "wasser_m3", 10, "#,##0.000"), ("Wasser €", "wasser_eur", 10, EUR),
    ("Nebenkosten gesamt", "nk", 12, EUR),
    ("Rückzahlung (+) / Nachzahlung (\u2212)", "saldo", 15, EUR),
    ("NK-Abrechnung Nr.", "nk_nr", 13, None), ("NK erledigt am", "nk_erledigt", 12, DATUM),
    ("Status", "status_text", 22, None),
]
DATUMSSCHLUESSEL = {k for _, k, _, f in SPALTEN if f == DATUM}


def erstellen(zeilen, titel, hausfarben):
    gruen = "1F6F5C"
    titel_font = Font(bold=True, size=14, color=gruen)
    kopf_font = Font(bold=True, color="FFFFFF")
    kopf_fill = PatternFill("solid", fgColor=gruen)
    rand = Border(bottom=Side(style="thin", color="DDD6C8"))
    summe_rand = Border(top=Side(style="medium", color=gruen))
    fett = Font(bold=True)

    wb = Workbook()
    ws = wb.active
    ws.title = "Abgeschlossene Buchungen"
    ws["A1"] = titel
    ws["A1"].font = titel_font
    ws["A2"] = "Erstellt am %s · %d Buchungen" % (datetime.date.today().strftime("%d.%m.%Y"), len(zeilen))
    ws["A2"].font = Font(color="6B7A80")
    for i, (kopf, _, breite, _) in enumerate(SPALTEN, 1):
        c = ws.cell(row=4, column=i, value=kopf.replace("\u00ad", ""))
        c.font, c.fill = kopf_font, kopf_fill
        c.alignment = Alignment(wrap_text=True, vertical="center")
        ws.column_dimensions[get_column_letter(i)].width = breite
    ws.row_dimensions[4].height = 32
    for r, z in enumerate(zeilen, 5):
        for i, (_, k, _, fmt) in enumerate(SPALTEN, 1):
            v = z.get(k)
            c = ws.cell(row=r, column=i, value=None if v == "" else v)
            if fmt:
                c.number_format = fmt
            c.border = rand
        farbe = hausfarben.get(str(z["haus_id"]), "FFFFFF").lstrip("#")
        b = ws.cell(row=r, column=2)
        b.fill = PatternFill("solid", fgColor=farbe)
        b.font = kopf_font
    letzte = 4 + len(zeilen)
    ws.cell(row=letzte + 1, column=1, value="Summe").font = fett
    for i, (_, k, _, fmt) in enumerate(SPALTEN, 1):
        if fmt == EUR or k == "naechte":
            L = get_column_letter(i)
            c = ws.cell(row=letzte + 1, column=i, value="=SUM(%s5:%s%d)" % (L, L, letzte))
            c.number_format, c.font, c.border = fmt, fett, summe_rand
    ws.freeze_panes = "D5"
    ws.page_setup.orientation = "landscape"
    ws.page_setup.paperSize = 9
    ws.sheet_properties.pageSetUpPr.fitToPage = True
    ws.page_setup.fitToWidth, ws.page_setup.fitToHeight = 1, 0
    ws.print_title_rows = "4:4"
    ws.auto_filter.ref = "A4:AD%d" % letzte

    ws2 = wb.create_sheet("Summen je Haus")
    ws2["A1"] = "Summen je Haus"
    ws2["A1"].font = titel_font
    for i, kopf in enumerate(["Haus", "Buchungen", "Nächte", "Miete gesamt", "Kurtaxe", "MwSt.",
                              "Nebenkosten", "Rückzahlungen", "Nachzahlungen"], 1):
        c = ws2.cell(row=3, column=i, value=kopf)
        c.font, c.fill = kopf_font, kopf_fill
        ws2.column_dimensions[get_column_letter(i)].width = 18 if i == 1 else 15
    haeuser = {}
    for z in zeilen:
        h = haeuser.setdefault(z["haus"], dict(n=0, naechte=0, miete=0, steuer=0, mwst=0, nk=0,
                                               rueck=0, nach=0, id=z["haus_id"]))
        h["n"] += 1
        for k in ("naechte", "miete", "steuer", "mwst", "nk"):
            h[k] += z.get(k) or 0
        s = z.get("saldo") or 0
        if s > 0:
            h["rueck"] += s
        elif s < 0:
            h["nach"] += -s
    for r, name in enumerate(sorted(haeuser), 4):
        h = haeuser[name]
        werte = [name, h["n"], h["naechte"], h["miete"], h["steuer"], h["mwst"], h["nk"], h["rueck"], h["nach"]]
        for i, v in enumerate(werte, 1):
            c = ws2.cell(row=r, column=i, value=round(v, 2) if isinstance(v, float) else v)
            if i >= 4:
                c.number_format = EUR
        a = ws2.cell(row=r, column=1)
        a.fill = PatternFill("solid", fgColor=hausfarben.get(str(h["id"]), "FFFFFF").lstrip("#"))
        a.font = kopf_font
    out = io.BytesIO()
    wb.save(out)
    return out.getvalue()


with open(sys.argv[1], encoding="utf-8") as f:
    daten = json.load(f)
for z in daten["zeilen"]:
    for k in DATUMSSCHLUESSEL:
        if isinstance(z.get(k), str) and len(z[k]) == 10:
            z[k] = datetime.date.fromisoformat(z[k])
laeufe = int(sys.argv[2]) if len(sys.argv) > 2 else 1
start = time.perf_counter()
for _ in range(laeufe):
    erstellen(daten["zeilen"], daten["titel"], daten["hausfarben"])
print("%.1f" % ((time.perf_counter() - start) * 1000 / laeufe))
